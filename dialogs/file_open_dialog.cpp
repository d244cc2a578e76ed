#include "dialogs/file_open_dialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

namespace tarnwick {

FileOpenDialog::FileOpenDialog() : fileName_(QStringLiteral("openFileDialog1")), chooser_(showToolkitFileDialog) {}

std::optional<QString> FileOpenDialog::showDialog(QWidget* parent) {
    std::optional<QString> chosen = chooser_ ? chooser_(parent, fileName_) : std::nullopt;
    if (chosen) fileName_ = *chosen;
    return chosen;
}

QStringList dumpFileFilters() {
    // Dumps are published compressed as often as not, so those sit next to the plain ones.
    return {QStringLiteral("Dump files (*.txt *.csv *.gz *.zst *.bz2 *.xz)"), QStringLiteral("All files (*)")};
}

std::optional<QString> showToolkitFileDialog(QWidget* parent, const QString& fileName) {
    QFileDialog dialog(parent);
    dialog.setNameFilters(dumpFileFilters());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.selectFile(fileName);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) return std::nullopt;
    return QFileInfo(files.first()).absoluteFilePath();
}

}  // namespace tarnwick
