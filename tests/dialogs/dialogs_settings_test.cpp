/*
 * Exercises the settings window end to end: what it shows from config.ini, what it takes from
 * mouse and keyboard, and what closing it writes to the file and to GLOBALS. Form tests set up a
 * ConfigFolder, open a form, act on controls looked up by object name, then compare boxes, file
 * bytes and memory. Browsing goes through a ScriptedChooser attached to the form's file dialog, so
 * no real chooser opens there. The toolkit chooser tests do open a real QFileDialog and drive it
 * from a timer queued beforehand. The folder comes first in a test because opening a form reads
 * the settings file.
 */
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeView>
#include <QtTest>
#include <memory>
#include <optional>

#include "config/config_store.h"
#include "config/globals.h"
#include "config_folder.h"
#include "dialogs/file_open_dialog.h"
#include "dialogs/settings_form.h"
#include "tests/support/temp_dir.h"

// Lets Qt Test carry optional paths in a data column. With the element type declared, QList of it
// is usable in addColumn and QFETCH as well, which the browse test needs.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// The order KAT, TPB, BIT is shared with memoryPaths and with each "shown" list in the data
// tables, so lists are compared position by position. Reordering one means reordering all of them.
const char* const kBoxes[] = {"KATMagTxtBox", "TPBMagTxtBox", "BITMagTxtBox"};

QLineEdit* box(QWidget* form, const char* name) {
    // The name has to match the control's object name exactly; findChild gives null otherwise, and
    // the callers use the result without checking it.
    return form->findChild<QLineEdit*>(QString::fromLatin1(name));
}

QStringList boxTexts(QWidget* form) {
    QStringList texts;
    for (const char* name : kBoxes) texts << box(form, name)->text();
    return texts;
}

QCheckBox* nameBox(QWidget* form) {
    return form->findChild<QCheckBox*>(QStringLiteral("MagnetNameChkBox"));
}

QPlainTextEdit* trackersBox(QWidget* form) {
    return form->findChild<QPlainTextEdit*>(QStringLiteral("TrackersTxtBox"));
}

QString trackersMessage(QWidget* form) {
    return form->findChild<QLabel*>(QStringLiteral("TrackersMsgLabel"))->text();
}

// Reads the in-memory paths in the same order as kBoxes. fromStdString decodes UTF-8, so a path
// with accented letters compares equal to the text of its box.
QStringList memoryPaths() {
    return {QString::fromStdString(GLOBALS::kat_source), QString::fromStdString(GLOBALS::tpb_source),
            QString::fromStdString(GLOBALS::bit_source)};
}

// The caller owns the form. It is shown at once because the tests check visibility and send it
// clicks and keys.
std::unique_ptr<SettingsForm> openForm() {
    auto form = std::make_unique<SettingsForm>();
    form->show();
    return form;
}

// A scripted file dialog: hands out the given answers in turn and records each preset it saw.
struct ScriptedChooser {
    // An empty optional stands for a cancelled dialog. Once the list runs out, further calls count
    // as cancelled too.
    QList<std::optional<QString>> answers;
    QStringList presets;
    void attach(SettingsForm& form) {
        // The stored function points back at this object, so the chooser has to stay where it is
        // for as long as the form may still browse.
        form.fileDialog().setChooser([this](QWidget*, const QString& preset) {
            presets << preset;
            return answers.isEmpty() ? std::nullopt : answers.takeFirst();
        });
    }
};

}  // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies rows to the slot
// of the same name. GLOBALS lives as long as the process and carries over from one test to the
// next, so a test that checks it first sets it or closes a form, which overwrites the paths.
class DialogsSettings : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row gives the file before, the box texts, and the exact bytes after closing. Together
    // they pin the saving rules: kSig goes in front, line ends become CRLF, blanks around values
    // go, and a missing path key is added with an empty value.
    void loadThenClose_data() {
        QTest::addColumn<QByteArray>("before");  // null: no file
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QByteArray>("after");
        const QByteArray empty3 = "kat_source = \r\ntpb_source = \r\nbit_source = \r\n";
        QTest::newRow("first run") << QByteArray() << QStringList{"", "", ""} << kSig + "[Search]\r\n" + empty3;
        // Keys already in the section keep their place, so the three path keys land after
        // search_source instead of before it.
        QTest::newRow("after the window closed")
            << kSig + "[Search]\r\nsearch_source = KAT\r\n"
            << QStringList{"", "", ""} << kSig + "[Search]\r\nsearch_source = KAT\r\n" + empty3;
        // Section and key names are matched without regard to case and written back as spelled.
        // KAT_SOURCE therefore fills the KAT box and stays in capitals, and only tpb_source, the
        // one missing key, is appended.
        QTest::newRow("untouched paths normalised")
            << QByteArray("[search]\nbit_source=/d/b.txt\nKAT_SOURCE=  /d/k.txt\nsearch_source=TPB\n")
            << QStringList{"/d/k.txt", "", "/d/b.txt"}
            << kSig +
                   "[search]\r\nbit_source = /d/b.txt\r\nKAT_SOURCE = /d/k.txt\r\nsearch_source = TPB\r\n"
                   "tpb_source = \r\n";
        // The two bytes C3 A9 are UTF-8 for one accented letter. They must decode to that letter
        // in the box and come back as the same two bytes, even though the input has no kSig in
        // front.
        QTest::newRow("eight-bit path") << QByteArray("[Search]\r\ntpb_source = /d/\xC3\xA9.csv\r\n")
                                        << QStringList{"", QString::fromUtf8("/d/\xC3\xA9.csv"), ""}
                                        << kSig +
                                               "[Search]\r\ntpb_source = /d/\xC3\xA9.csv\r\nkat_source = \r\n"
                                               "bit_source = \r\n";
    }
    void loadThenClose() {
        QFETCH(QByteArray, before);
        QFETCH(QStringList, shown);
        QFETCH(QByteArray, after);
        ConfigFolder folder;
        // A null array means there is no file at all, which differs from an empty file, so the
        // first-run row leaves the folder without one.
        if (!before.isNull()) folder.write(before);
        // A marker that occurs in no row. If the form filled its boxes from memory, "memory" would
        // show up in them, and if closing skipped a path the marker would still be in GLOBALS.
        GLOBALS::kat_source = GLOBALS::tpb_source = GLOBALS::bit_source = "memory";

        auto form = openForm();
        QCOMPARE(boxTexts(form.get()), shown);  // from the file, not from memory
        QCOMPARE(folder.read(), before);        // opening writes nothing
        form->close();
        QVERIFY(!form->isVisible());
        QCOMPARE(folder.read(), after);
        QCOMPARE(memoryPaths(), shown);
    }

    // Trackers sit in the file on one line separated by blanks and are shown one to a line. In the
    // first two rows the file must survive byte for byte; for the defaults this means that an
    // unticked box and an empty list add no keys.
    void magnetChoiceLoadThenClose_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<bool>("named");
        QTest::addColumn<QString>("trackers");
        QTest::addColumn<QString>("message");
        const QByteArray paths = "kat_source = \r\ntpb_source = \r\nbit_source = \r\n";
        QTest::newRow("defaults") << kSig + "[Search]\r\n" + paths << false << ""
                                  << "";
        QTest::newRow("name and trackers")
            << kSig + "[Search]\r\n" + paths + "magnet_name = 1\r\nmagnet_trackers = udp://a:1 http://b/x\r\n"
            << true << "udp://a:1\nhttp://b/x"
            << "";
        QTest::newRow("a hand-edited address that is refused is shown and named")
            << kSig + "[Search]\r\n" + paths + "magnet_trackers = udp://a:1  ftp://b\r\n"
            << false << "udp://a:1\nftp://b"
            << "\"ftp://b\" is no tracker address: a tracker's address starts with udp://, http://, https:// or "
               "wss://.";
    }
    void magnetChoiceLoadThenClose() {
        QFETCH(QByteArray, before);
        QFETCH(bool, named);
        QFETCH(QString, trackers);
        QFETCH(QString, message);
        ConfigFolder folder;
        folder.write(before);
        auto form = openForm();
        QCOMPARE(nameBox(form.get())->isChecked(), named);
        QCOMPARE(trackersBox(form.get())->toPlainText(), trackers);
        QCOMPARE(trackersMessage(form.get()), message);
        form->close();
        // Only the refused address is gone.
        QCOMPARE(folder.read(), QByteArray(before).replace("  ftp://b", ""));
    }

    // The message repeats the typed text, angle brackets included. The label has to be plain text,
    // or Qt would take <b>udp</b> for markup and show only a bold "udp".
    void refusedTrackerNamedAsTyped() {
        ConfigFolder folder;
        auto form = openForm();
        trackersBox(form.get())->setPlainText(QStringLiteral("<b>udp</b>"));
        QVERIFY2(trackersMessage(form.get()).startsWith(QStringLiteral("\"<b>udp</b>\" is no tracker address")),
                 qPrintable(trackersMessage(form.get())));
        QCOMPARE(form->findChild<QLabel*>(QStringLiteral("TrackersMsgLabel"))->textFormat(), Qt::PlainText);
        form->close();
    }
    // Follows the tracker box from typing to file and back to defaults. The message reacts while
    // the text changes, but the file is compared only after the form has closed.
    void typedTrackersTakenAndRefusedOnesNamed() {
        ConfigFolder folder;
        auto form = openForm();
        QTest::mouseClick(nameBox(form.get()), Qt::LeftButton);
        QVERIFY(nameBox(form.get())->isChecked());
        // Enter in the box starts a line and closes nothing.
        for (const QString& line : {QStringLiteral("udp://t.example:80/a"), QStringLiteral("  http:/x "), QString()}) {
            QTest::keyClicks(trackersBox(form.get()), line);
            QTest::keyClick(trackersBox(form.get()), Qt::Key_Return);
        }
        QTest::keyClicks(trackersBox(form.get()), QStringLiteral("WSS://u"));
        QVERIFY(form->isVisible());
        QCOMPARE(trackersBox(form.get())->toPlainText(), QStringLiteral("udp://t.example:80/a\n  http:/x \n\nWSS://u"));
        QCOMPARE(trackersMessage(form.get()),
                 QStringLiteral("\"http:/x\" is no tracker address: a tracker's address starts with udp://, "
                                "http://, https:// or wss://."));
        trackersBox(form.get())->setPlainText(QStringLiteral("udp://t.example:80/a\nWSS://u/?a=1&b"));
        QCOMPARE(trackersMessage(form.get()), QString());
        trackersBox(form.get())->appendPlainText(QStringLiteral("ftp://x"));
        QVERIFY(trackersMessage(form.get()).contains(QLatin1String("\"ftp://x\"")));
        form->close();
        QVERIFY(folder.read().endsWith("magnet_name = 1\r\nmagnet_trackers = udp://t.example:80/a WSS://u/?a=1&b\r\n"));
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments. The addresses come back in typed order with their capitals kept.
        QCOMPARE(readMagnetOptions(), (tarnwick::MagnetOptions{true, {"udp://t.example:80/a", "WSS://u/?a=1&b"}}));

        // Going back to the defaults must remove both magnet keys from the file, not write them
        // with empty or zero values.
        auto again = openForm();
        QTest::mouseClick(nameBox(again.get()), Qt::LeftButton);
        trackersBox(again.get())->clear();
        again->close();
        QCOMPARE(folder.read(), kSig + "[Search]\r\nkat_source = \r\ntpb_source = \r\nbit_source = \r\n");
    }

    void firstRunThenWindowCloses() {
        ConfigFolder folder;
        // The temporary form lives until the end of this statement, so close has finished saving
        // before the file is read.
        openForm()->close();
        QCOMPARE(folder.read().size(), 58);
        GLOBALS::search_source = "KAT";
        saveSearchSource();
        QCOMPARE(folder.read(), kSig +
                                    "[Search]\r\nkat_source = \r\ntpb_source = \r\nbit_source = \r\n"
                                    "search_source = KAT\r\n");
        // The line search_source = KAT with its CRLF adds 21 bytes to the 58. The path lines
        // written by the form are left as they were.
        QCOMPARE(folder.read().size(), 79);
    }

    // The form takes typed text as it stands: the blank after k.txt reaches both memory and file.
    // Trimming happens on loading, so the value only changes at the next loadSettings.
    void typedTextTakenExactly() {
        ConfigFolder folder;
        auto form = openForm();
        QTest::keyClicks(box(form.get(), "KATMagTxtBox"), QStringLiteral("/d/k.txt "));
        QTest::keyClicks(box(form.get(), "BITMagTxtBox"), QStringLiteral("/d/"));
        // The accented letter is sent as an event that carries text but no known key, so the box
        // must go by the event's text.
        QKeyEvent accent(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8("\xC3\xA9"));
        QApplication::sendEvent(box(form.get(), "BITMagTxtBox"), &accent);
        form->close();
        QCOMPARE(GLOBALS::kat_source, std::string("/d/k.txt "));
        QCOMPARE(GLOBALS::bit_source, std::string("/d/\xC3\xA9"));
        QCOMPARE(folder.read(), kSig +
                                    "[Search]\r\nkat_source = /d/k.txt \r\ntpb_source = \r\n"
                                    "bit_source = /d/\xC3\xA9\r\n");
        loadSettings();  // the next start trims the value
        QCOMPARE(GLOBALS::kat_source, std::string("/d/k.txt"));
    }

    // The preset handed to the chooser is the box's own text if it has any, otherwise the last
    // path chosen in this form, otherwise openFileDialog1. The test starts with /old/t in the TPB
    // box and the other two empty.
    void browse_data() {
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QList<std::optional<QString>>>("answers");
        QTest::addColumn<QStringList>("presets");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("confirm") << QStringList{"KATDlgBtn"} << QList<std::optional<QString>>{"/d/k.txt"}
                                 << QStringList{"openFileDialog1"} << QStringList{"/d/k.txt", "/old/t", ""};
        // A box that names a dump starts the chooser there.
        QTest::newRow("cancel leaves the box")
            << QStringList{"TBPDlgBtn"} << QList<std::optional<QString>>{std::nullopt} << QStringList{"/old/t"}
            << QStringList{"", "/old/t", ""};
        // TPB offers its own /old/t and gets /d/t.csv. BIT is empty, so it offers /d/t.csv and
        // gets /d/b.txt; KAT is empty and offers /d/b.txt. The second TPB click offers the box's
        // new text /d/t.csv, not the later choice /d/k.txt, and its cancel changes nothing.
        QTest::newRow("each button fills its own box, the last choice is the next preset of an empty box")
            << QStringList{"TBPDlgBtn", "BITDlgBtn", "KATDlgBtn", "TBPDlgBtn"}
            << QList<std::optional<QString>>{"/d/t.csv", "/d/b.txt", "/d/k.txt", std::nullopt}
            << QStringList{"/old/t", "/d/t.csv", "/d/b.txt", "/d/t.csv"}
            << QStringList{"/d/k.txt", "/d/t.csv", "/d/b.txt"};
        // KAT's choice /d/k.txt is still the preset for the empty BIT box after the cancelled TPB
        // dialog, which had been offered /old/t.
        QTest::newRow("a cancel keeps the preset")
            << QStringList{"KATDlgBtn", "TBPDlgBtn", "BITDlgBtn"}
            << QList<std::optional<QString>>{"/d/k.txt", std::nullopt, "/d/b.txt"}
            << QStringList{"openFileDialog1", "/old/t", "/d/k.txt"} << QStringList{"/d/k.txt", "/old/t", "/d/b.txt"};
    }
    void browse() {
        QFETCH(QStringList, buttons);
        QFETCH(QList<std::optional<QString>>, answers);
        QFETCH(QStringList, presets);
        QFETCH(QStringList, shown);
        ConfigFolder folder;
        folder.write("[Search]\r\ntpb_source = /old/t\r\n");
        auto form = openForm();
        ScriptedChooser chooser{answers, {}};
        chooser.attach(*form);
        for (const QString& name : buttons) QTest::mouseClick(form->findChild<QPushButton*>(name), Qt::LeftButton);
        QCOMPARE(chooser.presets, presets);
        QCOMPARE(boxTexts(form.get()), shown);
        form->close();
        QCOMPARE(memoryPaths(), shown);
    }

    // The last choice is remembered per form: a second form starts again from openFileDialog1,
    // although the first one had picked /d/k.txt.
    void newDialogStartsFromThePresetName() {
        ConfigFolder folder;
        auto first = openForm();
        ScriptedChooser chooser{{QStringLiteral("/d/k.txt")}, {}};
        chooser.attach(*first);
        first->findChild<QPushButton*>(QStringLiteral("KATDlgBtn"))->click();
        first->close();
        QCOMPARE(openForm()->fileDialog().fileName(), QStringLiteral("openFileDialog1"));
    }

    // A directory named config.ini makes both loading and saving fail. The first form's path still
    // reaches GLOBALS. The second form finds nothing to read, shows empty boxes, and on closing
    // replaces the path in memory with an empty one.
    void unwritableFileKeepsPathsForTheRun() {
        ConfigFolder folder;
        QVERIFY(QDir().mkdir(QStringLiteral("config.ini")));  // neither readable nor writable as a file
        auto form = openForm();
        QTest::keyClicks(box(form.get(), "KATMagTxtBox"), QStringLiteral("/d/k.txt"));
        form->close();
        QCOMPARE(GLOBALS::kat_source, std::string("/d/k.txt"));
        auto again = openForm();
        QCOMPARE(boxTexts(again.get()), (QStringList{"", "", ""}));
        again->close();
        QCOMPARE(GLOBALS::kat_source, std::string());
        QVERIFY(QFileInfo(QStringLiteral("config.ini")).isDir());
    }

    // Return in a path box must not press a browse button, close the form or save. Escape takes
    // the same way out as closing the window, so the text set in the box ends up in memory and in
    // the file.
    void enterInABoxBrowsesNothingAndEscapeClosesAndSaves() {
        ConfigFolder folder;
        auto form = openForm();
        ScriptedChooser chooser{{QStringLiteral("/d/k.txt")}, {}};
        chooser.attach(*form);
        QLineEdit* tpb = box(form.get(), "TPBMagTxtBox");
        tpb->setText(QStringLiteral("/d/t.csv"));
        QTest::keyClick(tpb, Qt::Key_Return);
        QVERIFY(chooser.presets.isEmpty());
        QVERIFY(form->isVisible());
        // A null result means that no file exists yet, so Return has written nothing.
        QVERIFY(folder.read().isNull());
        QTest::keyClick(tpb, Qt::Key_Escape);
        QVERIFY(!form->isVisible());
        QCOMPARE(GLOBALS::tpb_source, std::string("/d/t.csv"));
        QVERIFY(folder.read().contains("tpb_source = /d/t.csv\r\n"));
    }

    // What the real chooser lists at first: the dumps, plain and compressed, and nothing else.
    void toolkitChooserListsPlainAndCompressedDumps() {
        ConfigFolder folder;
        const QStringList dumps{"bit.txt.bz2", "bit.txt.lz",   "bit.txt.xz", "kat.txt",
                                "kat.txt.gz",  "kat.txt.lzma", "tpb.csv",    "tpb.csv.zst"};
        for (const QString& name : dumps + QStringList{"config.ini", "notes.doc"}) {
            QFile file(name);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QStringList listed;
        // showToolkitFileDialog blocks until its dialog ends, so the inspection has to be queued
        // before the call. It runs inside the dialog's own event loop, and the reject there is
        // what lets the call return with no path.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            auto* view = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
            // Reads the rows under the view's root, which is the folder on show. Sorting makes the
            // result independent of the view's order, so dumps has to be listed in sorted order as
            // well. Without a list view the result stays empty and the final comparison fails.
            auto names = [&] {
                QStringList found;
                for (int row = 0; view && row < view->model()->rowCount(view->rootIndex()); ++row)
                    found << view->model()->index(row, 0, view->rootIndex()).data().toString();
                found.sort();
                return found;
            };
            // The folder is read in the background; wait a little past the first full listing.
            if (QTest::qWaitFor([&] { return names().size() >= dumps.size(); }, 5000)) QTest::qWait(100);
            listed = names();
            dialog->reject();
        });
        QCOMPARE(tarnwick::showToolkitFileDialog(nullptr, QDir::current().filePath(QStringLiteral("openFileDialog1"))),
                 std::nullopt);
        QCOMPARE(listed, dumps);
    }

    // The chooser opens in the folder of the dump a box names.
    void toolkitChooserOpensInTheDumpsFolder() {
        ConfigFolder folder;
        QVERIFY(QDir().mkpath(QStringLiteral("dumps/old")));
        const QString dump = QDir::current().absoluteFilePath(QStringLiteral("dumps/old/kat.txt"));
        QString opened;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            // The folder is noted before the dialog is rejected. It is compared with the dump's
            // parent folder; the dump itself is never created, only dumps/old.
            opened = dialog->directory().absolutePath();
            dialog->reject();
        });
        QCOMPARE(tarnwick::showToolkitFileDialog(nullptr, dump), std::nullopt);
        QCOMPARE(opened, QFileInfo(dump).absolutePath());
    }

    // The chooser opens wide enough that its columns can be read: sizes, types and dates whole, and
    // room for long dump names.
    void toolkitChooserColumnsCanBeRead() {
        ConfigFolder folder;
        for (const QString& name : {QStringLiteral("kickass-torrents-full-dump-2016-03-14.txt.gz"),
                                    QStringLiteral("thepiratebay-complete-2019.csv.zst")}) {
            QFile file(name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Some content is written so that the size column has a real figure to fit.
            QVERIFY(file.write(QByteArray(70'123, 'x')) == 70'123);
        }
        QStringList cut;
        // Set only once the columns have been measured. Otherwise a missing tree or a listing that
        // never arrived would leave cut empty and the test would pass without having looked.
        bool checked = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            dialog->setViewMode(QFileDialog::Detail);
            auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
            if (tree && QTest::qWaitFor([&] { return tree->model()->rowCount(tree->rootIndex()) >= 2; }, 5000)) {
                QTest::qWait(200);
                // Size, type and date whole; the name (which takes what is left) room for 30 characters.
                const int nameRoom = QFontMetrics(tree->font()).horizontalAdvance(QString(30, QLatin1Char('x')));
                for (int column = 0; column < tree->header()->count(); ++column) {
                    // sizeHintForColumn is public in QAbstractItemView but protected in QTreeView,
                    // hence the cast. The call is virtual, so the tree's own measurement is still
                    // used.
                    const int needed =
                        column == 0 ? nameRoom : static_cast<QAbstractItemView*>(tree)->sizeHintForColumn(column);
                    // Each column that is too narrow adds its heading, its width and the width
                    // needed, so a failure names them all at once.
                    if (tree->header()->sectionSize(column) < needed)
                        cut << tree->model()->headerData(column, Qt::Horizontal).toString() + " " +
                                   QString::number(tree->header()->sectionSize(column)) + " < " +
                                   QString::number(needed);
                }
                checked = true;
            }
            dialog->reject();
        });
        QCOMPARE(tarnwick::showToolkitFileDialog(nullptr, QDir::current().filePath(QStringLiteral("openFileDialog1"))),
                 std::nullopt);
        QVERIFY(checked);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(", ")));
    }

    // An installed program offers its sample dumps' folder as a place; one run from its build does not.
    void chooserOffersTheInstalledSamples() {
        const tarnwick::support::TempDir folder("tarnwick-chooser");
        const QDir prefix(QString::fromStdString(folder.path()));
        QVERIFY(prefix.mkpath(QStringLiteral("bin")));
        const QList<QUrl> own{QUrl::fromLocalFile(QDir::homePath())};
        const QString bin = prefix.filePath(QStringLiteral("bin"));
        QCOMPARE(tarnwick::chooserPlaces(own, bin), own);
        QVERIFY(prefix.mkpath(QStringLiteral("share/tarnwick/samples")));
        // canonicalPath resolves symbolic links, so the expected address has the form that
        // chooserPlaces returns even when the temporary folder is reached through a link.
        const QUrl samples =
            QUrl::fromLocalFile(QDir(prefix.filePath(QStringLiteral("share/tarnwick/samples"))).canonicalPath());
        QCOMPARE(tarnwick::chooserPlaces(own, bin), own + QList<QUrl>{samples});
        // A samples folder already among the places is not added a second time.
        QCOMPARE(tarnwick::chooserPlaces(own + QList<QUrl>{samples}, bin), own + QList<QUrl>{samples});
    }

    // Return, keypad Enter and Space must each press the browse button that has the focus, and
    // fill only the box that belongs to it.
    void enterPressesTheFocusedBrowseButton_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("key");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("KAT, Enter") << "KATDlgBtn" << int(Qt::Key_Return) << QStringList{"/d/x", "", ""};
        QTest::newRow("TPB, keypad Enter") << "TBPDlgBtn" << int(Qt::Key_Enter) << QStringList{"", "/d/x", ""};
        QTest::newRow("BIT, Space") << "BITDlgBtn" << int(Qt::Key_Space) << QStringList{"", "", "/d/x"};
    }
    void enterPressesTheFocusedBrowseButton() {
        QFETCH(QString, button);
        QFETCH(int, key);
        ConfigFolder folder;
        auto form = openForm();
        ScriptedChooser chooser{{QStringLiteral("/d/x")}, {}};
        chooser.attach(*form);
        QWidget* focused = form->findChild<QPushButton*>(button);
        focused->setFocus();
        QTest::keyClick(focused, Qt::Key(key));
        // Exactly one entry shows that the key pressed a single button once. All boxes start empty
        // and nothing was chosen before, so the preset is the plain default name.
        QCOMPARE(chooser.presets, QStringList{"openFileDialog1"});
        QTEST(boxTexts(form.get()), "shown");
        QVERIFY(form->isVisible());
    }

    // Each row names a control and its exact text. The test opens a new form per row, so the
    // window checks are repeated along with the control's own.
    void windowAndControls_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::newRow("label1") << "label1"
                                << "KickassTorrents Magnet File Location:";
        QTest::newRow("label2") << "label2"
                                << "ThePirateBay Magnet File Location:";
        QTest::newRow("label3") << "label3"
                                << "Bitsnoop Magnet File Location:";
        QTest::newRow("KATDlgBtn") << "KATDlgBtn"
                                   << "Browse ...";
        QTest::newRow("TBPDlgBtn") << "TBPDlgBtn"
                                   << "Browse ...";
        QTest::newRow("BITDlgBtn") << "BITDlgBtn"
                                   << "Browse ...";
        QTest::newRow("MagnetNameChkBox") << "MagnetNameChkBox"
                                          << "Put the torrent's name in its magnet link";
        QTest::newRow("label4") << "label4"
                                << "Trackers added to every magnet link, one a line:";
        QTest::newRow("label5") << "label5"
                                << "With its name and trackers in the link, a torrent program shows the name at once "
                                   "and finds peers without waiting for the DHT. Addresses start with udp://, "
                                   "http://, https:// or wss://.";
    }
    void windowAndControls() {
        QFETCH(QString, name);
        QFETCH(QString, text);
        ConfigFolder folder;
        auto form = openForm();
        QCOMPARE(form->windowTitle(), QStringLiteral("Settings"));
        // Equal minimum and maximum sizes mean that the window cannot be resized, so a text that
        // does not fit could not be brought into view by stretching it.
        QCOMPARE(form->minimumSize(), form->maximumSize());
        QVERIFY(!(form->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QWidget* control = form->findChild<QWidget*>(name);
        QVERIFY(control);
        // Reading the text as a property works alike for labels, buttons and the check box, with
        // no cast for each kind.
        QCOMPARE(control->property("text").toString(), text);
        QVERIFY(form->rect().contains(control->geometry()));
        if (auto* label = qobject_cast<QLabel*>(control)) {
            // A wrapped label has to be tall enough for its text at its present width; a label on
            // one line has to be as wide as its size hint. Either way no text is cut off.
            if (label->wordWrap())
                QVERIFY(label->height() >= label->heightForWidth(label->width()));
            else
                QVERIFY(label->width() >= label->sizeHint().width());
        }
    }

    // Walks the focus chain from the KAT box and expects each path box to be followed by its
    // button, then the check box and the tracker box.
    void focusMovesThroughTheRows() {
        ConfigFolder folder;
        auto form = openForm();
        const QStringList order{"KATMagTxtBox", "KATDlgBtn", "TPBMagTxtBox",     "TBPDlgBtn",
                                "BITMagTxtBox", "BITDlgBtn", "MagnetNameChkBox", "TrackersTxtBox"};
        QWidget* widget = form->findChild<QWidget*>(order.first());
        for (const QString& next : order.mid(1)) {
            // The chain also holds widgets that Tab does not stop at, such as labels, so these are
            // stepped over until one accepts Tab focus.
            do widget = widget->nextInFocusChain();
            while (!(widget->focusPolicy() & Qt::TabFocus));
            QCOMPARE(widget->objectName(), next);
        }
    }
};

// Supplies main and creates the application object that widgets need. The moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(DialogsSettings)
#include "dialogs_settings_test.moc"
