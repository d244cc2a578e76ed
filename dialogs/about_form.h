#pragma once

#include "dialogs/fixed_dialog.h"

class QLabel;
class QTextEdit;

// The product's name, version, maker and copyright notice, a short description and a donation
// link. The name, version and maker come from the version record when the dialog first shows.
class AboutForm : public tarnwick::FixedDialog {
    Q_OBJECT

public:
    explicit AboutForm(QWidget* parent = nullptr);

protected:
    void firstShown() override;

private:
    void InitializeComponent();
    void AboutForm_Load();
    // Asks the system to open the payment URI; the outcome is ignored and the dialog stays open.
    void donateLink_LinkClicked();

    QLabel* productName = nullptr;
    QLabel* versionText = nullptr;
    QLabel* copyrightText = nullptr;
    QLabel* companyName = nullptr;
    QTextEdit* infoTextBox = nullptr;
    QLabel* label1 = nullptr;
    QLabel* donateLink = nullptr;
};
