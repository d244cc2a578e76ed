// Searches run from the real window, offscreen, with the real web view and the real scan.

#include <algorithm>
#include <memory>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QWebEngineView>

#include "config/config_store.h"
#include "config/globals.h"
#include "engine/scan/progress.h"
#include "ui/link_opener.h"
#include "ui/main_form.h"
#include "ui/message_boxes.h"
#include "ui/string_table.h"
#include "window_main.h"
#include "window_support.h"

using namespace windowtest;

namespace {

// The tests hand these to bodyEquals to compare with the page's body, so a change to the window's
// wording or heading markup has to be repeated here.
const QString kWelcome = QStringLiteral("<h1>Use the search bar to find files</h1>");
const QString kSearching = QStringLiteral("<h1>Searching ...</h1>");
const QString kNoResults = QStringLiteral("<h1>No results :(</h1>");

// Fixed-length lines of 100 bytes, a hit for 'zeta' on every 500th: 450,000 lines, four full
// chunks of 10,000,000 bytes with 200 hits each and a last, half chunk with 100.
constexpr int kBigHits = 900;

// Built on first use and then shared by reference, so the tests that need 45,000,000 bytes pay for
// generating them once per run. A caller that wants to change the bytes takes a QByteArray copy,
// which detaches on the first write and leaves this one as it was.
const QByteArray& bigDump() {
    static const QByteArray dump = evenKatDump(500);
    return dump;
}

// Gives the markup expected for one KAT result. The title must arrive already escaped and with its
// hits in bold, since nothing is escaped here. The hash fills both places marked %1. All four
// values go in through one arg() call, which replaces them in a single pass, so a percent sign
// followed by a digit in a title would not be taken for a placeholder.
QString katFragment(const QString& hash, const QString& title, const QString& facts) {
    return QStringLiteral(
               "<p><a href='magnet:?xt=urn:btih:%1'>%2</a><br />%3 | <a href='%4/torrent/%1.torrent'>"
               "get .torrent</a></p><hr />")
        .arg(hash, title, facts, kCacheBase);
}

}  // namespace

// Most tests follow one path: write a dump into dir, open a window on it, start a search, wait for
// completion, then compare the status line, the button caption, the progress bar and the page. The
// form, the directory and the log of message boxes come from WindowFixture, whose begin and end
// calls bracket every run. QObject has to stay the first base, because moc requires it.
class WindowSearchTest : public QObject, WindowFixture {
    Q_OBJECT

private:
    // A window over ./config.ini naming `source`, with its welcome page shown.
    void open(const QString& source) {
        // The paths of all three dumps are configured whatever the source is, so a test writes
        // just the file its source reads.
        QVERIFY(openWith(configFor(source, dir->path(QStringLiteral("kat.txt")), dir->path(QStringLiteral("tpb.csv")),
                                   dir->path(QStringLiteral("bit.txt")))));
    }

    // Counts the yes/no boxes logged so far by adding up their flags. Tests use it to show that
    // continuing or stopping a scan does not ask for confirmation again: the count stays at 1,
    // from the first search.
    int questions() const {
        int n = 0;
        for (const auto& box : log.boxes) n += box.question;
        return n;
    }

private Q_SLOTS:
    // QTest calls this pair around every test function and, for the data-driven ones, around every
    // row, so a row starts from begin() and not from what the previous row left.
    void init() { begin(); }
    void cleanup() { end(); }

    // Checks the idle window before any search. The colours are read as computed styles, which the
    // engine reports in rgb() form, so the check does not depend on how the style sheet spells
    // them.
    void welcomeHeadingInDocumentColours() {
        open(QStringLiteral("KAT"));
        QVERIFY(bodyEquals(*form, kWelcome));
        QCOMPARE(evalJs(Browser(*form)->page(), QStringLiteral("getComputedStyle(document.querySelector('h1')).color")),
                 QVariant(QStringLiteral("rgb(47, 79, 79)")));
        QCOMPARE(evalJs(Browser(*form)->page(), QStringLiteral("getComputedStyle(document.body).backgroundColor")),
                 QVariant(QStringLiteral("rgb(255, 255, 255)")));
        QCOMPARE(form->windowTitle(), QStringLiteral("Tarnwick"));
        QCOMPARE(SearchBtn(*form)->text(), QStringLiteral("SEARCH"));
        QCOMPARE(StatusLabel(*form)->text(), QStringLiteral("Idle"));
        QCOMPARE(ProgressBar(*form)->value(), 0);
    }

    // Supplies the rows for the test of the same name. A row names the source, the file it reads,
    // the dump's bytes and the query, followed by the exact page body and status line that must
    // come out.
    void searchFillsTheViewWithTheRankedPage_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("dump");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("status");

        // For "alpha beta" the first and fourth lines hold both words, the second holds one and
        // the third none, which gives the order AAAA1111, DDDD4444, BBBB2222. The sizes cover the
        // unit choice: 1048576 bytes still shows as 1024KB, 1572864 as 1.5MB and 100 as 0.1KB. The
        // time 1451606400 is the start of 2016-01-01 in UTC.
        const QByteArray kat =
            katLine("AAAA1111", "Alpha Beta Movie", "Movies", "1048576", "3", "10", "20", "1451606400", "1") +
            katLine("BBBB2222", "Beta Only Show", "TV", "1572864", "1", "5", "6", "1451606400", "0") +
            katLine("CCCC3333", "Unrelated", "Movies", "1", "1", "1", "1", "1451606400", "1") +
            katLine("DDDD4444", "Tom & Beta <Alpha>", "Music", "100", "2", "1", "0", "1451606400", "1");
        // Best score first, then file order; the title's own markup is escaped.
        const QString katPage =
            katFragment(
                "AAAA1111", "<b>Alpha</b> <b>Beta</b> Movie",
                "seeds: 10 | peers: 20 | size: 1024KB | type: Movies | files: 3 | verified: yes | date: 2016-01-01") +
            katFragment(
                "DDDD4444", "Tom &amp; <b>Beta</b> &lt;<b>Alpha</b>&gt;",
                "seeds: 1 | peers: 0 | size: 0.1KB | type: Music | files: 2 | verified: yes | date: 2016-01-01") +
            katFragment("BBBB2222", "<b>Beta</b> Only Show",
                        "seeds: 5 | peers: 6 | size: 1.5MB | type: TV | files: 1 | verified: no | date: 2016-01-01");
        // The blanks around the query are deliberate input: the confirmation must show it trimmed,
        // and the hits must be the same as without them.
        QTest::newRow("KickassTorrents") << "KAT"
                                         << "kat.txt" << kat << "  alpha beta  " << katPage << "Finished: 3 results";

        // The quoted title holds a comma that must not split the field. The second line matches
        // "gamma" too but has an empty hash, so it must be left out, hence one result and not two.
        const QByteArray tpb =
            "1,\"Gamma, Ray\",2048,4,Video,Movies,bob,HASHT1,2014-01-19 19:01:10,1\n"
            "2,Gamma Nohash,2048,4,Video,Movies,bob,,2014-01-19 19:01:10,1\n";
        const QString tpbPage = QStringLiteral(
                                    "<p><a href='magnet:?xt=urn:btih:HASHT1'><b>Gamma</b>, Ray</a><br />size: 2KB | "
                                    "type: Video (Movies) | files: 4 | uploader: bob | date: 2014-01-19 19:01:10 | "
                                    "<a href='%1/torrent/HASHT1.torrent'>get .torrent</a></p><hr />")
                                    .arg(kCacheBase);
        QTest::newRow("ThePirateBay") << "TPB"
                                      << "tpb.csv" << tpb << "gamma" << tpbPage << "Finished: 1 results";

        // The type field "Audio Music" must come out as "Audio - Music", and the fourth field
        // becomes the target of the "more info" link.
        const QByteArray bit = "HASHB1|Gamma Live|Audio Music|http://info.test/1|x\n";
        const QString bitPage = QStringLiteral(
                                    "<p><a href='magnet:?xt=urn:btih:HASHB1'><b>Gamma</b> Live</a><br />type: Audio - "
                                    "Music | <a href='http://info.test/1' target='_blank'>more info</a> | "
                                    "<a href='%1/torrent/HASHB1.torrent'>get .torrent</a></p><hr />")
                                    .arg(kCacheBase);
        QTest::newRow("Bitsnoop") << "BIT"
                                  << "bit.txt" << bit << "gamma" << bitPage << "Finished: 1 results";

        // Not UTF-8: the Latin-1 letter and the code page's euro sign are shown, UTF-8 stays.
        const QByteArray eightBit = "HASHB2|Caf\xe9 \x80 \xc3\xa9t\xe9|Audio Music|x|x\n";
        const QString eightBitPage =
            QStringLiteral(
                "<p><a href='magnet:?xt=urn:btih:HASHB2'><b>Caf</b>\u00e9 \u20ac \u00e9t\u00e9</a><br />type: Audio"
                " - Music | <a href='' target='_blank'>more info</a> | <a href='%1/torrent/HASHB2.torrent'>get "
                ".torrent</a></p><hr />")
                .arg(kCacheBase);
        QTest::newRow("8-bit title") << "BIT"
                                     << "bit.txt" << eightBit << "caf" << eightBitPage << "Finished: 1 results";

        // None of the four KAT titles holds "omega", so the scan runs to the end and finds
        // nothing. The row after this one passes the length 4 to QByteArray, because without it
        // the text would end at the NUL byte.
        QTest::newRow("no hit") << "KAT"
                                << "kat.txt" << kat << "omega" << kNoResults << "Finished: 0 results";
        // Searched all the same, with the warning in the status line.
        QTest::newRow("NUL byte") << "KAT"
                                  << "kat.txt" << kat + QByteArray("x\0y\n", 4) << "omega" << kNoResults
                                  << "Finished: 0 results - The dump file does not look like a dump of text lines "
                                     "(NUL bytes in its first megabyte); it is searched as it is.";
    }

    // Runs one row from typed query to finished page. The STOP caption is checked before waiting,
    // since completion turns it back to SEARCH.
    void searchFillsTheViewWithTheRankedPage() {
        QFETCH(QString, source);
        QFETCH(QString, file);
        QFETCH(QByteArray, dump);
        QFETCH(QString, query);
        QFETCH(QString, page);
        QFETCH(QString, status);
        dir->write(file, dump);
        open(source);

        search(*form, query);
        // The whole log is compared, so an additional message box, such as an error, fails the row
        // as well.
        QCOMPARE(log.texts(), QStringList{QStringLiteral("Confirm Action: Search for: %1?").arg(query.trimmed())});
        QCOMPARE(SearchBtn(*form)->text(), QStringLiteral("STOP"));
        QCOMPARE(waitForCompletion(*form), status);
        QCOMPARE(SearchBtn(*form)->text(), QStringLiteral("SEARCH"));
        // The whole dump was read.
        QCOMPARE(ProgressBar(*form)->value(), 100);
        QVERIFY(!StatusTimer(*form)->isActive());
        // The web view loads its content asynchronously, so the page can lag behind the status
        // line and has to be polled.
        QVERIFY(waitFor([&] { return bodyEquals(*form, page); }));
    }

    // Stops a scan and resumes it, checking that the two parts add up without a hit lost or
    // repeated. With a stop after the first chunk the first part has 200 hits, the bar stands at
    // about 22 percent (10,000,000 of 45,000,000 bytes), and the resumed part must bring the other
    // 700.
    void stopThenResume() {
        dir->write(QStringLiteral("kat.txt"), bigDump());
        open(QStringLiteral("KAT"));

        search(*form, QStringLiteral("zeta"));
        SearchBtn(*form)->click();  // STOP while the first chunk is read
        const QString stopped = waitForCompletion(*form);
        // The stop is seen at the end of a full chunk: the first, or a later one on a busy machine.
        QVERIFY2(stopped.startsWith(QStringLiteral("Stopped: ")), qPrintable(stopped));
        // Takes the second word, so "Stopped: 200 results" gives 200. Text that is no number gives
        // 0, which the next check rejects. A count of 900 would mean that the scan had reached the
        // end, and one that is no multiple of 200 that it stopped inside a chunk.
        const int first = stopped.section(QLatin1Char(' '), 1, 1).toInt();
        QVERIFY2(first > 0 && first < kBigHits && first % 200 == 0, qPrintable(stopped));
        QCOMPARE(SearchBtn(*form)->text(), QStringLiteral("RESUME"));
        // The bar shows where the scan stopped: at the end of the chunk it stopped after.
        const auto& state = form->searchState();
        // The expected value is capped at 99, because 100 is kept for a dump that was read to its
        // end.
        QCOMPARE(ProgressBar(*form)->value(),
                 std::min(tarnwick::progressPercent(state.LastMFP + state.LastMCI, bigDump().size()), 99));
        QVERIFY(ProgressBar(*form)->value() > 0 && ProgressBar(*form)->value() < 100);
        // A KAT result is one p element, so counting them counts the results on the page.
        QVERIFY(waitFor([&] { return countElements(*form, QStringLiteral("p")) == first; }));

        // The caption is RESUME at this point, so the click must continue the stopped scan without
        // a new confirmation.
        SearchBtn(*form)->click();
        QCOMPARE(questions(), 1);
        // Status and page cover the continuation alone, not the sum of both parts.
        QCOMPARE(waitForCompletion(*form), QStringLiteral("Finished: %1 results").arg(kBigHits - first));
        QCOMPARE(SearchBtn(*form)->text(), QStringLiteral("SEARCH"));
        QVERIFY(waitFor([&] { return countElements(*form, QStringLiteral("p")) == kBigHits - first; }));
    }

    // Full when the whole dump was read, plain or compressed; where the scan stopped at damage.
    void progressBarFollowsOneRule_data() {
        // An empty compress column means that the dump is written as it is; otherwise it names the
        // program that packs it.
        QTest::addColumn<QString>("compress");
        QTest::addColumn<bool>("damage");
        QTest::newRow("plain") << QString() << false;
        QTest::newRow("gzip") << QStringLiteral("gzip") << false;
        QTest::newRow("bzip2") << QStringLiteral("bzip2") << false;
        QTest::newRow("damaged bzip2") << QStringLiteral("bzip2") << true;
    }
    // Searches the same dump plain, packed and damaged, and compares where the bar ends. The
    // damage is an XOR with a non-zero value, which is certain to change the byte at three
    // quarters of the packed size.
    void progressBarFollowsOneRule() {
        QFETCH(QString, compress);
        QFETCH(bool, damage);
        // This copy is packed or altered below; the shared dump keeps its bytes for the other
        // tests.
        QByteArray dump = bigDump();
        if (!compress.isEmpty()) {
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
            // Leaves out the packed rows under this sanitizer, while the plain row still runs. The
            // two preprocessor conditions are nested because a compiler without __has_feature
            // could not parse a single combined one.
            QSKIP("ThreadSanitizer's runtime fails a CHECK when the toolkit starts a program by clone()");
#endif
#endif
            // With -c and no file name the program packs its standard input to its standard
            // output. Closing the write channel gives it the end of input once the pending bytes
            // are written; without that it would wait for more and waitForFinished would time out.
            QProcess tool;
            tool.start(compress, {QStringLiteral("-c")});
            QVERIFY(tool.waitForStarted());
            tool.write(dump);
            tool.closeWriteChannel();
            QVERIFY(tool.waitForFinished(60000));
            dump = tool.readAllStandardOutput();
            QCOMPARE(tool.exitCode(), 0);
        }
        // A bzip2 block's bytes changed past its middle: the blocks before it are read.
        if (damage) dump[dump.size() * 3 / 4] = static_cast<char>(dump[dump.size() * 3 / 4] ^ 0x55);
        // The packed bytes go under the same kat.txt name, so the file's name does not tell the
        // scan that they are compressed.
        dir->write(QStringLiteral("kat.txt"), dump);
        open(QStringLiteral("KAT"));
        search(*form, QStringLiteral("zeta"));
        const QString status = waitForCompletion(*form, 60000);
        if (damage) {
            QVERIFY2(status.startsWith(QStringLiteral("Stopped at damage: ")), qPrintable(status));
            // Only a range is checked, since the position where reading ends depends on how the
            // compressor laid out its blocks.
            const int at = ProgressBar(*form)->value();
            QVERIFY2(at > 0 && at < 100, qPrintable(QString::number(at)));
        } else {
            QVERIFY2(status.startsWith(QStringLiteral("Finished: ")), qPrintable(status));
            QCOMPARE(ProgressBar(*form)->value(), 100);
        }
    }

    // Editing the query during a scan changes the caption while the scan goes on, so caption and
    // scan disagree. The click must then follow the running scan: no second question appears, the
    // status reports a stop, and the caption offers RESUME.
    void resetDuringAScanStopsItInsteadOfStartingAnother() {
        dir->write(QStringLiteral("kat.txt"), bigDump());
        open(QStringLiteral("KAT"));

        search(*form, QStringLiteral("zeta"));
        SearchBox(*form)->setText(QStringLiteral("zeta "));  // the edit turns the caption to SEARCH
        QCOMPARE(SearchBtn(*form)->text(), QStringLiteral("SEARCH"));
        SearchBtn(*form)->click();
        QCOMPARE(questions(), 1);
        QVERIFY(waitForCompletion(*form).startsWith(QStringLiteral("Stopped: ")));
        QCOMPARE(SearchBtn(*form)->text(), QStringLiteral("RESUME"));
    }

    // All 1500 lines match, against a limit of 1000 results a page. The first page holds H0 to
    // H999 and the continuation H1000 to H1499. Reaching the limit reports "Stopped: " as a user's
    // stop does, but the caption is MORE and not RESUME.
    void moreAfterTheResultLimit() {
        QByteArray dump;
        for (int i = 0; i < 1500; ++i)
            dump += katLine("H" + QByteArray::number(i), "omega " + QByteArray::number(i), "Movies", "1024", "1", "1",
                            "1", "1451606400", "1");
        dir->write(QStringLiteral("kat.txt"), dump);
        open(QStringLiteral("KAT"));

        search(*form, QStringLiteral("omega"));
        QCOMPARE(waitForCompletion(*form), QStringLiteral("Stopped: 1000 results"));
        QCOMPARE(SearchBtn(*form)->text(), QStringLiteral("MORE"));
        QVERIFY(waitFor([&] { return countElements(*form, QStringLiteral("p")) == 1000; }));

        // As with RESUME, the click goes on from the kept position and asks nothing.
        SearchBtn(*form)->click();
        QCOMPARE(questions(), 1);
        QCOMPARE(waitForCompletion(*form), QStringLiteral("Finished: 500 results"));
        QCOMPARE(SearchBtn(*form)->text(), QStringLiteral("SEARCH"));
        QVERIFY(waitFor([&] { return countElements(*form, QStringLiteral("p")) == 500; }));
        // The continuation starts with the first hit the limit held back.
        QCOMPARE(evalJs(Browser(*form)->page(), QStringLiteral("document.querySelector('a').getAttribute('href')")),
                 QVariant(QStringLiteral("magnet:?xt=urn:btih:H1000")));
    }

    // No dump is written here, so the search is refused before a scan starts. That is why the
    // checks follow directly on search(), without waiting for a completion.
    void missingDumpFile() {
        open(QStringLiteral("KAT"));
        // A leftover status is planted first; otherwise the later check for "Idle" would also pass
        // if the refusal did not touch the label.
        StatusLabel(*form)->setText(QStringLiteral("Finished: 2 results"));

        search(*form, QStringLiteral("alpha"));
        const QString message =
            QStringLiteral("The magnet file could not be found: \"%1\". Please adjust your settings.")
                .arg(dir->path(QStringLiteral("kat.txt")));
        // The list stands in parentheses because the preprocessor would take the comma between its
        // braces for one that separates macro arguments.
        QCOMPARE(log.texts(), (QStringList{QStringLiteral("Confirm Action: Search for: alpha?"), "ERROR: " + message}));
        QVERIFY(!form->scanBusy());
        QVERIFY(!StatusTimer(*form)->isActive());
        QCOMPARE(SearchBtn(*form)->text(), QStringLiteral("SEARCH"));
        QCOMPARE(StatusLabel(*form)->text(), QStringLiteral("Idle"));
        QVERIFY(waitFor(
            [&] { return bodyEquals(*form, "<h1>Nothing was searched</h1><p>" + message.toHtmlEscaped() + "</p>"); }));
    }

    // A dump the scan cannot open: the window ends as after a refusal, the page keeps the message.
    void unreadableDump() {
        // A directory takes the dump's name: the path exists, so the search is not refused as for
        // a missing file, but it cannot be read as a file. The error therefore comes from the
        // scan, and the test has to wait for completion.
        QVERIFY(QDir(dir->path(QString())).mkdir(QStringLiteral("kat.txt")));
        open(QStringLiteral("KAT"));
        search(*form, QStringLiteral("alpha"));
        QCOMPARE(waitForCompletion(*form), QStringLiteral("Idle"));
        QCOMPARE(log.boxes.size(), 2);
        // Box 0 is the confirmation and box 1 the error. Only the start of the error is fixed
        // here; the full text is taken from the box and must appear, escaped, on the page.
        const QString message = log.boxes[1].text;
        QVERIFY2(message.startsWith(QStringLiteral("The dump file could not be read: ")), qPrintable(message));
        QCOMPARE(SearchBtn(*form)->text(), QStringLiteral("SEARCH"));
        QCOMPARE(ProgressBar(*form)->value(), 0);
        QVERIFY(waitFor(
            [&] { return bodyEquals(*form, "<h1>Nothing was searched</h1><p>" + message.toHtmlEscaped() + "</p>"); }));
    }

    // The query "ab" passes the confirmation and is turned down by the scan. Its message must open
    // on the user interface thread, and the window must still count as busy while the box is open.
    void scanMessageWaitsOnTheUserInterfaceThread() {
        dir->write(QStringLiteral("kat.txt"), katLine("A", "alpha", "Movies", "1", "1", "1", "1", "1", "1"));
        open(QStringLiteral("KAT"));
        bool busyWhileOpen = false;
        // The flag starts as false, so the later check also fails if this hook is not called at
        // all.
        log.whileOpen = [&] { busyWhileOpen = form->scanBusy(); };

        search(*form, QStringLiteral("ab"));
        QCOMPARE(waitForCompletion(*form), QStringLiteral("Idle"));
        QCOMPARE(log.boxes.size(), 2);
        QCOMPARE(log.boxes[1].caption, QStringLiteral("ERROR"));
        QCOMPARE(log.boxes[1].text, QStringLiteral("Invalid search query!"));
        QVERIFY(log.boxes[1].onUiThread);
        QVERIFY(busyWhileOpen);
        QVERIFY(waitFor([&] {
            return bodyEquals(*form, QStringLiteral("<h1>Nothing was searched</h1><p>Invalid search query!</p>"));
        }));
    }

    // Covers both keys, Return and the keypad's Enter, each with a different modifier. The text is
    // set directly and not through search(), since the key press itself has to start the search.
    // Two questions in the log show that each press began a search of its own.
    void enterWithModifiersSearches() {
        dir->write(QStringLiteral("kat.txt"), katLine("A", "alpha", "Movies", "1", "1", "1", "1", "1", "1"));
        open(QStringLiteral("KAT"));
        SearchBox(*form)->setText(QStringLiteral("alpha"));
        QTest::keyClick(SearchBox(*form), Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(waitForCompletion(*form), QStringLiteral("Finished: 1 results"));
        QTest::keyClick(SearchBox(*form), Qt::Key_Enter, Qt::ControlModifier);
        QCOMPARE(waitForCompletion(*form), QStringLiteral("Finished: 1 results"));
        QCOMPARE(questions(), 2);
    }

    // Supplies the rows for the real message boxes: whether to ask or to inform, the texts, the
    // button to press and the expected answer. Rows that only inform expect false, because showOk
    // gives no answer and the test's variable keeps its initial value.
    void realBoxesShowTheirWholeTextAndAnswer_data() {
        QTest::addColumn<bool>("question");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("press");
        QTest::addColumn<bool>("answer");
        // The phrase has 26 characters, so 40 copies make 1040, cut to 1024. The cut falls after
        // "the matrix", so the text ends on a whole word and not on a blank.
        const QString words = QStringLiteral("the matrix reloaded 1080p ").repeated(40).left(1024);
        const QString fileNotFound = StringTable().text(QStringLiteral("FileNotFound"));
        QTest::newRow("confirmation, Yes") << true << "Confirm Action"
                                           << "Search for: alpha?" << int(QMessageBox::Yes) << true;
        QTest::newRow("confirmation, No") << true << "Confirm Action"
                                          << "Search for: alpha?" << int(QMessageBox::No) << false;
        QTest::newRow("1024-byte query") << true << "Confirm Action"
                                         << "Search for: " + words + "?" << int(QMessageBox::Yes) << true;
        // One word of 1024 letters offers no blank to wrap at, so the box has to break inside the
        // word to keep it within its width.
        QTest::newRow("query without spaces")
            << true << "Confirm Action"
            << "Search for: " + QString(1024, QLatin1Char('x')) + "?" << int(QMessageBox::No) << false;
        // The tags must be shown as typed; the test also requires the label to use the plain text
        // format.
        QTest::newRow("markup in a query") << true << "Confirm Action"
                                           << "Search for: <b>bold</b>?" << int(QMessageBox::Yes) << true;
        QTest::newRow("missing dump") << false << "ERROR" << fileNotFound << int(QMessageBox::Ok) << false;
        QTest::newRow("magnet link copied")
            << false << "ERROR" << QString::fromUtf8(kNoMagnetProgram) << int(QMessageBox::Ok) << false;
    }

    // The boxes a user sees, not the test hook: their caption and their whole text inside the box,
    // answered by a button.
    void realBoxesShowTheirWholeTextAndAnswer() {
        QFETCH(bool, question);
        QFETCH(QString, caption);
        QFETCH(QString, text);
        QFETCH(int, press);
        // The parent is shown first, and its screen later gives the upper limit for the box's
        // width.
        QWidget parent;
        parent.show();
        MessageBoxes boxes(&parent);
        QSize boxSize;
        QString title;
        QString shown;
        QStringList escaping;
        // askYesNo and showOk block until the box is answered, so the inspection is queued
        // beforehand and runs in the box's own event loop. What it finds is copied into the locals
        // above, for checking after the box has closed.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            boxSize = box->size();
            title = box->windowTitle();
            // This is the object name Qt gives the text label inside a QMessageBox. If no such
            // label is found, shown stays empty and the comparison of the text fails.
            if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
                shown = label->text();
                const QFontMetrics metrics(label->font());
                const QRect area = label->contentsRect();
                // The label's text area is translated into the box's coordinates, since a label
                // can have a proper size and still reach past the edge of the box.
                const QRect inBox(label->mapTo(box, area.topLeft()), area.size());
                if (!box->rect().contains(inBox)) escaping << QStringLiteral("label outside the box");
                if (label->textFormat() != Qt::PlainText) escaping << QStringLiteral("not plain text");
                const QStringList lines = shown.split(QLatin1Char('\n'));
                // Line spacing includes the leading below a line, which the last line does not
                // need. Three lines with a spacing of 17 and a leading of 2 therefore fit into 49
                // pixels, not 51.
                if (lines.size() * metrics.lineSpacing() > area.height() + metrics.leading())
                    escaping << QStringLiteral("%1 lines in %2 px").arg(lines.size()).arg(area.height());
                for (const QString& line : lines)
                    if (metrics.horizontalAdvance(line) > area.width()) escaping << line;
            }
            // The click ends the blocking call below and decides what askYesNo returns.
            if (QAbstractButton* button = box->button(QMessageBox::StandardButton(press))) button->click();
        });
        bool answer = false;
        if (question)
            answer = boxes.askYesNo(text, caption);
        else
            boxes.showOk(text, caption);
        QCOMPARE(title, caption);
        // The box must be wide enough for its caption, even when the text is short.
        QVERIFY2(boxSize.width() >= MessageBoxes::widthForCaption(caption),
                 qPrintable(QString::number(boxSize.width())));
        // The upper limit is two thirds of the screen's usable width, for instance 533 pixels of
        // 800.
        QVERIFY2(boxSize.width() <= parent.screen()->availableGeometry().width() * 2 / 3,
                 qPrintable(QString::number(boxSize.width())));
        // Wrapping may add line breaks but must not drop or replace a character, the blanks at a
        // break included. A row's text must hold no line break of its own, or this comparison
        // would fail.
        QCOMPARE(QString(shown).remove(QLatin1Char('\n')), text);
        QVERIFY2(escaping.isEmpty(), qPrintable(escaping.join(QStringLiteral(" | "))));
        // Compares with the current row's "answer" column, which is why that column is not fetched
        // above.
        QTEST(answer, "answer");
    }

    // Destroys the window in the middle of a scan. The busy check secures that premise: with a
    // scan already over, the test would show nothing. The final wait fails if the pool has not
    // finished within 30 seconds.
    void windowDestroyedDuringAScan() {
        dir->write(QStringLiteral("kat.txt"), bigDump());
        open(QStringLiteral("KAT"));
        search(*form, QStringLiteral("zeta"));
        QVERIFY(form->scanBusy());
        form.reset();
        // The abandoned scan runs on into the state it co-owns.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(30000));
    }
};

// The moc output is included after the class because Q_OBJECT stands in a source file and the
// generated code needs the full class definition.
TARNWICK_WINDOW_TEST_MAIN(WindowSearchTest)
#include "window_search_test.moc"
