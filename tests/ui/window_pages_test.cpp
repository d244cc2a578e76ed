// The result view: the Magnet Grabber page, followed links, the welcome rule.

#include <memory>

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>
#include <QWebEngineHistory>
#include <QWebEngineView>

#include "config/config_store.h"
#include "ui/browser_page.h"
#include "ui/link_opener.h"
#include "ui/main_form.h"
#include "ui/string_table.h"
#include "window_main.h"
#include "window_support.h"

using namespace windowtest;

namespace {

// Children of this process running the program `name`, those ended but not yet reaped included.
int childrenNamed(const QByteArray& name) {
    // Kept as text, since it is compared with the parent field of each stat file as read.
    const QByteArray self = QByteArray::number(QCoreApplication::applicationPid());
    int count = 0;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        // Passes over entries that are no process and processes that ended after the listing was
        // made.
        if (!stat.open(QIODevice::ReadOnly)) continue;
        // "pid (name) state ppid ...": the name may hold anything, so the fields after it count from the last ')'.
        const QByteArray text = stat.readAll();
        const qsizetype open = text.indexOf('(');
        const qsizetype close = text.lastIndexOf(')');
        if (open < 0 || close < open) continue;
        // Skips the ')' and the space after it. For "812 (xdg-open) Z 700 ..." the list starts
        // with "Z", "700", so index 1 is the parent's pid. The state is not looked at, which is
        // why a child that has ended still counts until it is reaped.
        const QList<QByteArray> after = text.mid(close + 2).split(' ');
        if (after.size() > 1 && after[1] == self && text.mid(open + 1, close - open - 1) == name) ++count;
    }
    return count;
}

}  // namespace

// Each test starts from a window on a BIT dump with a single torrent, HASHB1, which 'gamma' finds.
// Links the page hands on are collected by a UrlLog, which makes the opening fail when built with
// false; without one, the link goes to the desktop's opener. A search leaves one message box in
// the log, so the tests that expect an error wait for a second one.
class WindowPagesTest : public QObject, WindowFixture {
    Q_OBJECT

private:
    QVariant js(const QString& script) { return evalJs(Browser(*form)->page(), script); }

    bool grabberShown() {
        // Polled, as the page loads after the menu entry has returned. The double negation turns
        // the element or null into a plain boolean that can come back from the page.
        return waitFor([&] { return js(QStringLiteral("!!document.getElementById('hash_txt')")).toBool(); });
    }

    void openGrabber() {
        magnetGrabberToolStripMenuItem(*form)->trigger();
        QVERIFY(grabberShown());
    }

    void showResult() {
        search(*form, QStringLiteral("gamma"));
        QCOMPARE(waitForCompletion(*form), QStringLiteral("Finished: 1 results"));
        // The status can be complete before the page shows the result, so the paragraph is waited
        // for separately. Tests that click a link rely on this.
        QVERIFY(waitFor([&] { return countElements(*form, QStringLiteral("p")) == 1; }));
    }

    // Right-clicks the first element `selector` finds and returns the menu that opens.
    QMenu* openContextMenu(const QString& selector) {
        // The middle of the element, in the coordinates of the view. When nothing matches, the
        // script fails and returns no list, which the size check below catches.
        const QVariantList xy =
            js(QStringLiteral("(function () { var r = document.querySelector(%1).getBoundingClientRect();"
                              " return [r.left + r.width / 2, r.top + r.height / 2]; })()")
                   .arg(PageScript::literal(selector)))
                .toList();
        // The view passes its input to this child widget, so mouse and key events for the page
        // have to be sent to it and not to the view.
        QWidget* target = Browser(*form)->focusProxy();
        if (xy.size() != 2 || !target) return nullptr;
        const QPoint at(qRound(xy[0].toDouble()), qRound(xy[1].toDouble()));
        QTest::mousePress(target, Qt::RightButton, {}, at);
        QTest::mouseRelease(target, Qt::RightButton, {}, at);
        QMenu* menu = nullptr;
        // The menu opens only after the page has reported what lies under the pointer, so it is
        // looked up again on every poll.
        waitFor([&] {
            menu = Browser(*form)->findChild<QMenu*>(QStringLiteral("BrowserMenu"));
            return menu && menu->isVisible();
        });
        return menu;
    }

private Q_SLOTS:
    void init() {
        begin();
        const QByteArray bit = "HASHB1|Gamma Live|Audio Music|http://info.test/1|x\n";
        dir->write(QStringLiteral("bit.txt"), bit);
        // Only the BIT path is set. The dump has to exist before the window searches it; one test
        // overwrites both the dump and the configuration afterwards.
        QVERIFY(openWith(configFor(QStringLiteral("BIT"), QString(), QString(), dir->path(QStringLiteral("bit.txt")))));
    }

    void cleanup() { end(); }

    void grabberBuildsTheLink_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("link");
        // Values set by script stand for typed text: they run no focus handler.
        QTest::newRow("spaces around the hash") << "hash.value = '  abc  ';"
                                                << "magnet:?xt=urn:btih:abc";
        // The doubled backslash leaves \n for the script, which turns it into the line feed
        // between two trackers.
        QTest::newRow("two trackers") << "hash.value = 'abc'; list.value = 'first\\nsecond';"
                                      << "magnet:?xt=urn:btih:abc&tr=first&tr=second";
        // Focus clears the hint text, and an empty area gives no tr at all. The row above it with
        // spaces shows that the untouched hint is not taken for a tracker either.
        QTest::newRow("tracker area emptied by focus") << "hash.value = 'abc'; list.focus();"
                                                       << "magnet:?xt=urn:btih:abc";
        // Only an area that is wholly empty is left out: here the line feed ends "first" and
        // starts an empty second line, which gets a tr of its own.
        QTest::newRow("tracker area ending in a line feed") << "hash.value = 'abc'; list.value = 'first\\n';"
                                                            << "magnet:?xt=urn:btih:abc&tr=first&tr=";
        // Three lines, the middle one empty, give three tr values with their spaces kept, whereas
        // the hash is trimmed.
        QTest::newRow("trackers kept as typed") << "hash.value = 'abc'; list.value = ' udp://t:80/a \\n\\nx';"
                                                << "magnet:?xt=urn:btih:abc&tr= udp://t:80/a &tr=&tr=x";
        // The hash field has no such exception for its hint: left alone, the hint itself goes into
        // the link.
        QTest::newRow("hash never focused") << ""
                                            << "magnet:?xt=urn:btih:paste torrent hash here";
        QTest::newRow("hash emptied by focus") << "hash.focus();"
                                               << "magnet:?xt=urn:btih:";
        // Focus clears a field only while it holds the hint, so 'xyz' stays.
        QTest::newRow("typed hash survives focus")
            << "hash.value = 'xyz'; hash.focus(); list.focus(); list.value = 'q';"
            << "magnet:?xt=urn:btih:xyz&tr=q";
    }

    void grabberBuildsTheLink() {
        QFETCH(QString, setup);
        QFETCH(QString, link);
        UrlLog urls(*form);
        openGrabber();
        // The row's statements take the place of %1, so each must end in a semicolon; the closing
        // true is the value the script returns. Both variables are there for the rows to use.
        js(QStringLiteral("var hash = document.getElementById('hash_txt');"
                          " var list = document.getElementById('tracker_list'); %1 true")
               .arg(setup));
        QVERIFY(clickElement(*form, QStringLiteral("input[type=button]")));
        QVERIFY(waitFor([&] { return !urls.urls.isEmpty(); }));
        QCOMPARE(urls.urls.size(), 1);
        // Compared after decoding, so that the rows can spell out spaces and trackers as they were
        // typed.
        QCOMPARE(QUrl::fromPercentEncoding(urls.urls[0].toEncoded()), link);
    }

    void grabberStaysAfterItsLinkIsHandedOn() {
        UrlLog urls(*form);
        openGrabber();
        // Set up after the grabber has loaded, so that it records only what the click causes.
        // Waiting for both the link and the end of the load makes sure the view is done with the
        // navigation before the page is looked at.
        QSignalSpy loads(Browser(*form)->page(), &QWebEnginePage::loadFinished);
        QVERIFY(clickElement(*form, QStringLiteral("input[type=button]")));
        QVERIFY(waitFor([&] { return !urls.urls.isEmpty() && !loads.isEmpty(); }));
        QVERIFY(js(QStringLiteral("!!document.getElementById('hash_txt')")).toBool());
    }

    void grabberPageInTheDocumentColours() {
        openGrabber();
        QCOMPARE(js(QStringLiteral("document.title")), QVariant(QStringLiteral("Magnet Grabber v1.0")));
        // The computed form of #2F4F4F: 0x2F is 47 and 0x4F is 79.
        QCOMPARE(js(QStringLiteral("getComputedStyle(document.querySelector('h1')).color")),
                 QVariant(QStringLiteral("rgb(47, 79, 79)")));
        QCOMPARE(js(QStringLiteral("getComputedStyle(document.body).backgroundColor")),
                 QVariant(QStringLiteral("rgb(255, 255, 255)")));
        QCOMPARE(js(QStringLiteral("document.querySelector('h1').textContent")),
                 QVariant(QStringLiteral("Enter the torrent hash:")));
        QCOMPARE(js(QStringLiteral("document.getElementById('tracker_list').value")),
                 QVariant(QStringLiteral("paste trackers here (optional)")));
        // Taken from the string table, as the loaded document no longer shows its doctype line or
        // its line ends.
        const QString page = StringTable().text(QStringLiteral("MagGrabPage"));
        QVERIFY(
            page.startsWith(QStringLiteral("<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
                                           "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\r\n")));
        // Equal counts mean that no line feed stands without a carriage return before it.
        QCOMPARE(page.count(QStringLiteral("\r\n")), page.count(QLatin1Char('\n')));
    }

    void grabberTwiceIsFreshWithoutGrowingTheHistory() {
        // Counted before the first opening, so neither of the two may add an entry.
        const int entries = Browser(*form)->page()->history()->count();
        openGrabber();
        // Marks the first page: as long as it is shown, the field reads 'abc' and the wait below
        // cannot end early.
        js(QStringLiteral("document.getElementById('hash_txt').value = 'abc'; true"));
        magnetGrabberToolStripMenuItem(*form)->trigger();
        QVERIFY(waitFor([&] {
            // Between the two documents the field may be missing; the empty string then keeps the
            // poll going instead of making the script fail.
            return js(QStringLiteral(
                          "document.getElementById('hash_txt') ? document.getElementById('hash_txt').value : ''"))
                       .toString() == QStringLiteral("paste torrent hash here");
        }));
        QCOMPARE(Browser(*form)->page()->history()->count(), entries);
    }

    void searchFromTheGrabberReplacesIt() {
        openGrabber();
        search(*form, QStringLiteral("gamma"));
        QCOMPARE(waitForCompletion(*form), QStringLiteral("Finished: 1 results"));
        QVERIFY(waitFor([&] { return countElements(*form, QStringLiteral("p")) == 1; }));
        QCOMPARE(countElements(*form, QStringLiteral("#hash_txt")), 0);
        // Link and text colours are checked here because the grabber, a page with its own styling,
        // was in the view just before.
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
        // A link with a target asks for a new window instead of navigating the view, so it reaches
        // the opener by another way than the two above.
        QTest::newRow("more info, new window") << "a[target='_blank']"
                                               << "http://info.test/1";
    }

    void resultLinksAreHandedToTheSystem() {
        QFETCH(QString, selector);
        QFETCH(QString, url);
        UrlLog urls(*form);
        search(*form, QStringLiteral("gamma"));
        QCOMPARE(waitForCompletion(*form), QStringLiteral("Finished: 1 results"));
        QVERIFY(waitFor([&] { return countElements(*form, QStringLiteral("p")) == 1; }));

        QVERIFY(clickElement(*form, selector));
        QVERIFY(waitFor([&] { return !urls.urls.isEmpty(); }));
        QCOMPARE(urls.urls, QList<QUrl>{QUrl(url)});
        // The view stays on the result page.
        QCOMPARE(countElements(*form, QStringLiteral("p")), 1);
        // The address has not followed the link.
        QCOMPARE(Browser(*form)->url(), QUrl(QStringLiteral("about:blank")));
    }

    // A javascript: link does nothing, clicked or followed from the keyboard, in a result page and
    // in the grabber: the document, its colours and later pages stay as they are.
    void javascriptLinksDoNothing() {
        UrlLog urls(*form);
        for (const bool grabber : {false, true}) {
            if (grabber)
                openGrabber();
            else
                showResult();
            // An element found only in the document under test; it is gone if the document was
            // replaced.
            const QString marker = grabber ? QStringLiteral("#hash_txt") : QStringLiteral("p");
            // A javascript: link whose value is a string would normally put that string in place
            // of the document, so an element with the id 'replaced' shows that it ran.
            QVERIFY(js(QStringLiteral("var a = document.createElement('a'); a.id = 'js'; a.textContent = 'run';"
                                      " a.href = \"javascript:'<h1 id=replaced>x</h1>'\";"
                                      " document.body.appendChild(a);"
                                      " var b = document.createElement('a'); b.id = 'after'; b.textContent = 'web';"
                                      " b.href = 'http://info.test/after'; document.body.appendChild(b); true"))
                        .toBool());
            QVERIFY(clickElement(*form, QStringLiteral("#js")));
            // Focused by script so that Return follows the link from the keyboard, the second way
            // to activate it.
            QVERIFY(js(QStringLiteral("document.getElementById('js').focus(); true")).toBool());
            QTest::keyClick(Browser(*form)->focusProxy(), Qt::Key_Return);
            // A web link followed after them: once it is opened, the view has handled both before.
            QVERIFY(clickElement(*form, QStringLiteral("#after")));
            QVERIFY(waitFor([&] { return !urls.urls.isEmpty(); }));
            QCOMPARE(countElements(*form, QStringLiteral("#replaced")), 0);
            QCOMPARE(countElements(*form, marker), 1);
            QCOMPARE(js(QStringLiteral("document.fgColor")).toString(), QStringLiteral("#2F4F4F"));
            // The web link is the only one to arrive: neither use of the javascript: link reached
            // the opener.
            QCOMPARE(urls.urls, QList<QUrl>{QUrl(QStringLiteral("http://info.test/after"))});
            // The log is shared by both rounds; the wait in the second would otherwise end at once
            // on the first round's link.
            urls.urls.clear();
        }
        // A page written after both rounds still gets its link colour.
        showResult();
        QCOMPARE(js(QStringLiteral("document.linkColor")).toString(), QStringLiteral("#2F4F4F"));
    }

    void failedOpenCopiesTheLinkAndSaysSo_data() {
        QTest::addColumn<QString>("selector");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("message");
        QTest::newRow("magnet") << "a[href^='magnet:']"
                                << "magnet:?xt=urn:btih:HASHB1" << QString::fromUtf8(kNoMagnetProgram);
        QTest::newRow("web, new window") << "a[target='_blank']"
                                         << "http://info.test/1" << QString::fromUtf8(kNoWebProgram);
    }

    void failedOpenCopiesTheLinkAndSaysSo() {
        QFETCH(QString, selector);
        QFETCH(QString, url);
        QFETCH(QString, message);
        UrlLog urls(*form, false);
        showResult();
        // Emptied first, so that the text found later can only come from the failed opening.
        QGuiApplication::clipboard()->clear();
        QVERIFY(clickElement(*form, selector));
        // The first box belongs to the search, the second reports the failure.
        QVERIFY(waitFor([&] { return log.boxes.size() == 2; }));
        QCOMPARE(log.texts().last(), QStringLiteral("ERROR: ") + message);
        QCOMPARE(QGuiApplication::clipboard()->text(), url);
        QCOMPARE(countElements(*form, QStringLiteral("p")), 1);
    }

    // The desktop's opener itself, a program that fails as xdg-open does when nothing handles the
    // scheme, or one that takes the link.
    void systemOpenerIsJudgedByItsExitStatus_data() {
        QTest::addColumn<int>("status");
        QTest::newRow("nothing handles magnet links") << 3;
        QTest::newRow("a program took the link") << 0;
    }

    void systemOpenerIsJudgedByItsExitStatus() {
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
        QSKIP("ThreadSanitizer's runtime fails a CHECK when the toolkit starts a program by clone()");
#endif
#endif
        QFETCH(int, status);
        const QString bin = dir->path(QStringLiteral("bin"));
        QVERIFY(QDir().mkpath(bin));
        // The script writes each argument followed by '|' and exits with the row's status. One bar
        // at the end of the file therefore also shows that the link came as a single argument, not
        // split by a shell.
        dir->write(QStringLiteral("bin/xdg-open"), QStringLiteral("#!/bin/sh\nprintf '%s|' \"$@\" > '%1'\nexit %2\n")
                                                       .arg(dir->path(QStringLiteral("opened")))
                                                       .arg(status)
                                                       .toUtf8());
        // Read permission is needed too, as the shell has to read the script to run it.
        QVERIFY(QFile::setPermissions(bin + QStringLiteral("/xdg-open"), QFile::ReadOwner | QFile::ExeOwner));
        const QByteArray path = qgetenv("PATH");
        // Put in front, so that this xdg-open is found before one that is installed.
        qputenv("PATH", bin.toLocal8Bit() + ':' + path);
        showResult();
        QGuiApplication::clipboard()->clear();
        QVERIFY(clickElement(*form, QStringLiteral("a[href^='magnet:']")));
        // The shell creates the file before printf fills it, so its content is waited for and not
        // its existence.
        const bool opened = waitFor([&] { return !dir->read(QStringLiteral("opened")).isEmpty(); });
        // Put back before the result is checked, because a failing QVERIFY leaves the test at
        // once.
        qputenv("PATH", path);
        QVERIFY(opened);
        QCOMPARE(dir->read(QStringLiteral("opened")), QByteArray("magnet:?xt=urn:btih:HASHB1|"));
        if (status != 0) {
            QVERIFY(waitFor([&] { return log.boxes.size() == 2; }));
            QCOMPARE(log.boxes.last().text, QString::fromUtf8(kNoMagnetProgram));
            QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("magnet:?xt=urn:btih:HASHB1"));
        } else {
            // Once the opener is reaped, its exit status has been judged.
            QVERIFY(waitFor([&] { return childrenNamed("xdg-open") == 0; }));
            // That no box appeared can be checked only now; any earlier, the failure might just
            // not have been noticed yet.
            QCOMPARE(log.boxes.size(), 1);
            QCOMPARE(QGuiApplication::clipboard()->text(), QString());
        }
    }

    void refusedLinksLeaveNoPageOrRendererBehind() {
        UrlLog urls(*form);
        showResult();
        js(
            QStringLiteral("document.body.insertAdjacentHTML('beforeend', \"<a id='js' href='javascript:void(0)'"
                           " target='_blank'>js</a> <a id='blocked' href='about:blank#blocked' target='_blank'>b</a>"
                           " <a id='web' href='http://info.test/2' target='_blank'>w</a>\"); true"));
        // The base line, taken with the result page shown and before any link asks for a window.
        const int pages = int(form->findChildren<QWebEnginePage*>().size());
        const int renderers = rendererCount();
        // Forty clicks, of which '#web' and the result's own link, the first with a target, reach
        // the opener: 10 rounds of 2 make the 20 waited for below. The other two links add nothing
        // to the log.
        for (int i = 0; i < 10; ++i)
            for (const char* id : {"#js", "#blocked", "#web", "a[target='_blank']"})
                QVERIFY(clickElement(*form, QString::fromLatin1(id)));
        // The last click asks for a window after all the others: each page asked for exists by now.
        QVERIFY(waitFor([&] { return urls.urls.size() == 20; }));
        // Pages made for refused windows may go away a little later, so the count is polled until
        // it is back at the base line.
        QVERIFY(waitFor([&] { return int(form->findChildren<QWebEnginePage*>().size()) == pages; }));
        // Skipped when no renderer was counted at the start. Fewer than before is fine, as only
        // leftovers matter.
        if (renderers > 0) QVERIFY(waitFor([&] { return rendererCount() <= renderers; }, 5000));
        QCOMPARE(countElements(*form, QStringLiteral("p")), 1);
    }

    void contextMenuOffersWhatWorksHere_data() {
        QTest::addColumn<QString>("selector");
        QTest::addColumn<QStringList>("entries");
        const QStringList edit{"Copy", "Select All"};
        QTest::newRow("text") << "#plain" << edit;
        // The empty text is the separator between the page's entries and the link's.
        QTest::newRow("web link") << "a[target='_blank']" << edit + QStringList{"", "Copy Link Address"};
        QTest::newRow("magnet link") << "a[href^='magnet:']"
                                     << edit + QStringList{"", "Open Magnet Link", "Copy Magnet Link"};
    }

    void contextMenuOffersWhatWorksHere() {
        QFETCH(QString, selector);
        QFETCH(QStringList, entries);
        UrlLog urls(*form);
        showResult();
        js(QStringLiteral(
            "document.body.insertAdjacentHTML('beforeend', \"<span id='plain'>plain text</span>\"); true"));
        QMenu* menu = openContextMenu(selector);
        QVERIFY(menu);
        QStringList texts;
        for (QAction* action : menu->actions()) texts << action->text();
        QCOMPARE(texts, entries);
        // Only the magnet row goes on to use its entries: the copy entry is the last, the open
        // entry is found by its text.
        if (selector.contains(QLatin1String("magnet"))) {
            QGuiApplication::clipboard()->clear();
            menu->actions().last()->trigger();
            QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("magnet:?xt=urn:btih:HASHB1"));
            menu->actions()[texts.indexOf(QStringLiteral("Open Magnet Link"))]->trigger();
            QCOMPARE(urls.urls, QList<QUrl>{QUrl(QStringLiteral("magnet:?xt=urn:btih:HASHB1"))});
        }
        menu->close();
    }

    // A link with the torrent's name and trackers reaches the opener, the clipboard and the link menu
    // whole, and a client's parser (QUrlQuery) reads back the hash, the title and the trackers.
    void namedMagnetLinkIsHandedOverWhole() {
        // Characters that have a meaning in a link or in HTML, a fake dn and tr, and an e with
        // acute as the single Latin-1 byte E9. It must not hold '|', which separates the fields of
        // the dump line.
        const QByteArray title = "Gamma & Co #1 100%+= \"q\" <i>x</i> caf\xE9 &dn=a&tr=b";
        dir->write(QStringLiteral("bit.txt"), "HASHB1|" + title + "|Audio Music|http://info.test/1|x\n");
        // Written while the window is already open; the search after it has to use the new values.
        // The two trackers are separated by a space, and the second holds '&' and '#', which would
        // cut the link short if left unencoded.
        dir->write(QStringLiteral("config.ini"),
                   configFor(QStringLiteral("BIT"), QString(), QString(), dir->path(QStringLiteral("bit.txt"))) +
                       "magnet_name = 1\r\nmagnet_trackers = udp://t.example:1/a http://t.example/b?c=1&d#e\r\n");
        UrlLog urls(*form, false);
        showResult();
        // The attribute as written in the page, so that the comparisons below are with the exact
        // link text.
        const QString href =
            js(QStringLiteral("document.querySelector(\"a[href^='magnet:']\").getAttribute('href')")).toString();
        // Split at the separators first and decoded after that, so an encoded '&' in the title
        // stays in dn and the title's own "&tr=b" does not count as a third tracker.
        const QUrlQuery query{QUrl(href)};
        QCOMPARE(query.queryItemValue(QStringLiteral("xt"), QUrl::FullyDecoded), QStringLiteral("urn:btih:HASHB1"));
        QCOMPARE(query.queryItemValue(QStringLiteral("dn"), QUrl::FullyDecoded),
                 QString::fromUtf8("Gamma & Co #1 100%+= \"q\" <i>x</i> caf\u00e9 &dn=a&tr=b"));
        QCOMPARE(query.allQueryItemValues(QStringLiteral("tr"), QUrl::FullyDecoded),
                 (QStringList{"udp://t.example:1/a", "http://t.example/b?c=1&d#e"}));

        // Clicked, with no program for it: handed to the opener, then copied.
        QGuiApplication::clipboard()->clear();
        QVERIFY(clickElement(*form, QStringLiteral("a[href^='magnet:']")));
        QVERIFY(waitFor([&] { return log.boxes.size() == 2; }));
        QCOMPARE(urls.urls.size(), 1);
        // Compared in encoded form; comparing decoded text would miss a change in the escaping.
        QCOMPARE(QString::fromLatin1(urls.urls[0].toEncoded()), href);
        QCOMPARE(QGuiApplication::clipboard()->text(), href);

        QMenu* menu = openContextMenu(QStringLiteral("a[href^='magnet:']"));
        QVERIFY(menu);
        int copies = 0;
        for (QAction* action : menu->actions()) {
            // Matches "Copy Magnet Link" but neither "Copy" nor "Copy Link Address".
            if (!action->text().startsWith(QLatin1String("Copy ")) || !action->text().endsWith(QLatin1String("Link")))
                continue;
            QGuiApplication::clipboard()->clear();
            action->trigger();
            QCOMPARE(QGuiApplication::clipboard()->text(), href);
            ++copies;
        }
        // Without this the test would pass even if the loop had found no entry to try.
        QVERIFY(copies > 0);
        menu->close();
    }

    void everyCompletedLoadShowsTheWelcome() {
        search(*form, QStringLiteral("gamma"));
        QCOMPARE(waitForCompletion(*form), QStringLiteral("Finished: 1 results"));
        QVERIFY(waitFor([&] { return countElements(*form, QStringLiteral("p")) == 1; }));
        // Created after the result is shown, so that the load waited for is the one started on the
        // next line.
        QSignalSpy loads(Browser(*form)->page(), &QWebEnginePage::loadFinished);
        Browser(*form)->setUrl(QUrl(QStringLiteral("about:blank")));
        QVERIFY(loads.wait(10000));
        // The welcome is written once the load has ended, hence the poll after the signal.
        QVERIFY(
            waitFor([&] { return bodyEquals(*form, QStringLiteral("<h1>Use the search bar to find files</h1>")); }));
    }
};

TARNWICK_WINDOW_TEST_MAIN(WindowPagesTest)
#include "window_pages_test.moc"
