// Searches run from the real window, offscreen, with the real web view and the real scan.

#include <memory>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QWebEngineView>

#include "config/config_store.h"
#include "config/globals.h"
#include "ui/main_form.h"
#include "ui/message_boxes.h"
#include "window_main.h"
#include "window_support.h"

using namespace windowtest;

namespace {

const QString kWelcome = QStringLiteral("<h1>Use the search bar to find files</h1>");
const QString kSearching = QStringLiteral("<h1>Searching ...</h1>");
const QString kNoResults = QStringLiteral("<h1>No results :(</h1>");

// Fixed-length lines of 100 bytes, a hit for 'zeta' on every 500th: 450,000 lines, four full
// chunks of 10,000,000 bytes with 200 hits each and a last, half chunk with 100.
constexpr int kBigHits = 900;

const QByteArray& bigDump() {
    static QByteArray dump;
    if (!dump.isEmpty()) return dump;
    auto padded = [](QByteArray line) {
        line.insert(line.size() - 1, QByteArray(100 - line.size(), 'p'));  // the unused last field
        return line;
    };
    const QByteArray hit = padded(katLine("00000001", "zeta hit", "Movies", "1024", "1", "1", "1", "1451606400", "1"));
    const QByteArray filler = padded(katLine("00000002", "filler", "Movies", "1024", "1", "1", "1", "1451606400", "1"));
    dump.reserve(45'000'000);
    for (int i = 0; i < 450'000; ++i) dump += i % 500 == 0 ? hit : filler;
    return dump;
}

QString katFragment(const QString& hash, const QString& title, const QString& facts) {
    return QStringLiteral(
               "<p><a href='magnet:?xt=urn:btih:%1'>%2</a><br />%3 | <a href='%4/torrent/%1.torrent'>"
               "get .torrent</a></p><hr />")
        .arg(hash, title, facts, kCacheBase);
}

}  // namespace

class WindowSearchTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<WorkDir> dir;
    std::unique_ptr<MainForm> form;
    BoxLog log;

    // A window over ./config.ini naming `source`, with its welcome page shown.
    void open(const QString& source) {
        dir->write(QStringLiteral("config.ini"),
                   configFor(source, dir->path(QStringLiteral("kat.txt")), dir->path(QStringLiteral("tpb.csv")),
                             dir->path(QStringLiteral("bit.txt"))));
        loadSettings();
        log = BoxLog();
        form = openWindow(&log);
        QVERIFY(form);
    }

    int questions() const {
        int n = 0;
        for (const auto& box : log.boxes) n += box.question;
        return n;
    }

private Q_SLOTS:
    void init() { dir = std::make_unique<WorkDir>(); }

    void cleanup() {
        if (form) waitForCompletion(*form);
        form.reset();
        dir.reset();
    }

    void welcomeHeadingInDocumentColours() {
        open(QStringLiteral("KAT"));
        QVERIFY(bodyEquals(*form, kWelcome));
        QCOMPARE(evalJs(form->Browser->page(), QStringLiteral("getComputedStyle(document.querySelector('h1')).color")),
                 QVariant(QStringLiteral("rgb(47, 79, 79)")));
        QCOMPARE(evalJs(form->Browser->page(), QStringLiteral("getComputedStyle(document.body).backgroundColor")),
                 QVariant(QStringLiteral("rgb(255, 255, 255)")));
        QCOMPARE(form->windowTitle(), QStringLiteral("Tarnwick"));
        QCOMPARE(form->SearchBtn->text(), QStringLiteral("SEARCH"));
        QCOMPARE(form->StatusLabel->text(), QStringLiteral("Idle"));
        QCOMPARE(form->ProgressBar->value(), 0);
    }

    void searchFillsTheViewWithTheRankedPage_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("dump");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("status");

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
        QTest::newRow("KickassTorrents") << "KAT"
                                         << "kat.txt" << kat << "  alpha beta  " << katPage << "Finished: 3 results";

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

        QTest::newRow("no hit") << "KAT"
                                << "kat.txt" << kat << "omega" << kNoResults << "Finished: 0 results";
    }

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
        QCOMPARE(log.texts(), QStringList{QStringLiteral("Confirm Action: Search for: %1?").arg(query.trimmed())});
        QCOMPARE(form->SearchBtn->text(), QStringLiteral("STOP"));
        QCOMPARE(waitForCompletion(*form), status);
        QCOMPARE(form->SearchBtn->text(), QStringLiteral("SEARCH"));
        QCOMPARE(form->ProgressBar->value(), 0);
        QVERIFY(!form->StatusTimer->isActive());
        QVERIFY(waitFor([&] { return bodyEquals(*form, page); }));
    }

    void stopThenResume() {
        dir->write(QStringLiteral("kat.txt"), bigDump());
        open(QStringLiteral("KAT"));

        search(*form, QStringLiteral("zeta"));
        form->SearchBtn->click();  // STOP while the first chunk is read
        const QString stopped = waitForCompletion(*form);
        // The stop is seen at the end of a full chunk: the first, or a later one on a busy machine.
        QVERIFY2(stopped.startsWith(QStringLiteral("Stopped: ")), qPrintable(stopped));
        const int first = stopped.section(QLatin1Char(' '), 1, 1).toInt();
        QVERIFY2(first > 0 && first < kBigHits && first % 200 == 0, qPrintable(stopped));
        QCOMPARE(form->SearchBtn->text(), QStringLiteral("RESUME"));
        QVERIFY(waitFor([&] { return countElements(*form, QStringLiteral("p")) == first; }));

        form->SearchBtn->click();
        QCOMPARE(questions(), 1);
        QCOMPARE(waitForCompletion(*form), QStringLiteral("Finished: %1 results").arg(kBigHits - first));
        QCOMPARE(form->SearchBtn->text(), QStringLiteral("SEARCH"));
        QVERIFY(waitFor([&] { return countElements(*form, QStringLiteral("p")) == kBigHits - first; }));
    }

    void resetDuringAScanStopsItInsteadOfStartingAnother() {
        dir->write(QStringLiteral("kat.txt"), bigDump());
        open(QStringLiteral("KAT"));

        search(*form, QStringLiteral("zeta"));
        form->SearchBox->setText(QStringLiteral("zeta "));  // the edit turns the caption to SEARCH
        QCOMPARE(form->SearchBtn->text(), QStringLiteral("SEARCH"));
        form->SearchBtn->click();
        QCOMPARE(questions(), 1);
        QVERIFY(waitForCompletion(*form).startsWith(QStringLiteral("Stopped: ")));
        QCOMPARE(form->SearchBtn->text(), QStringLiteral("RESUME"));
    }

    void moreAfterTheResultLimit() {
        QByteArray dump;
        for (int i = 0; i < 1500; ++i)
            dump += katLine("H" + QByteArray::number(i), "omega " + QByteArray::number(i), "Movies", "1024", "1", "1",
                            "1", "1451606400", "1");
        dir->write(QStringLiteral("kat.txt"), dump);
        open(QStringLiteral("KAT"));

        search(*form, QStringLiteral("omega"));
        QCOMPARE(waitForCompletion(*form), QStringLiteral("Stopped: 1000 results"));
        QCOMPARE(form->SearchBtn->text(), QStringLiteral("MORE"));
        QVERIFY(waitFor([&] { return countElements(*form, QStringLiteral("p")) == 1000; }));

        form->SearchBtn->click();
        QCOMPARE(questions(), 1);
        QCOMPARE(waitForCompletion(*form), QStringLiteral("Finished: 500 results"));
        QCOMPARE(form->SearchBtn->text(), QStringLiteral("SEARCH"));
        QVERIFY(waitFor([&] { return countElements(*form, QStringLiteral("p")) == 500; }));
        // The continuation starts with the first hit the limit held back.
        QCOMPARE(evalJs(form->Browser->page(), QStringLiteral("document.querySelector('a').getAttribute('href')")),
                 QVariant(QStringLiteral("magnet:?xt=urn:btih:H1000")));
    }

    void missingDumpFile() {
        open(QStringLiteral("KAT"));
        form->StatusLabel->setText(QStringLiteral("Finished: 2 results"));

        search(*form, QStringLiteral("alpha"));
        QCOMPARE(
            log.texts(),
            (QStringList{QStringLiteral("Confirm Action: Search for: alpha?"),
                         QStringLiteral("ERROR: The magnet file could not be found. Please adjust your settings.")}));
        QVERIFY(!form->scanBusy());
        QVERIFY(!form->StatusTimer->isActive());
        QCOMPARE(form->SearchBtn->text(), QStringLiteral("SEARCH"));
        QCOMPARE(form->StatusLabel->text(), QStringLiteral("Finished: 2 results"));
        QVERIFY(waitFor([&] { return bodyEquals(*form, kWelcome); }));
    }

    void scanMessageWaitsOnTheUserInterfaceThread() {
        dir->write(QStringLiteral("kat.txt"), katLine("A", "alpha", "Movies", "1", "1", "1", "1", "1", "1"));
        open(QStringLiteral("KAT"));
        bool busyWhileOpen = false;
        log.whileOpen = [&] { busyWhileOpen = form->scanBusy(); };

        search(*form, QStringLiteral("ab"));
        QCOMPARE(waitForCompletion(*form), QStringLiteral("Finished: 0 results"));
        QCOMPARE(log.boxes.size(), 2);
        QCOMPARE(log.boxes[1].caption, QStringLiteral("ERROR"));
        QCOMPARE(log.boxes[1].text, QStringLiteral("Invalid search query!"));
        QVERIFY(log.boxes[1].onUiThread);
        QVERIFY(busyWhileOpen);
        QVERIFY(waitFor([&] { return bodyEquals(*form, kNoResults); }));
    }

    void enterWithModifiersSearches() {
        dir->write(QStringLiteral("kat.txt"), katLine("A", "alpha", "Movies", "1", "1", "1", "1", "1", "1"));
        open(QStringLiteral("KAT"));
        form->SearchBox->setText(QStringLiteral("alpha"));
        QTest::keyClick(form->SearchBox, Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(waitForCompletion(*form), QStringLiteral("Finished: 1 results"));
        QTest::keyClick(form->SearchBox, Qt::Key_Enter, Qt::ControlModifier);
        QCOMPARE(waitForCompletion(*form), QStringLiteral("Finished: 1 results"));
        QCOMPARE(questions(), 2);
    }

    void realBoxesShowTheirCaptionAndAnswer_data() {
        QTest::addColumn<bool>("question");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("press");
        QTest::addColumn<bool>("answer");
        QTest::newRow("confirmation, Yes") << true << "Confirm Action" << int(QMessageBox::Yes) << true;
        QTest::newRow("confirmation, No") << true << "Confirm Action" << int(QMessageBox::No) << false;
        QTest::newRow("error") << false << "ERROR" << int(QMessageBox::Ok) << false;
    }

    // The boxes a user sees, not the test hook: wide enough for their caption, answered by a button.
    void realBoxesShowTheirCaptionAndAnswer() {
        QFETCH(bool, question);
        QFETCH(QString, caption);
        QFETCH(int, press);
        QWidget parent;
        parent.show();
        MessageBoxes boxes(&parent);
        int width = 0;
        QString title;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            width = box->width();
            title = box->windowTitle();
            if (QAbstractButton* button = box->button(QMessageBox::StandardButton(press))) button->click();
        });
        bool answer = false;
        if (question)
            answer = boxes.askYesNo(QStringLiteral("Search for: alpha?"), caption);
        else
            boxes.showOk(QStringLiteral("Invalid search query!"), caption);
        QCOMPARE(title, caption);
        QVERIFY2(width >= MessageBoxes::widthForCaption(caption), qPrintable(QString::number(width)));
        QTEST(answer, "answer");
    }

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

TARNWICK_WINDOW_TEST_MAIN(WindowSearchTest)
#include "window_search_test.moc"
