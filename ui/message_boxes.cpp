#include "ui/message_boxes.h"

#include <algorithm>

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>

namespace {

// What a title bar holds besides its text: the window icon and up to three buttons.
constexpr int kTitleBarChrome = 120;

// The toolkit sizes a box for its text and leaves little room for the title, which the window
// system then cuts short ("Confir...ction"): widen the text so that the caption shows whole.
void fitCaption(QMessageBox& box) {
    const int wanted = MessageBoxes::widthForCaption(box.windowTitle());
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
        label->setMinimumWidth(std::max(label->minimumWidth(), wanted));
}

}  // namespace

int MessageBoxes::widthForCaption(const QString& caption) {
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(caption) + kTitleBarChrome;
}

void MessageBoxes::showOk(const QString& text, const QString& caption) {
    if (hook_) {
        hook_(Kind::Ok, text, caption);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, parent_);
    fitCaption(box);
    box.exec();
}

bool MessageBoxes::askYesNo(const QString& text, const QString& caption) {
    if (hook_) return hook_(Kind::YesNo, text, caption);
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Yes | QMessageBox::No, parent_);
    fitCaption(box);
    return box.exec() == QMessageBox::Yes;
}
