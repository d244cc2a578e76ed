/*
 * Builds the About dialog in two steps: the constructor creates the widgets and places the fixed
 * content, and the first showing fills in and places the company, product and version labels.
 * Positions are given in design pixels, which the base class scales to the dialog's font. The
 * exception is the extra height the description box may need: it is measured in real pixels and
 * moves the caption and link below it.
 */
#include "dialogs/about_form.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPalette>
#include <QTextDocument>
#include <QTextEdit>
#include <QUrl>
#include <algorithm>
#include <cmath>

#include "dialogs/link_label.h"
#include "resources/dialog_settings.h"
#include "resources/dialog_texts.h"

namespace settings = tarnwick::dialog_settings;
namespace texts = tarnwick::dialog_texts;

namespace {

QLabel* namedLabel(QWidget* parent, const char* name, const QString& text = QString()) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromUtf8(name));
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

AboutForm::AboutForm(QWidget* parent) : FixedDialog(parent) {
    InitializeComponent();
}

void AboutForm::InitializeComponent() {
    setObjectName(QStringLiteral("AboutForm"));
    setWindowTitle(QStringLiteral("About Tarnwick"));

    productName = namedLabel(this, "productName");
    versionText = namedLabel(this, "versionText");
    copyrightText = namedLabel(this, "copyrightText", QString::fromUtf8(settings::kCopyright));
    companyName = namedLabel(this, "companyName");

    infoTextBox = new QTextEdit(this);
    infoTextBox->setObjectName(QStringLiteral("infoTextBox"));
    infoTextBox->setPlainText(QString::fromUtf8(texts::kAboutInfoText));
    infoTextBox->setReadOnly(true);
    infoTextBox->setFocusPolicy(Qt::NoFocus);
    infoTextBox->setLineWrapMode(QTextEdit::WidgetWidth);
    infoTextBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    infoTextBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Reads as plain text on the dialog's own background.
    QPalette palette = infoTextBox->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    infoTextBox->setPalette(palette);

    label1 = namedLabel(this, "label1", QString::fromUtf8(texts::kAboutDonateCaption));
    donateLink =
        tarnwick::makeLinkLabel(this, QStringLiteral("donateLink"), QString::fromUtf8(settings::kDonateAddress));

    // Only this one of the four header labels has its text by now; the others are placed in
    // AboutForm_Load, since sizing to the text needs the text first.
    placeSizedToText(copyrightText, 129, 18);
    place(infoTextBox, 12, 69, 234, 86);
    // A wider font than the design's needs more lines: the box grows and pushes the rest down.
    const int frame = 2 * infoTextBox->frameWidth();
    infoTextBox->document()->setTextWidth(infoTextBox->width() - frame);
    // Real pixels: wrapped text 94.2 high with a frame of 2 in a box of 86 gives 95 + 2 - 86 = 11.
    // Text that fits gives 0, so the box never shrinks.
    const int grow = std::max(
        0, static_cast<int>(std::ceil(infoTextBox->document()->size().height())) + frame - infoTextBox->height());
    infoTextBox->resize(infoTextBox->width(), infoTextBox->height() + grow);
    place(label1, 12, 164, 72, 13);
    label1->resize(label1->size().expandedTo(label1->sizeHint()));
    // Added after placing, because place would scale grow a second time.
    label1->move(label1->x(), label1->y() + grow);
    placeSizedToText(donateLink, 12, 183);
    donateLink->move(donateLink->x(), donateLink->y() + grow);
    fixClientSize(258, 208);

    connect(donateLink, &QLabel::linkActivated, this, [this] { donateLink_LinkClicked(); });
}

void AboutForm::firstShown() {
    AboutForm_Load();
    // Runs again because the labels filled just now may reach further right than the size fixed in
    // the constructor allows.
    fixClientSize(258, 208);
}

void AboutForm::AboutForm_Load() {
    companyName->setText(QString::fromUtf8(settings::kCompanyName));
    productName->setText(QString::fromUtf8(settings::kProductName));
    versionText->setText(QStringLiteral("Version ") + QString::fromUtf8(settings::kProductVersion));
    placeSizedToText(companyName, 129, 39);
    placeSizedToText(productName, 12, 18);
    placeSizedToText(versionText, 12, 39);
}

void AboutForm::donateLink_LinkClicked() {
    QDesktopServices::openUrl(QUrl(QString::fromUtf8(settings::kDonateUri)));
}
