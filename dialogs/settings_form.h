#pragma once

#include <array>

#include "config/config_store.h"
#include "dialogs/file_open_dialog.h"
#include "dialogs/fixed_dialog.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// Where each source's dump file lies, one row per source (a caption, a path box and a browse
// button), and what result magnet links carry. Opening fills the boxes from the settings file (not
// from memory); every close, however it happens, makes the boxes the process-wide paths and writes
// them and the magnet keys to the file. There is no OK and no Cancel: a tracker line that is no
// tracker address is named below the box while it stands there, and left out when the dialog
// closes.
class SettingsForm : public tarnwick::FixedDialog {
    Q_OBJECT

public:
    explicit SettingsForm(QWidget* parent = nullptr);

    // The file-open dialog shared by the browse buttons.
    tarnwick::FileOpenDialog& fileDialog() { return FileDialog; }

    void done(int result) override;

protected:
    void firstShown() override;

private:
    void InitializeComponent();
    void SettingsForm_Load();
    void SettingsForm_FormClosed();
    void TrackersTxtBox_TextChanged();
    // Replaces the whole text of `box` with a confirmed choice; a cancel leaves it as it was.
    void browseInto(QLineEdit* box);

    tarnwick::FileOpenDialog FileDialog;
    // One row per source, indexed by sourceIndex: label1 and KATMagTxtBox with KATDlgBtn first.
    struct DumpRow {
        QLabel* label = nullptr;
        QLineEdit* box = nullptr;
        QPushButton* browse = nullptr;
    };
    std::array<DumpRow, tarnwick::kSourceCount> rows_{};
    QCheckBox* MagnetNameChkBox = nullptr;
    QLabel* label4 = nullptr;
    QPlainTextEdit* TrackersTxtBox = nullptr;
    QLabel* label5 = nullptr;
    // The refused tracker, or nothing.
    QLabel* TrackersMsgLabel = nullptr;
};
