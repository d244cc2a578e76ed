#pragma once

#include "dialogs/fixed_dialog.h"

class QLabel;

// How to get the dump files, how to write search queries and what the orders and filters do. The texts keep their hard
// line breaks; the dialog is as large as they need and cannot be resized.
class HelpForm : public tarnwick::FixedDialog {
    Q_OBJECT

public:
    explicit HelpForm(QWidget* parent = nullptr);

private:
    void InitializeComponent();
    // Asks the system to open the download page; the outcome is ignored and the dialog stays open.
    void downDumpLink_LinkClicked();

    QLabel* label1 = nullptr;
    QLabel* label2 = nullptr;
    QLabel* label3 = nullptr;
    QLabel* label4 = nullptr;
    QLabel* label5 = nullptr;
    QLabel* label6 = nullptr;
    QLabel* label7 = nullptr;
    // "All Dumps" and what choosing every dump at once does.
    QLabel* label8 = nullptr;
    QLabel* label9 = nullptr;
    QLabel* downDumpLink = nullptr;
};
