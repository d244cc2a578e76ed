// "All dumps" in the real window, offscreen, with the real web view and the real collection scan.

#include <memory>

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include "config/config_store.h"
#include "config/globals.h"
#include "ui/main_form.h"
#include "ui/source_menu.h"
#include "window_main.h"
#include "window_support.h"

using namespace windowtest;

namespace {

// Runs one search over several torrent dumps at once in a real main window and checks what is
// merged, counted and listed. Each test writes small dump files, opens the window through open()
// with a source and up to three dump paths, then drives it and reads back the status text, button
// captions and page. The fixture's dir, form and log are shared by the tests and helpers, with
// init() and cleanup() around each test. Dump files are written before open() or the search that
// needs them.
QAction* allDumpsEntry(const QObject& form) {
    return control<QAction>(form, tarnwick::kAllDumpsObjectName);
}

// 40 hex digits of `n`.
QByteArray hexHash(int n) {
    // Hexadecimal padded on the left with zeros: 5001 is 0x1389, so it gives 36 zeros and then
    // 1389. Different numbers give different hashes, and the same number in two dumps makes them
    // list the same torrent.
    return QByteArray::number(n, 16).rightJustified(40, '0').toUpper();
}

}  // namespace

class WindowCollectionTest : public QObject, WindowFixture {
    Q_OBJECT

private:
    // An empty path leaves that dump unset. QVERIFY returns from this helper only, so a failed
    // opening is recorded here while the calling test goes on.
    void open(const QString& source, const QString& kat, const QString& tpb, const QString& bit) {
        QVERIFY(openWith(configFor(source, kat, tpb, bit)));
    }

    QString page() { return evalJs(Browser(*form)->page(), QStringLiteral("document.body.innerText")).toString(); }
    // The page's notes of where each result is listed, in page order.
    QStringList notes() {
        // The notes travel as one string joined with '|' and are split again here, so a note must
        // not hold that character. A page without notes gives a list of one empty string, not an
        // empty list.
        return evalJs(Browser(*form)->page(),
                      QStringLiteral("Array.from(document.querySelectorAll('p.listed'), p => p.textContent).join('|')"))
            .toString()
            .split(QLatin1Char('|'));
    }

private Q_SLOTS:
    void init() { begin(); }
    void cleanup() { end(); }

    // 1000 KAT torrents, two of them listed on TPB too (in lower case); three TPB torrents of its
    // own, one of them listed on BIT. Relevance ties go KAT first, so the first page is KAT's.
    void searchesEveryDumpAndPagesWithMore() {
        // Hits per dump: 1,000 from KAT, 5 from TPB and 1 from BIT, 1,006 in all. Hashes 7, 9 and
        // 5001 are each listed twice, which leaves 1,003 different torrents.
        QByteArray kat;
        for (int i = 0; i < 1000; ++i)
            kat += katLine(hexHash(i), "zeta kat " + QByteArray::number(i), "Movies", "1024", "1", "5", "1",
                           "1451606400", "1");
        QByteArray tpb = "id,title,size,files,category,subcategory,uploader,info_hash,added,seeders\n";
        // Both hashes are among KAT's 0 to 999. Written in lower case here and in upper case
        // there, they merge only if hashes are compared without regard to case.
        for (const int shared : {7, 9})
            tpb += "1,zeta again,2048,1,Video,Movies,bob," + hexHash(shared).toLower() + ",2014-01-19 19:01:10,1\n";
        for (const int own : {5000, 5001, 5002})
            tpb += "1,zeta tpb,2048,1,Video,Movies,bob," + hexHash(own) + ",2014-01-19 19:01:10,1\n";
        const QByteArray bit = hexHash(5001) + "|zeta bit|Video Movies|http://info.test/1|x\n";
        dir->write(QStringLiteral("kat.txt"), kat);
        dir->write(QStringLiteral("tpb.csv"), tpb);
        dir->write(QStringLiteral("bit.txt"), bit);
        open(QStringLiteral("ALL"), dir->path(QStringLiteral("kat.txt")), dir->path(QStringLiteral("tpb.csv")),
             dir->path(QStringLiteral("bit.txt")));
        QVERIFY(allDumpsEntry(*form)->isChecked());
        QVERIFY(allDumpsEntry(*form)->isEnabled());
        QVERIFY(!sourceEntry(*form, tarnwick::Source::KAT)->isChecked());
        QCOMPARE(sourceSelectButton(*form)->text(), QStringLiteral("Source: All dumps"));
        // The boxes are the ones every dump is searched for.
        QCOMPARE(categoryBox(*form, 2)->text(), QStringLiteral("Video"));

        search(*form, QStringLiteral("zeta"));
        // The page is full at 1,000 results, all KAT's. They stand for 1,002 hits, as the TPB
        // lines of hashes 7 and 9 count towards the results they were merged into.
        QCOMPARE(waitForCompletion(*form),
                 QStringLiteral("Stopped: 3 dumps, 1,000 results (1,002 hits) of 1,006 hits"));
        QCOMPARE(SearchBtn(*form)->text(), QStringLiteral("MORE"));
        QCOMPARE(countElements(*form, QStringLiteral("p.listed")), 1000);
        // One link for hash 7, not one per dump, and with the hash in upper case.
        QCOMPARE(countElements(*form, QStringLiteral("a[href='magnet:?xt=urn:btih:%1']").arg(QString(hexHash(7)))), 1);
        const QStringList first = notes();
        QCOMPARE(first.size(), 1000);
        QCOMPARE(first.count(QStringLiteral("listed on KAT, TPB (2 hits)")), 2);
        QCOMPARE(first.count(QStringLiteral("listed on KAT")), 998);

        SearchBtn(*form)->click();
        // The rest: 5000 and 5002 with one hit each and 5001 with two, so 3 results and 4 hits.
        // With the first page's 1,002 that makes up the 1,006.
        QCOMPARE(waitForCompletion(*form),
                 QStringLiteral("Finished: 3 dumps, results 1,001\u20131,003 (4 hits) of 1,006 hits"));
        QCOMPARE(SearchBtn(*form)->text(), QStringLiteral("SEARCH"));
        // MORE asks nothing.
        QCOMPARE(log.boxes.size(), 1);
        // In the order of the lines in the TPB file; the BIT line has no entry of its own but is
        // added to the note of 5001.
        QCOMPARE(notes(), (QStringList{"listed on TPB", "listed on TPB, BIT (2 hits)", "listed on TPB"}));
        // MORE replaces the page instead of adding to it.
        QVERIFY(!page().contains(QStringLiteral("zeta kat")));
    }

    // The boxes mean the same in every dump: TV takes KAT's anime too, as BIT files it.
    void categoriesApplyToEveryDumpInItsOwnTerms() {
        dir->write(QStringLiteral("kat.txt"),
                   katLine(hexHash(1), "zeta anime", "Anime", "1", "1", "1", "1", "1451606400", "1") +
                       katLine(hexHash(2), "zeta music", "Music", "1", "1", "1", "1", "1451606400", "1") +
                       katLine(hexHash(3), "zeta tv", "TV", "1", "1", "1", "1", "1451606400", "1"));
        const QByteArray added = ",2014-01-19 19:01:10,1\n";
        dir->write(QStringLiteral("tpb.csv"), "1,zeta show,2048,1,Video,TV Shows,bob," + hexHash(4) + added +
                                                  "1,zeta film,2048,1,Video,Movies,bob," + hexHash(5) + added);
        open(QStringLiteral("ALL"), dir->path(QStringLiteral("kat.txt")), dir->path(QStringLiteral("tpb.csv")),
             QString());
        categoryBox(*form, 1)->setChecked(false);
        QCOMPARE(categoryBox(*form, 4)->text(), QStringLiteral("TV"));
        categoryBox(*form, 4)->setChecked(true);
        search(*form, QStringLiteral("zeta"));
        // Hashes 1, 3 and 4 pass; the music and the film do not. No hash is in both dumps, so
        // results and hits are equal, and the BIT dump without a path is not counted.
        QCOMPARE(waitForCompletion(*form), QStringLiteral("Finished: 2 dumps, 3 results (3 hits)"));
        const QString shown = page();
        for (const char* title : {"zeta anime", "zeta tv", "zeta show"}) QVERIFY2(shown.contains(title), title);
        QVERIFY(!shown.contains(QStringLiteral("zeta music")));
        QVERIFY(!shown.contains(QStringLiteral("zeta film")));
    }

    // With fewer than two dumps set the entry cannot be chosen, a stored choice of it included;
    // setting a second dump in Settings offers it, clearing it again gives it up.
    void offeredOnlyWhileTwoDumpsAreSet() {
        dir->write(QStringLiteral("kat.txt"), "x\n");
        open(QStringLiteral("ALL"), dir->path(QStringLiteral("kat.txt")), QString(), QString());
        // Kept over both visits to Settings below, so the entry has to stay the same object while
        // it is enabled and disabled.
        QAction* all = allDumpsEntry(*form);
        QVERIFY(!all->isEnabled());
        QVERIFY(!all->isChecked());
        QVERIFY2(all->toolTip().startsWith(QStringLiteral("Only one dump is set")), qPrintable(all->toolTip()));
        QCOMPARE(sourceSelectButton(*form)->text(), QStringLiteral("Source: none"));

        // Triggering Settings blocks until its modal dialog closes, so the edit is queued first
        // and runs in the dialog's own event loop. When no dialog is open it does nothing, and the
        // checks after the call fail instead.
        const auto settingTpb = [this](const QString& path) {
            QTimer::singleShot(0, [path] {
                QWidget* dialog = QApplication::activeModalWidget();
                if (dialog == nullptr) return;
                control<QLineEdit>(*dialog, "TPBMagTxtBox")->setText(path);
                dialog->close();
            });
            settingsToolStripMenuItem(*form)->trigger();
        };
        // This test never writes tpb.csv: a path that is set is enough to enable the entry.
        settingTpb(dir->path(QStringLiteral("tpb.csv")));
        QVERIFY(all->isEnabled());
        all->trigger();
        QVERIFY(all->isChecked());
        QCOMPARE(sourceSelectButton(*form)->text(), QStringLiteral("Source: All dumps"));
        // KAT is still set, yet the choice falls to none and not to the one dump left.
        settingTpb(QString());
        QVERIFY(!all->isEnabled());
        QVERIFY(!all->isChecked());
        QCOMPARE(sourceSelectButton(*form)->text(), QStringLiteral("Source: none"));
    }
};

TARNWICK_WINDOW_TEST_MAIN(WindowCollectionTest)
#include "window_collection_test.moc"
