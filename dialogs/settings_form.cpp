/*
 * Carries dump paths and magnet settings between the settings file and editable boxes. The
 * constructor builds the widgets without their stored values, the first showing loads them, and
 * done() stores them once the dialog has been hidden. While the user types, the tracker text is
 * parsed just for its message. The rows and the path arrays share one index, so a box and its
 * stored path meet by position alone.
 */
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
#include "engine/records/source_format.h"

namespace {

const QColor kDarkSlateGray(0x2F, 0x4F, 0x4F);
const QColor kDarkRed(0x8B, 0x00, 0x00);

// Settings are kept as bytes in the local encoding. toBytes is the reverse step, so text survives
// a load and a save as long as that encoding can represent it.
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

// Labels and the check box draw their text with WindowText, the edit boxes with Text, so the
// caller names the role that takes effect.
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

    // Rows 48 design units apart.
    constexpr int kRowPitch = 48;
    QWidget* previous = nullptr;
    for (const tarnwick::SourceFormat& format : tarnwick::allSourceFormats()) {
        // The index comes from the source, not from a loop counter, so the row's place and its
        // stored path stay matched in whatever order the formats are listed. Index 2 gives a top
        // of 96 and puts the box at 125.
        const std::size_t i = tarnwick::sourceIndex(format.source);
        const int top = static_cast<int>(i) * kRowPitch;
        const std::string code(format.code);
        DumpRow& row = rows_[i];
        // The temporary strings last until the end of the statement, and caption copies both into
        // QStrings.
        row.label = caption(this, ("label" + std::to_string(i + 1)).c_str(),
                            (std::string(format.serviceName) + " Magnet File Location:").c_str());
        row.box = pathBox(this, (code + "MagTxtBox").c_str());
        row.browse = browseButton(this, std::string(format.browseButtonName).c_str());
        placeSizedToText(row.label, 9, 13 + top);
        place(row.box, 12, 29 + top, 277, 21);
        place(row.browse, 295, 29 + top, 78, 21);
        // Chains box, browse button, next row's box; the first row has nothing before it.
        if (previous != nullptr) setTabOrder(previous, row.box);
        setTabOrder(row.box, row.browse);
        previous = row.browse;
        // Copies the box pointer into the handler, because `row` no longer exists when the button
        // is clicked.
        connect(row.browse, &QPushButton::clicked, this, [this, box = row.box] { browseInto(box); });
    }
    MagnetNameChkBox = new QCheckBox(QStringLiteral("Put the torrent's name in its magnet link"), this);
    MagnetNameChkBox->setObjectName(QStringLiteral("MagnetNameChkBox"));
    setTextColour(MagnetNameChkBox, QPalette::WindowText);
    label4 = caption(this, "label4", "Trackers added to every magnet link, one a line:");
    TrackersTxtBox = new QPlainTextEdit(this);
    TrackersTxtBox->setObjectName(QStringLiteral("TrackersTxtBox"));
    TrackersTxtBox->setFont(verdana());
    // Tab moves on to the next control instead of typing a tab character.
    TrackersTxtBox->setTabChangesFocus(true);
    TrackersTxtBox->setLineWrapMode(QPlainTextEdit::NoWrap);
    setTextColour(TrackersTxtBox, QPalette::Text);
    label5 = wrappedText(this, "label5",
                         "With its name and trackers in the link, a torrent program shows the name at once and "
                         "finds peers without waiting for the DHT. Addresses start with udp://, http://, https:// "
                         "or wss://.");
    TrackersMsgLabel = wrappedText(this, "TrackersMsgLabel", "");
    // It names what was typed, which may look like markup.
    TrackersMsgLabel->setTextFormat(Qt::PlainText);
    QPalette warning = TrackersMsgLabel->palette();
    warning.setColor(QPalette::WindowText, kDarkRed);
    TrackersMsgLabel->setPalette(warning);

    // The magnet settings below the last dump row's box.
    const int below = 29 + static_cast<int>(rows_.size() - 1) * kRowPitch + 21;
    // With three rows, for instance, `below` is 29 + 96 + 21 = 146, the check box sits at 159 and
    // the message ends at 351. The size asked for is then 354 high, which fixClientSize raises to
    // 360 at scale 1 to keep its bottom margin of 9.
    place(MagnetNameChkBox, 12, below + 13, 361, 17);
    placeSizedToText(label4, 9, below + 37);
    place(TrackersTxtBox, 12, below + 53, 361, 64);
    place(label5, 12, below + 121, 361, 39);
    place(TrackersMsgLabel, 12, below + 166, 361, 39);
    fixClientSize(385, below + 208);

    // `previous` is now the last row's browse button, so Tab runs from the rows into the magnet
    // settings.
    setTabOrder(previous, MagnetNameChkBox);
    setTabOrder(MagnetNameChkBox, TrackersTxtBox);
    rows_.front().box->setFocus();

    // Loading the box fires this as well, so refused trackers already in the file are named as
    // soon as the dialog opens.
    connect(TrackersTxtBox, &QPlainTextEdit::textChanged, this, &SettingsForm::TrackersTxtBox_TextChanged);
}

// Happens once per object: a dialog object shown again keeps the text in its boxes and does not
// read the file anew.
void SettingsForm::firstShown() {
    SettingsForm_Load();
}

void SettingsForm::done(int result) {
    // Must be read before the base call, which hides the dialog. Without the check, done() on a
    // dialog that was never shown would store its unfilled boxes over the saved settings, and a
    // second done() would save again.
    const bool wasOpen = isVisible();
    FixedDialog::done(result);
    if (wasOpen) SettingsForm_FormClosed();
}

void SettingsForm::SettingsForm_Load() {
    const DumpPaths paths = readDumpPaths();
    for (std::size_t i = 0; i < rows_.size(); ++i) rows_[i].box->setText(fromBytes(paths[i]));
    const MagnetKeys magnet = readMagnetKeys();
    // Only an exact "1" ticks the box; any other value, or an empty one, leaves it clear.
    MagnetNameChkBox->setChecked(magnet.name == "1");
    // One a line, refused ones too, so that the message names them.
    TrackersTxtBox->setPlainText(fromBytes(magnet.trackers)
                                     .split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)
                                     .join(QLatin1Char('\n')));
}

void SettingsForm::TrackersTxtBox_TextChanged() {
    // Uses the same parser as the save on closing, so the message and the stored keys come from
    // the same rules. Only the problem text is taken here, and the keys built with this fixed
    // `false` are dropped.
    TrackersMsgLabel->setText(fromBytes(typedMagnetKeys(false, toBytes(TrackersTxtBox->toPlainText())).problem));
}

void SettingsForm::browseInto(QLineEdit* box) {
    // With an empty box the shared dialog falls back on the file last confirmed, possibly for
    // another row.
    if (const std::optional<QString> path = FileDialog.showDialog(this, box->text())) box->setText(*path);
}

void SettingsForm::SettingsForm_FormClosed() {
    // Memory is updated first and the file is written from it, so both hold the same paths.
    for (std::size_t i = 0; i < rows_.size(); ++i) GLOBALS::dump_paths[i] = toBytes(rows_[i].box->text());
    saveDumpPaths(GLOBALS::dump_paths);
    // Parses the text afresh and keeps only the resulting keys; the problem text is not shown at
    // this point.
    saveMagnetKeys(typedMagnetKeys(MagnetNameChkBox->isChecked(), toBytes(TrackersTxtBox->toPlainText())).keys);
}
