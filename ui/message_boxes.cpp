#include "ui/message_boxes.h"

#include <algorithm>

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTextLayout>

namespace {

// What a title bar holds besides its text: the window icon and up to three buttons.
constexpr int kTitleBarChrome = 120;
// Beyond this a line of text grows hard to read; the toolkit's own boxes stop near it too.
constexpr int kReadableWidth = 480;

int screenWidth(const QWidget* parent) {
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry().width() : 1024;
}

// The toolkit wraps a box's text only at spaces, and sizes the box for it without room for the
// window system's title buttons: break the text into lines ourselves (anywhere, when a word is
// longer than a line) and make the label wide enough for both the lines and the caption.
void fitText(QMessageBox& box, const QString& text, const QWidget* parent) {
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (!label) return;
    const int wanted = MessageBoxes::widthForCaption(box.windowTitle());
    const int limit = std::max(wanted, std::min(kReadableWidth, screenWidth(parent) * 2 / 3));
    // A query is the user's text, never markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(MessageBoxes::wrapText(text, label->font(), limit));
    label->setMinimumWidth(std::max(wanted, label->sizeHint().width()));
}

}  // namespace

int MessageBoxes::widthForCaption(const QString& caption) {
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(caption) + kTitleBarChrome;
}

QString MessageBoxes::wrapText(const QString& text, const QFont& font, int width) {
    QStringList lines;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        bool any = false;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            lines.append(paragraph.mid(line.textStart(), line.textLength()));
            any = true;
        }
        layout.endLayout();
        if (!any) lines.append(QString());
    }
    return lines.join(QLatin1Char('\n'));
}

void MessageBoxes::showOk(const QString& text, const QString& caption) {
    if (hook_) {
        hook_(Kind::Ok, text, caption);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, caption, QString(), QMessageBox::Ok, parent_);
    fitText(box, text, parent_);
    box.exec();
}

bool MessageBoxes::askYesNo(const QString& text, const QString& caption) {
    if (hook_) return hook_(Kind::YesNo, text, caption);
    QMessageBox box(QMessageBox::NoIcon, caption, QString(), QMessageBox::Yes | QMessageBox::No, parent_);
    fitText(box, text, parent_);
    return box.exec() == QMessageBox::Yes;
}
