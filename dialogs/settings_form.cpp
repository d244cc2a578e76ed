#include "dialogs/settings_form.h"

#include <QByteArray>
#include <QCheckBox>
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <string>

#include "config/config_store.h"
#include "config/globals.h"

namespace {

const QColor kDarkSlateGray(0x2F, 0x4F, 0x4F);
const QColor kDarkRed(0x8B, 0x00, 0x00);

QString fromBytes(const std::string& bytes) {
    return QString::fromLocal8Bit(QByteArray::fromStdString(bytes));
}

std::string toBytes(const QString& text) {
    return text.toLocal8Bit().toStdString();
}

QFont verdana() {
    QFont font(QStringLiteral("Verdana"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(8.25);
    return font;
}

void setTextColour(QWidget* widget, QPalette::ColorRole role) {
    QPalette palette = widget->palette();
    palette.setColor(role, kDarkSlateGray);
    widget->setPalette(palette);
}

QLabel* caption(QWidget* parent, const char* name, const char* text) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setObjectName(QString::fromUtf8(name));
    setTextColour(label, QPalette::WindowText);
    return label;
}

QLineEdit* pathBox(QWidget* parent, const char* name) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(QString::fromUtf8(name));
    box->setFont(verdana());
    setTextColour(box, QPalette::Text);
    return box;
}

QPushButton* browseButton(QWidget* parent, const char* name) {
    auto* button = new QPushButton(QStringLiteral("Browse ..."), parent);
    button->setObjectName(QString::fromUtf8(name));
    button->setFont(verdana());
    // No default button: Enter in a box must not start a browse.
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setStyleSheet(
        QStringLiteral("QPushButton { border: 1px solid #808080; color: #2F4F4F;"
                       " background-color: palette(button); }"
                       "QPushButton:hover { background-color: palette(light); }"
                       "QPushButton:pressed { background-color: palette(midlight); }"));
    return button;
}

QLabel* wrappedText(QWidget* parent, const char* name, const char* text) {
    QLabel* label = caption(parent, name, text);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

}  // namespace

SettingsForm::SettingsForm(QWidget* parent) : FixedDialog(parent) {
    InitializeComponent();
}

void SettingsForm::InitializeComponent() {
    setObjectName(QStringLiteral("SettingsForm"));
    setWindowTitle(QStringLiteral("Settings"));

    label1 = caption(this, "label1", "KickassTorrents Magnet File Location:");
    KATMagTxtBox = pathBox(this, "KATMagTxtBox");
    KATDlgBtn = browseButton(this, "KATDlgBtn");
    label2 = caption(this, "label2", "ThePirateBay Magnet File Location:");
    TBPDlgBtn = browseButton(this, "TBPDlgBtn");
    TPBMagTxtBox = pathBox(this, "TPBMagTxtBox");
    label3 = caption(this, "label3", "Bitsnoop Magnet File Location:");
    BITDlgBtn = browseButton(this, "BITDlgBtn");
    BITMagTxtBox = pathBox(this, "BITMagTxtBox");
    MagnetNameChkBox = new QCheckBox(QStringLiteral("Put the torrent's name in its magnet link"), this);
    MagnetNameChkBox->setObjectName(QStringLiteral("MagnetNameChkBox"));
    setTextColour(MagnetNameChkBox, QPalette::WindowText);
    label4 = caption(this, "label4", "Trackers added to every magnet link, one a line:");
    TrackersTxtBox = new QPlainTextEdit(this);
    TrackersTxtBox->setObjectName(QStringLiteral("TrackersTxtBox"));
    TrackersTxtBox->setFont(verdana());
    TrackersTxtBox->setTabChangesFocus(true);
    TrackersTxtBox->setLineWrapMode(QPlainTextEdit::NoWrap);
    setTextColour(TrackersTxtBox, QPalette::Text);
    label5 = wrappedText(this, "label5",
                         "With its name and trackers in the link, a torrent program shows the name at once and "
                         "finds peers without waiting for the DHT. Addresses start with udp://, http://, https:// "
                         "or wss://.");
    TrackersMsgLabel = wrappedText(this, "TrackersMsgLabel", "");
    QPalette warning = TrackersMsgLabel->palette();
    warning.setColor(QPalette::WindowText, kDarkRed);
    TrackersMsgLabel->setPalette(warning);

    placeSizedToText(label1, 9, 13);
    place(KATMagTxtBox, 12, 29, 277, 21);
    place(KATDlgBtn, 295, 29, 78, 21);
    placeSizedToText(label2, 9, 61);
    place(TPBMagTxtBox, 12, 77, 277, 21);
    place(TBPDlgBtn, 295, 77, 78, 21);
    placeSizedToText(label3, 9, 109);
    place(BITMagTxtBox, 12, 125, 277, 21);
    place(BITDlgBtn, 295, 125, 78, 21);
    place(MagnetNameChkBox, 12, 159, 361, 17);
    placeSizedToText(label4, 9, 183);
    place(TrackersTxtBox, 12, 199, 361, 64);
    place(label5, 12, 267, 361, 39);
    place(TrackersMsgLabel, 12, 312, 361, 39);
    fixClientSize(385, 354);

    setTabOrder(KATMagTxtBox, KATDlgBtn);
    setTabOrder(KATDlgBtn, TPBMagTxtBox);
    setTabOrder(TPBMagTxtBox, TBPDlgBtn);
    setTabOrder(TBPDlgBtn, BITMagTxtBox);
    setTabOrder(BITMagTxtBox, BITDlgBtn);
    setTabOrder(BITDlgBtn, MagnetNameChkBox);
    setTabOrder(MagnetNameChkBox, TrackersTxtBox);
    KATMagTxtBox->setFocus();

    connect(KATDlgBtn, &QPushButton::clicked, this, &SettingsForm::KATDlgBtn_Click);
    connect(TBPDlgBtn, &QPushButton::clicked, this, &SettingsForm::TBPDlgBtn_Click);
    connect(BITDlgBtn, &QPushButton::clicked, this, &SettingsForm::BITDlgBtn_Click);
    connect(TrackersTxtBox, &QPlainTextEdit::textChanged, this, &SettingsForm::TrackersTxtBox_TextChanged);
}

void SettingsForm::firstShown() {
    SettingsForm_Load();
}

void SettingsForm::done(int result) {
    const bool wasOpen = isVisible();
    FixedDialog::done(result);
    if (wasOpen) SettingsForm_FormClosed();
}

void SettingsForm::SettingsForm_Load() {
    const DumpPaths paths = readDumpPaths();
    KATMagTxtBox->setText(fromBytes(paths.kat_source));
    TPBMagTxtBox->setText(fromBytes(paths.tpb_source));
    BITMagTxtBox->setText(fromBytes(paths.bit_source));
    const MagnetKeys magnet = readMagnetKeys();
    MagnetNameChkBox->setChecked(magnet.name == "1");
    // One a line, refused ones too, so that the message names them.
    TrackersTxtBox->setPlainText(fromBytes(magnet.trackers)
                                     .split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)
                                     .join(QLatin1Char('\n')));
}

void SettingsForm::TrackersTxtBox_TextChanged() {
    TrackersMsgLabel->setText(fromBytes(typedMagnetKeys(false, toBytes(TrackersTxtBox->toPlainText())).problem));
}

void SettingsForm::KATDlgBtn_Click() {
    browseInto(KATMagTxtBox);
}

void SettingsForm::TBPDlgBtn_Click() {
    browseInto(TPBMagTxtBox);
}

void SettingsForm::BITDlgBtn_Click() {
    browseInto(BITMagTxtBox);
}

void SettingsForm::browseInto(QLineEdit* box) {
    if (const std::optional<QString> path = FileDialog.showDialog(this)) box->setText(*path);
}

void SettingsForm::SettingsForm_FormClosed() {
    GLOBALS::kat_source = toBytes(KATMagTxtBox->text());
    GLOBALS::tpb_source = toBytes(TPBMagTxtBox->text());
    GLOBALS::bit_source = toBytes(BITMagTxtBox->text());
    saveDumpPaths({GLOBALS::kat_source, GLOBALS::tpb_source, GLOBALS::bit_source});
    saveMagnetKeys(typedMagnetKeys(MagnetNameChkBox->isChecked(), toBytes(TrackersTxtBox->toPlainText())).keys);
}
