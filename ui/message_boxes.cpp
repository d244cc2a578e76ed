#include "ui/message_boxes.h"

#include <QMessageBox>

void MessageBoxes::showOk(const QString& text, const QString& caption) {
    if (hook_) {
        hook_(Kind::Ok, text, caption);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, parent_);
    box.exec();
}

bool MessageBoxes::askYesNo(const QString& text, const QString& caption) {
    if (hook_) return hook_(Kind::YesNo, text, caption);
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Yes | QMessageBox::No, parent_);
    return box.exec() == QMessageBox::Yes;
}
