#pragma once

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace tarnwick {

// Turns pixel figures laid out for a font whose average character cell is 6 by 13 pixels into
// pixels for another font, so that a dialog keeps its proportions with whatever font it gets.
class DesignScale {
public:
    explicit DesignScale(const QFont& font);

    int x(int designX) const;
    int y(int designY) const;
    QPoint point(int designX, int designY) const { return {x(designX), y(designY)}; }
    QSize size(int designWidth, int designHeight) const { return {x(designWidth), y(designHeight)}; }
    QRect rect(int designX, int designY, int designWidth, int designHeight) const {
        return {point(designX, designY), size(designWidth, designHeight)};
    }

private:
    double sx_;  // pixels per design pixel across
    double sy_;  // and down
};

}  // namespace tarnwick
