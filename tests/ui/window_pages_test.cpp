// The result view: the Magnet Grabber page, followed links, the welcome rule.

#include <memory>

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineHistory>
#include <QWebEngineView>

#include "config/config_store.h"
#include "ui/main_form.h"
#include "ui/string_table.h"
#include "window_main.h"
#include "window_support.h"

using namespace windowtest;

class WindowPagesTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<WorkDir> dir;
    std::unique_ptr<MainForm> form;
    BoxLog log;

    QVariant js(const QString& script) { return evalJs(form->Browser->page(), script); }

    bool grabberShown() {
        return waitFor([&] { return js(QStringLiteral("!!document.getElementById('hash_txt')")).toBool(); });
    }

    void openGrabber() {
        form->magnetGrabberToolStripMenuItem->trigger();
        QVERIFY(grabberShown());
    }

private Q_SLOTS:
    void init() {
        dir = std::make_unique<WorkDir>();
        const QByteArray bit = "HASHB1|Gamma Live|Audio Music|http://info.test/1|x\n";
        dir->write(QStringLiteral("bit.txt"), bit);
        dir->write(QStringLiteral("config.ini"),
                   configFor(QStringLiteral("BIT"), QString(), QString(), dir->path(QStringLiteral("bit.txt"))));
        loadSettings();
        log = BoxLog();
        form = openWindow(&log);
        QVERIFY(form);
    }

    void cleanup() {
        if (form) waitForCompletion(*form);
        form.reset();
        dir.reset();
    }

    void grabberBuildsTheLink_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("link");
        // Values set by script stand for typed text: they run no focus handler.
        QTest::newRow("spaces around the hash") << "hash.value = '  abc  ';"
                                                << "magnet:?xt=urn:btih:abc";
        QTest::newRow("two trackers") << "hash.value = 'abc'; list.value = 'first\\nsecond';"
                                      << "magnet:?xt=urn:btih:abc&tr=first&tr=second";
        QTest::newRow("tracker area emptied by focus") << "hash.value = 'abc'; list.focus();"
                                                       << "magnet:?xt=urn:btih:abc";
        QTest::newRow("tracker area ending in a line feed") << "hash.value = 'abc'; list.value = 'first\\n';"
                                                            << "magnet:?xt=urn:btih:abc&tr=first&tr=";
        QTest::newRow("trackers kept as typed") << "hash.value = 'abc'; list.value = ' udp://t:80/a \\n\\nx';"
                                                << "magnet:?xt=urn:btih:abc&tr= udp://t:80/a &tr=&tr=x";
        QTest::newRow("hash never focused") << ""
                                            << "magnet:?xt=urn:btih:paste torrent hash here";
        QTest::newRow("hash emptied by focus") << "hash.focus();"
                                               << "magnet:?xt=urn:btih:";
        QTest::newRow("typed hash survives focus")
            << "hash.value = 'xyz'; hash.focus(); list.focus(); list.value = 'q';"
            << "magnet:?xt=urn:btih:xyz&tr=q";
    }

    void grabberBuildsTheLink() {
        QFETCH(QString, setup);
        QFETCH(QString, link);
        UrlLog urls;
        openGrabber();
        js(QStringLiteral("var hash = document.getElementById('hash_txt');"
                          " var list = document.getElementById('tracker_list'); %1 true")
               .arg(setup));
        QVERIFY(clickElement(*form, QStringLiteral("input[type=button]")));
        QVERIFY(waitFor([&] { return !urls.urls.isEmpty(); }));
        QCOMPARE(urls.urls.size(), 1);
        QCOMPARE(QUrl::fromPercentEncoding(urls.urls[0].toEncoded()), link);
    }

    void grabberStaysAfterItsLinkIsHandedOn() {
        UrlLog urls;
        openGrabber();
        QSignalSpy loads(form->Browser->page(), &QWebEnginePage::loadFinished);
        QVERIFY(clickElement(*form, QStringLiteral("input[type=button]")));
        QVERIFY(waitFor([&] { return !urls.urls.isEmpty() && !loads.isEmpty(); }));
        QVERIFY(js(QStringLiteral("!!document.getElementById('hash_txt')")).toBool());
    }

    void grabberPageInTheDocumentColours() {
        openGrabber();
        QCOMPARE(js(QStringLiteral("document.title")), QVariant(QStringLiteral("Magnet Grabber v1.0")));
        QCOMPARE(js(QStringLiteral("getComputedStyle(document.querySelector('h1')).color")),
                 QVariant(QStringLiteral("rgb(47, 79, 79)")));
        QCOMPARE(js(QStringLiteral("getComputedStyle(document.body).backgroundColor")),
                 QVariant(QStringLiteral("rgb(255, 255, 255)")));
        QCOMPARE(js(QStringLiteral("document.querySelector('h1').textContent")),
                 QVariant(QStringLiteral("Enter the torrent hash:")));
        QCOMPARE(js(QStringLiteral("document.getElementById('tracker_list').value")),
                 QVariant(QStringLiteral("paste trackers here (optional)")));
        const QString page = StringTable().text(QStringLiteral("MagGrabPage"));
        QVERIFY(
            page.startsWith(QStringLiteral("<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
                                           "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\r\n")));
        QCOMPARE(page.count(QStringLiteral("\r\n")), page.count(QLatin1Char('\n')));
    }

    void grabberTwiceIsFreshWithoutGrowingTheHistory() {
        const int entries = form->Browser->page()->history()->count();
        openGrabber();
        js(QStringLiteral("document.getElementById('hash_txt').value = 'abc'; true"));
        form->magnetGrabberToolStripMenuItem->trigger();
        QVERIFY(waitFor([&] {
            return js(QStringLiteral(
                          "document.getElementById('hash_txt') ? document.getElementById('hash_txt').value : ''"))
                       .toString() == QStringLiteral("paste torrent hash here");
        }));
        QCOMPARE(form->Browser->page()->history()->count(), entries);
    }

    void searchFromTheGrabberReplacesIt() {
        openGrabber();
        search(*form, QStringLiteral("gamma"));
        QCOMPARE(waitForCompletion(*form), QStringLiteral("Finished: 1 results"));
        QVERIFY(waitFor([&] { return countElements(*form, QStringLiteral("p")) == 1; }));
        QCOMPARE(countElements(*form, QStringLiteral("#hash_txt")), 0);
        QCOMPARE(js(QStringLiteral("getComputedStyle(document.querySelector('a')).color")),
                 QVariant(QStringLiteral("rgb(47, 79, 79)")));
        QCOMPARE(js(QStringLiteral("getComputedStyle(document.body).color")),
                 QVariant(QStringLiteral("rgb(47, 79, 79)")));
    }

    void resultLinksAreHandedToTheSystem_data() {
        QTest::addColumn<QString>("selector");
        QTest::addColumn<QString>("url");
        QTest::newRow("magnet") << "a[href^='magnet:']"
                                << "magnet:?xt=urn:btih:HASHB1";
        QTest::newRow("torrent cache") << "a[href$='.torrent']" << kCacheBase + "/torrent/HASHB1.torrent";
        QTest::newRow("more info, new window") << "a[target='_blank']"
                                               << "http://info.test/1";
    }

    void resultLinksAreHandedToTheSystem() {
        QFETCH(QString, selector);
        QFETCH(QString, url);
        UrlLog urls;
        search(*form, QStringLiteral("gamma"));
        QCOMPARE(waitForCompletion(*form), QStringLiteral("Finished: 1 results"));
        QVERIFY(waitFor([&] { return countElements(*form, QStringLiteral("p")) == 1; }));

        QVERIFY(clickElement(*form, selector));
        QVERIFY(waitFor([&] { return !urls.urls.isEmpty(); }));
        QCOMPARE(urls.urls, QList<QUrl>{QUrl(url)});
        // The view stays on the result page.
        QCOMPARE(countElements(*form, QStringLiteral("p")), 1);
        QCOMPARE(form->Browser->url(), QUrl(QStringLiteral("about:blank")));
    }

    void everyCompletedLoadShowsTheWelcome() {
        search(*form, QStringLiteral("gamma"));
        QCOMPARE(waitForCompletion(*form), QStringLiteral("Finished: 1 results"));
        QVERIFY(waitFor([&] { return countElements(*form, QStringLiteral("p")) == 1; }));
        QSignalSpy loads(form->Browser->page(), &QWebEnginePage::loadFinished);
        form->Browser->setUrl(QUrl(QStringLiteral("about:blank")));
        QVERIFY(loads.wait(10000));
        QVERIFY(
            waitFor([&] { return bodyEquals(*form, QStringLiteral("<h1>Use the search bar to find files</h1>")); }));
    }
};

TARNWICK_WINDOW_TEST_MAIN(WindowPagesTest)
#include "window_pages_test.moc"
