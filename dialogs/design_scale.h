#pragma once

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace tarnwick {

// Turns pixel figures laid out for a font whose average character cell is 6 by 13 pixels into
// pixels for another font, so that a window or a dialog keeps its proportions with whatever font it
// gets. The main window and the dialogs share it.
class DesignScale {
public:
    explicit DesignScale(const QFont& font);

    int x(int designX) const;
    int y(int designY) const;
    QPoint point(int designX, int designY) const { return {x(designX), y(designY)}; }
    QSize size(int designWidth, int designHeight) const { return {x(designWidth), y(designHeight)}; }
    // At the scaled origin with the scaled size: a control placed on its own (the dialogs).
    QRect rect(int designX, int designY, int designWidth, int designHeight) const {
        return {point(designX, designY), size(designWidth, designHeight)};
    }
    // Between the scaled edges, so that controls that touch at design size still touch (the main
    // window's layout); may be a pixel wider or narrower than `rect`.
    QRect span(int designX, int designY, int designWidth, int designHeight) const;

private:
    double sx_;  // pixels per design pixel across
    double sy_;  // and down
};

}  // namespace tarnwick
