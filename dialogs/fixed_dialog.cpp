#include "dialogs/fixed_dialog.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QShowEvent>
#include <algorithm>

namespace tarnwick {

namespace {
// The smallest gaps the layouts leave at the right and bottom edges, in design pixels.
constexpr int kRightMargin = 12;
constexpr int kBottomMargin = 9;
}  // namespace

FixedDialog::FixedDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      scale_(font()) {
    setSizeGripEnabled(false);
    if (parent) parent->window()->installEventFilter(this);
}

bool FixedDialog::eventFilter(QObject* watched, QEvent* event) {
    // Some window managers minimise a dialog on its own although it asks for a close box only;
    // the main window waits for it, so bringing that window back brings the dialog back.
    const bool back = event->type() == QEvent::WindowStateChange || event->type() == QEvent::WindowActivate;
    if (back && isVisible() && isMinimized()) {
        if (auto* owner = qobject_cast<QWidget*>(watched); owner && !owner->isMinimized()) {
            setWindowState(windowState() & ~Qt::WindowMinimized);
            raise();
            activateWindow();
        }
    }
    return QDialog::eventFilter(watched, event);
}

void FixedDialog::place(QWidget* widget, int x, int y, int width, int height) {
    widget->setGeometry(scale_.rect(x, y, width, height));
}

void FixedDialog::placeSizedToText(QWidget* widget, int x, int y) {
    widget->move(scale_.point(x, y));
    widget->adjustSize();
}

void FixedDialog::fixClientSize(int width, int height) {
    QSize size = scale_.size(width, height);
    for (const QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child->isWindow()) continue;
        size.setWidth(std::max(size.width(), child->geometry().right() + 1 + scale_.x(kRightMargin)));
        size.setHeight(std::max(size.height(), child->geometry().bottom() + 1 + scale_.y(kBottomMargin)));
    }
    setFixedSize(size);
}

void FixedDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // The way the close box closes, so a dialog that saves on close saves here too.
        close();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // No default button: Enter presses the focused button, as Space does, and nothing else.
        if (auto* button = qobject_cast<QAbstractButton*>(focusWidget())) button->click();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void FixedDialog::showEvent(QShowEvent* event) {
    if (!shown_ && !event->spontaneous()) {
        shown_ = true;
        firstShown();
    }
    QDialog::showEvent(event);
}

}  // namespace tarnwick
