#pragma once

#include <QDialog>

#include "dialogs/design_scale.h"

class QKeyEvent;
class QShowEvent;

namespace tarnwick {

// A dialog window that cannot be resized, with a title bar whose only button is the close box,
// transient for its parent's window: it closes through the close box, the window system or Escape,
// all alike, and Enter presses the focused button and nothing else. Subclasses lay their controls out in design pixels
// and get `firstShown` once, just before the window first appears.
class FixedDialog : public QDialog {
    Q_OBJECT

public:
    explicit FixedDialog(QWidget* parent);

protected:
    const DesignScale& scale() const { return scale_; }
    // Puts `widget` at the design rectangle.
    void place(QWidget* widget, int x, int y, int width, int height);
    // Puts a label that is sized to its text at the design point.
    void placeSizedToText(QWidget* widget, int x, int y);
    // Fixes the client area at the design size, grown where a child needs more room so that no
    // text is cut off.
    void fixClientSize(int width, int height);

    virtual void firstShown() {}

    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    DesignScale scale_;
    bool shown_ = false;
};

}  // namespace tarnwick
