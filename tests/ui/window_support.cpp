/*
 * Drives a real main window from a test and reads back what it shows. WindowFixture::openWith
 * writes the configuration, loads it into the globals and only then builds the window, with the
 * message box hook set before the window is shown. Waiting is done by running the event loop on
 * the calling thread, because page loads, script replies and finished workers are delivered
 * through it. What the page holds is learned by running scripts in it, through evalJs, while
 * clicks go in as mouse events.
 */
#include "window_support.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "config/config_store.h"
#include "config/globals.h"
#include "ui/browser_page.h"
#include "ui/link_opener.h"
#include "ui/main_form.h"
#include "ui/message_boxes.h"

namespace windowtest {

WorkDir::WorkDir() {
    // The path is relative to the current directory, which the member inside_ has already switched
    // to the new folder.
    GLOBALS::ini_file = "./config.ini";
}

void WorkDir::write(const QString& name, const QByteArray& bytes) const {
    tarnwick::support::writeFile(path(name).toStdString(), bytes.toStdString());
}

QByteArray WorkDir::read(const QString& name) const {
    const std::string bytes = tarnwick::support::readFile(path(name).toStdString());
    // The size is passed along so that a zero byte does not cut the content short.
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

void BoxLog::attach(MainForm& form) {
    // The hook keeps a pointer to this log, so the log must stay at its address for as long as the
    // form can show boxes.
    form.messageBoxes().setHook([this](MessageBoxes::Kind kind, const QString& text, const QString& caption) {
        boxes.append({kind == MessageBoxes::Kind::YesNo, text, caption,
                      QThread::currentThread() == QCoreApplication::instance()->thread()});
        // The box is already recorded here, so the callback can inspect it; yes is read
        // afterwards, so the callback can still change the answer.
        if (whileOpen) whileOpen();
        return yes;
    });
}

QStringList BoxLog::texts() const {
    QStringList list;
    for (const Box& box : boxes) list.append(box.caption + QStringLiteral(": ") + box.text);
    return list;
}

UrlLog::UrlLog(MainForm& form, bool opens) : opener_(form.findChild<LinkOpener*>(QStringLiteral("linkOpener"))) {
    if (!opener_) qFatal("no link opener");
    opener_->setSystemOpener([this, opens](const QUrl& url, const std::function<void(bool)>& done) {
        urls.append(url);
        done(opens);
    });
}

UrlLog::~UrlLog() {
    // The opener may have gone with its window. If it is still there, the callback holding this
    // object has to be replaced before the object ends.
    if (opener_) opener_->setSystemOpener(openWithSystem);
}

bool waitFor(const std::function<bool()>& condition, int timeoutMs) {
    // A condition that already holds returns without running any events.
    if (condition()) return true;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (condition()) loop.quit();
    });
    // The loop is the timer's context, so a wait that ends early takes its pending timeout with
    // it. A condition that itself waits, as in openWindow, can stretch the total past timeoutMs.
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    poll.start();
    loop.exec();
    poll.stop();
    return condition();
}

QVariant evalJs(QWebEnginePage* page, const QString& script) {
    // Shared with the callback, which may come after a timeout.
    struct Reply {
        bool done = false;
        QVariant value;
        QEventLoop loop;
    };
    auto reply = std::make_shared<Reply>();
    page->runJavaScript(script, [reply](const QVariant& result) {
        reply->value = result;
        reply->done = true;
        reply->loop.quit();
    });
    // A reply that came during the call has already used its quit; entering the loop then would
    // sit out the full ten seconds.
    if (!reply->done) {
        QTimer::singleShot(10000, &reply->loop, &QEventLoop::quit);
        reply->loop.exec();
    }
    return reply->done ? reply->value : QVariant();
}

std::unique_ptr<MainForm> openWindow(BoxLog* log) {
    auto form = std::make_unique<MainForm>();
    if (log) log->attach(*form);
    // Connected before the window is shown and before events run below, so an early finish is
    // still counted.
    QSignalSpy loads(Browser(*form)->page(), &QWebEnginePage::loadFinished);
    form->show();
    if (!waitFor([&] { return !loads.isEmpty(); }, 20000)) return nullptr;
    const bool welcome = waitFor(
        [&] {
            return evalJs(Browser(*form)->page(), QStringLiteral("document.body ? document.body.innerHTML : ''"))
                       .toString() == QStringLiteral("<h1>Use the search bar to find files</h1>");
        },
        10000);
    return welcome ? std::move(form) : nullptr;
}

bool WindowFixture::openWith(const QByteArray& config) {
    if (!config.isEmpty()) dir->write(QStringLiteral("config.ini"), config);
    loadSettings();
    // This also resets yes and whileOpen, so a test sets them after openWith.
    log = BoxLog();
    form = openWindow(&log);
    return form != nullptr;
}

void WindowFixture::end() {
    // The text is ignored: after the default timeout the window is closed even if a scan is still
    // busy. The folder goes last because the window's settings path lies in it.
    if (form) waitForCompletion(*form);
    form.reset();
    dir.reset();
}

bool bodyEquals(MainForm& form, const QString& html) {
    // Reading innerHTML back normalises the markup, so an expected <BR> matches a body holding
    // <br>.
    const QString script = QStringLiteral(
                               "(function () { var expected = document.createElement('body');"
                               " expected.innerHTML = %1; return expected.innerHTML === document.body.innerHTML; })()")
                               .arg(PageScript::literal(html));
    return evalJs(Browser(form)->page(), script).toBool();
}

bool clickElement(MainForm& form, const QString& selector) {
    const QVariant centre = evalJs(
        Browser(form)->page(), QStringLiteral("(function () { var e = document.querySelector(%1); if (!e) return null;"
                                              " e.scrollIntoView(); var r = e.getBoundingClientRect();"
                                              " return [r.left + r.width / 2, r.top + r.height / 2]; })()")
                                   .arg(PageScript::literal(selector)));
    const QVariantList xy = centre.toList();
    QWidget* target = Browser(form)->focusProxy();
    // A selector without a match yields null, hence an empty list. True means the click was sent,
    // not that the page reacted.
    if (xy.size() != 2 || !target) return false;
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(qRound(xy[0].toDouble()), qRound(xy[1].toDouble())));
    return true;
}

int countElements(MainForm& form, const QString& selector) {
    // A script without a reply also counts as 0.
    return evalJs(Browser(form)->page(),
                  QStringLiteral("document.querySelectorAll(%1).length").arg(PageScript::literal(selector)))
        .toInt();
}

int rendererCount() {
    QMap<qint64, qint64> parents;
    QList<qint64> renderers;
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number) continue;
        QFile stat(proc.filePath(entry + QStringLiteral("/stat")));
        // A process can end between the listing and this open.
        if (!stat.open(QIODevice::ReadOnly)) continue;
        // "pid (name) state ppid ...": the name may hold spaces, so count from its closing bracket.
        const QByteArray line = stat.readAll();
        // For "42 (a b) S 7 1" the rest after the bracket and space is "S 7 1", so field 1 is the
        // parent, 7.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1) parents.insert(pid, fields[1].toLongLong());
        QFile cmdline(proc.filePath(entry + QStringLiteral("/cmdline")));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains("QtWebEngineProcess"))
            renderers.append(pid);
    }
    const qint64 self = QCoreApplication::applicationPid();
    int count = 0;
    // Renderers are forked by the engine's zygote, a child of ours, and keep its command line: an
    // engine process whose parent is not this process is one.
    for (qint64 pid : renderers) {
        if (parents.value(pid) == self) continue;
        // With this process 100, its child 120 and a renderer 130, 120 is skipped above and 130
        // climbs through 120 to 100 and counts. An unknown parent reads as 0 and ends the climb;
        // the depth limit ends it should the parents, read one by one, form a loop.
        for (int depth = 0; depth < 16 && pid > 1; ++depth) {
            pid = parents.value(pid, 0);
            if (pid == self) {
                ++count;
                break;
            }
        }
    }
    return count;
}

void search(MainForm& form, const QString& query) {
    SearchBox(form)->setText(query);
    SearchBtn(form)->click();
}

QString waitForCompletion(MainForm& form, int timeoutMs) {
    // A form that is not busy passes at once, so the search must have been started before this
    // call.
    if (!waitFor([&] { return !form.scanBusy(); }, timeoutMs)) return QStringLiteral("(still running)");
    return StatusLabel(form)->text();
}

QByteArray katLine(const QByteArray& hash, const QByteArray& title, const QByteArray& category, const QByteArray& size,
                   const QByteArray& files, const QByteArray& seeds, const QByteArray& peers, const QByteArray& date,
                   const QByteArray& verified) {
    // Values are not escaped: a '|' inside one would shift the slots after it.
    return hash + '|' + title + '|' + category + "|x|x|" + size + "|x|" + files + '|' + seeds + '|' + peers + '|' +
           date + '|' + verified + "|\n";
}

QByteArray evenKatDump(int hitEvery) {
    const auto padded = [](QByteArray line) {
        // The padding goes before the newline. The hit line has 56 bytes and gets 44, the filler
        // has 54 and gets 46.
        line.insert(line.size() - 1, QByteArray(100 - line.size(), 'p'));  // the unused last field
        return line;
    };
    const QByteArray hit = padded(katLine("00000001", "zeta hit", "Movies", "1024", "1", "1", "1", "1451606400", "1"));
    const QByteArray filler = padded(katLine("00000002", "filler", "Movies", "1024", "1", "1", "1", "1451606400", "1"));
    QByteArray dump;
    dump.reserve(45'000'000);
    for (int i = 0; i < 450'000; ++i) dump += i % hitEvery == 0 ? hit : filler;
    return dump;
}

QByteArray configFor(const QString& source, const QString& kat, const QString& tpb, const QString& bit) {
    // All five values are filled in by one arg call, so a "%3" inside a path is not taken for a
    // marker.
    return QStringLiteral(
               "[Search]\r\nsearch_source = %1\r\nkat_source = %2\r\ntpb_source = %3\r\nbit_source = %4\r\n"
               "torrent_cache = %5\r\n")
        .arg(source, kat, tpb, bit, kCacheBase)
        .toLocal8Bit();
}

}  // namespace windowtest
