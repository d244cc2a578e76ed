#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

namespace tarnwick {

// One file-open dialog shared by several browse buttons: each showing starts from the file name
// that the previous confirmed choice left, at first "openFileDialog1".
class FileOpenDialog {
public:
    // Shows a chooser over `parent`, preset with `fileName`; the full path of the confirmed file,
    // or nothing when the user cancels or closes it.
    using Chooser = std::function<std::optional<QString>(QWidget* parent, const QString& fileName)>;

    FileOpenDialog();

    // Runs the chooser modally; a confirmed path becomes the next preset, a cancel changes nothing.
    std::optional<QString> showDialog(QWidget* parent);

    const QString& fileName() const { return fileName_; }

    // Replaces the toolkit's file dialog, e.g. with a scripted one.
    void setChooser(Chooser chooser) { chooser_ = std::move(chooser); }

private:
    QString fileName_;
    Chooser chooser_;
};

// The file-type choices of the browse dialog: first the dumps, plain or compressed, then every file.
QStringList dumpFileFilters();

// The toolkit's own file-open dialog: one existing file, offering `dumpFileFilters`, the toolkit's
// title and folder.
std::optional<QString> showToolkitFileDialog(QWidget* parent, const QString& fileName);

}  // namespace tarnwick
