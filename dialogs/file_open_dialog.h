#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>

class QWidget;

namespace tarnwick {

// One file-open dialog shared by several browse buttons: each showing starts from the dump its box
// already names, else from the file name that the previous confirmed choice left, at first
// "openFileDialog1".
class FileOpenDialog {
public:
    // Shows a chooser over `parent`, preset with `fileName`; the full path of the confirmed file,
    // or nothing when the user cancels or closes it.
    using Chooser = std::function<std::optional<QString>(QWidget* parent, const QString& fileName)>;

    FileOpenDialog();

    // Runs the chooser modally, preset with `current` (the box's path) unless it is empty; a
    // confirmed path becomes the next preset, a cancel changes nothing.
    std::optional<QString> showDialog(QWidget* parent, const QString& current = QString());

    const QString& fileName() const { return fileName_; }

    // Replaces the toolkit's file dialog, e.g. with a scripted one.
    void setChooser(Chooser chooser) { chooser_ = std::move(chooser); }

private:
    QString fileName_;
    Chooser chooser_;
};

// The file-type choices of the browse dialog: first the dumps, plain or compressed, then every file.
QStringList dumpFileFilters();

// The folder of the sample dumps installed with the program whose executable lies in `programDir`;
// nothing when there is none (a program run from its build folder).
std::optional<QString> installedSamplesFolder(const QString& programDir);

// The places the chooser offers: the toolkit's `own`, then the installed samples' folder, if any.
QList<QUrl> chooserPlaces(QList<QUrl> own, const QString& programDir);

// The toolkit's own file-open dialog: one existing file, offering `dumpFileFilters`, the toolkit's
// title, and `chooserPlaces` of this program; it opens in the folder of `fileName` when that is an
// absolute path whose folder exists (else in the toolkit's folder), and wide enough for its name,
// size, type and date columns to be read.
std::optional<QString> showToolkitFileDialog(QWidget* parent, const QString& fileName);

}  // namespace tarnwick
