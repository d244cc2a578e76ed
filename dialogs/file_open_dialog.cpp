/*
 * Browsing for a dump goes through a replaceable chooser function, which by default builds a new
 * toolkit dialog on each call, so the file name is what carries over from one browse to the next.
 * A cancel travels back as an empty optional, and the remembered name changes only on a confirmed
 * path. The helpers that feed the toolkit dialog take the program's folder as a parameter and need
 * no window.
 */
#include "dialogs/file_open_dialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QScreen>
#include <QStringList>
#include <QTreeView>

namespace tarnwick {

FileOpenDialog::FileOpenDialog() : fileName_(QStringLiteral("openFileDialog1")), chooser_(showToolkitFileDialog) {}

std::optional<QString> FileOpenDialog::showDialog(QWidget* parent, const QString& current) {
    const QString& preset = current.isEmpty() ? fileName_ : current;
    // An empty chooser counts as a cancel; calling an empty std::function would throw.
    std::optional<QString> chosen = chooser_ ? chooser_(parent, preset) : std::nullopt;
    if (chosen) fileName_ = *chosen;
    return chosen;
}

QStringList dumpFileFilters() {
    // Dumps are published compressed as often as not, so those sit next to the plain ones.
    return {QStringLiteral("Dump files (*.txt *.csv *.gz *.zst *.bz2 *.xz *.lzma *.lz)"),
            QStringLiteral("All files (*)")};
}

std::optional<QString> installedSamplesFolder(const QString& programDir) {
    const QFileInfo folder(QDir(programDir).filePath(QStringLiteral(TARNWICK_SAMPLES_FROM_BIN)));
    if (!folder.isDir()) return std::nullopt;
    // Resolves links and any ".." steps, so that the duplicate check in chooserPlaces compares one
    // spelling of the folder.
    return folder.canonicalFilePath();
}

QList<QUrl> chooserPlaces(QList<QUrl> own, const QString& programDir) {
    if (const auto samples = installedSamplesFolder(programDir)) {
        const QUrl place = QUrl::fromLocalFile(*samples);
        if (!own.contains(place)) own.append(place);
    }
    return own;
}

std::optional<QString> showToolkitFileDialog(QWidget* parent, const QString& fileName) {
    QFileDialog dialog(parent);
    dialog.setNameFilters(dumpFileFilters());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setSidebarUrls(chooserPlaces(dialog.sidebarUrls(), QCoreApplication::applicationDirPath()));
    // Dump names are long and their sizes large: room for about 40 characters of name beside the
    // size, type and date, each column as wide as what it holds.
    const QFontMetrics metrics(dialog.font());
    QSize size(metrics.horizontalAdvance(QLatin1Char('x')) * 120, metrics.height() * 30);
    // At most nine tenths of the free screen: 1920 by 1040 allows 1728 by 936. The size hint is
    // applied after this limit and wins over it.
    if (const QScreen* screen = parent ? parent->screen() : dialog.screen())
        size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
    dialog.resize(size.expandedTo(dialog.sizeHint()));
    // A child looked up by the toolkit's internal name; where the dialog has none, the columns
    // keep their defaults.
    if (auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = tree->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < header->count(); ++column)
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
    const QFileInfo preset(fileName);
    if (preset.isAbsolute() && preset.dir().exists()) dialog.setDirectory(preset.dir());
    // "/data/a.csv" selects "a.csv", even when its folder is gone; a relative name is passed on
    // whole.
    dialog.selectFile(preset.isAbsolute() ? preset.fileName() : fileName);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) return std::nullopt;
    return QFileInfo(files.first()).absoluteFilePath();
}

}  // namespace tarnwick
