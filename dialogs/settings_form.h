#pragma once

#include "dialogs/file_open_dialog.h"
#include "dialogs/fixed_dialog.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// Where the three dump files lie, and what result magnet links carry. Opening fills the boxes from
// the settings file (not from memory); every close, however it happens, makes the boxes the
// process-wide paths and writes them and the magnet keys to the file. There is no OK and no
// Cancel: a tracker line that is no tracker address is named below the box while it stands there,
// and left out when the dialog closes.
class SettingsForm : public tarnwick::FixedDialog {
    Q_OBJECT

public:
    explicit SettingsForm(QWidget* parent = nullptr);

    // The file-open dialog shared by the three browse buttons.
    tarnwick::FileOpenDialog& fileDialog() { return FileDialog; }

    void done(int result) override;

protected:
    void firstShown() override;

private:
    void InitializeComponent();
    void SettingsForm_Load();
    void KATDlgBtn_Click();
    void TBPDlgBtn_Click();
    void BITDlgBtn_Click();
    void SettingsForm_FormClosed();
    void TrackersTxtBox_TextChanged();
    // Replaces the whole text of `box` with a confirmed choice; a cancel leaves it as it was.
    void browseInto(QLineEdit* box);

    tarnwick::FileOpenDialog FileDialog;
    QLabel* label1 = nullptr;
    QLineEdit* KATMagTxtBox = nullptr;
    QPushButton* KATDlgBtn = nullptr;
    QLabel* label2 = nullptr;
    QPushButton* TBPDlgBtn = nullptr;
    QLineEdit* TPBMagTxtBox = nullptr;
    QLabel* label3 = nullptr;
    QPushButton* BITDlgBtn = nullptr;
    QLineEdit* BITMagTxtBox = nullptr;
    QCheckBox* MagnetNameChkBox = nullptr;
    QLabel* label4 = nullptr;
    QPlainTextEdit* TrackersTxtBox = nullptr;
    QLabel* label5 = nullptr;
    // The refused tracker, or nothing.
    QLabel* TrackersMsgLabel = nullptr;
};
