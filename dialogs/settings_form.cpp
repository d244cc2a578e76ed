#include "dialogs/settings_form.h"

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <string>

#include "config/config_store.h"
#include "config/globals.h"
#include "engine/source_format.h"

namespace {

const QColor kDarkSlateGray(0x2F, 0x4F, 0x4F);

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
        const std::size_t i = tarnwick::sourceIndex(format.source);
        const int top = static_cast<int>(i) * kRowPitch;
        const std::string code(format.code);
        DumpRow& row = rows_[i];
        row.label = caption(this, ("label" + std::to_string(i + 1)).c_str(),
                            (std::string(format.serviceName) + " Magnet File Location:").c_str());
        row.box = pathBox(this, (code + "MagTxtBox").c_str());
        row.browse = browseButton(this, std::string(format.browseButtonName).c_str());
        placeSizedToText(row.label, 9, 13 + top);
        place(row.box, 12, 29 + top, 277, 21);
        place(row.browse, 295, 29 + top, 78, 21);
        if (previous != nullptr) setTabOrder(previous, row.box);
        setTabOrder(row.box, row.browse);
        previous = row.browse;
        connect(row.browse, &QPushButton::clicked, this, [this, box = row.box] { browseInto(box); });
    }
    // 13 units below the last row's box.
    fixClientSize(385, 29 + static_cast<int>(rows_.size() - 1) * kRowPitch + 21 + 13);
    rows_.front().box->setFocus();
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
    for (std::size_t i = 0; i < rows_.size(); ++i) rows_[i].box->setText(fromBytes(paths[i]));
}

void SettingsForm::browseInto(QLineEdit* box) {
    if (const std::optional<QString> path = FileDialog.showDialog(this, box->text())) box->setText(*path);
}

void SettingsForm::SettingsForm_FormClosed() {
    for (std::size_t i = 0; i < rows_.size(); ++i) GLOBALS::dump_paths[i] = toBytes(rows_[i].box->text());
    saveDumpPaths(GLOBALS::dump_paths);
}
