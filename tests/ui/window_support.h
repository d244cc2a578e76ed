#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QByteArray>
#include <QDir>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QWebEngineView>

#include "engine/records/source_format.h"
#include "tests/support/temp_dir.h"

class LinkOpener;
class MainForm;
class QWebEnginePage;

namespace windowtest {

// The window's control with object name `name`; a missing one fails the test where it is used.
template <class T>
T* control(const QObject& form, const char* name) {
    T* found = form.findChild<T*>(QString::fromLatin1(name));
    if (!found) qFatal("no control %s", name);
    return found;
}

// The controls the tests reach, under the names the window gives them.
#define TARNWICK_CONTROL(Type, Name)         \
    inline Type* Name(const QObject& form) { \
        return control<Type>(form, #Name);   \
    }
TARNWICK_CONTROL(QPushButton, SearchBtn)
TARNWICK_CONTROL(QLineEdit, SearchBox)
TARNWICK_CONTROL(QWebEngineView, Browser)
TARNWICK_CONTROL(QLabel, StatusLabel)
TARNWICK_CONTROL(QLabel, toolStripSpring)
TARNWICK_CONTROL(QProgressBar, ProgressBar)
TARNWICK_CONTROL(QTimer, StatusTimer)
TARNWICK_CONTROL(QStatusBar, statusStrip1)
TARNWICK_CONTROL(QMenuBar, menuStrip1)
TARNWICK_CONTROL(QToolButton, sourceSelectButton)
TARNWICK_CONTROL(QFrame, CatPanel)
TARNWICK_CONTROL(QPushButton, CatBtn)
TARNWICK_CONTROL(QCheckBox, checkBox1)
TARNWICK_CONTROL(QCheckBox, checkBox3)
TARNWICK_CONTROL(QCheckBox, checkBox4)
TARNWICK_CONTROL(QCheckBox, checkBox6)
TARNWICK_CONTROL(QCheckBox, checkBox11)
TARNWICK_CONTROL(QAction, exitToolStripMenuItem)
TARNWICK_CONTROL(QAction, settingsToolStripMenuItem)
TARNWICK_CONTROL(QAction, magnetGrabberToolStripMenuItem)
TARNWICK_CONTROL(QAction, helpToolStripMenuItem)
TARNWICK_CONTROL(QAction, aboutToolStripMenuItem)
TARNWICK_CONTROL(QAction, bitsnoopToolStripMenuItem)
TARNWICK_CONTROL(QAction, thePirateBayToolStripMenuItem)
TARNWICK_CONTROL(QAction, kickAssTorrentsToolStripMenuItem)
#undef TARNWICK_CONTROL

// Category box `n` (1 to 11: "All", the nine categories, "Case Sensitive").
inline QCheckBox* categoryBox(const QObject& form, int n) {
    return control<QCheckBox>(form, QStringLiteral("checkBox%1").arg(n).toLatin1().constData());
}
// The source menu's entry for `source`.
inline QAction* sourceEntry(const QObject& form, tarnwick::Source source) {
    return control<QAction>(form, std::string(tarnwick::sourceFormat(source).menuEntryName).c_str());
}

// A fresh folder that is the current directory (and so holds ./config.ini) while it lives.
class WorkDir {
public:
    WorkDir();
    QString path(const QString& name) const { return QString::fromStdString(dir_.file(name.toStdString())); }
    void write(const QString& name, const QByteArray& bytes) const;
    QByteArray read(const QString& name) const;

private:
    tarnwick::support::TempDir dir_{"tarnwick-window"};
    tarnwick::support::CurrentDir inside_{dir_.path()};
};

// Records the message boxes of a window and answers the confirmation with `yes`.
struct BoxLog {
    struct Box {
        bool question;
        QString text;
        QString caption;
        bool onUiThread;
    };
    QList<Box> boxes;
    bool yes = true;
    // Runs while a box is "open", on the thread that shows it.
    std::function<void()> whileOpen;

    void attach(MainForm& form);
    QStringList texts() const;
};

// Stands in for the system's link opener of `form` while it lives: records every link handed to it
// and reports it opened, or, with `opens` false, reports that nothing could open it.
class UrlLog {
public:
    explicit UrlLog(MainForm& form, bool opens = true);
    ~UrlLog();
    QList<QUrl> urls;

private:
    QPointer<LinkOpener> opener_;
};

// Runs the event loop until `condition` holds (checked every few milliseconds) or `timeoutMs`
// has passed; returns the condition's last value.
bool waitFor(const std::function<bool()>& condition, int timeoutMs = 10000);
// Runs `script` in the page and waits for its value; invalid after 10 s without one.
QVariant evalJs(QWebEnginePage* page, const QString& script);
// Creates the window (its load reads GLOBALS), attaches `log` when given, shows it and waits
// until its view shows the welcome heading of its first completed load; null when that fails.
std::unique_ptr<MainForm> openWindow(BoxLog* log = nullptr);
// True when the view's body holds exactly `html`, compared after the view has parsed both.
bool bodyEquals(MainForm& form, const QString& html);
// Clicks, as the user would, the centre of the first element that `selector` finds.
bool clickElement(MainForm& form, const QString& selector);
// Number of elements `selector` finds in the view's document.
int countElements(MainForm& form, const QString& selector);

// Renderer processes of the web view started for this process; 0 where that cannot be read.
int rendererCount();

// Sets the query text and presses the search button; the confirmation is answered by `BoxLog`.
void search(MainForm& form, const QString& query);
// Waits until no worker is busy and returns the status text.
QString waitForCompletion(MainForm& form, int timeoutMs = 20000);

// One KickassTorrents dump line: its twelve slots and the closing separator.
QByteArray katLine(const QByteArray& hash, const QByteArray& title, const QByteArray& category, const QByteArray& size,
                   const QByteArray& files, const QByteArray& seeds, const QByteArray& peers, const QByteArray& date,
                   const QByteArray& verified);

// What each window test holds: a fresh folder from `begin`, the window `openWith` makes over its
// ./config.ini, and the message boxes of that window.
struct WindowFixture {
    std::unique_ptr<WorkDir> dir;
    std::unique_ptr<MainForm> form;
    BoxLog log;

    void begin() { dir = std::make_unique<WorkDir>(); }
    // Writes `config`, unless it is empty, as ./config.ini, loads the settings and opens the window
    // with a fresh log; false when it does not open.
    bool openWith(const QByteArray& config = {});
    // Waits out a running search, then closes the window and removes the folder.
    void end();
};

// 450,000 KickassTorrents lines of 100 bytes each, every `hitEvery`th one a hit for 'zeta'.
QByteArray evenKatDump(int hitEvery);

// A ./config.ini naming the dumps and a torrent-cache address of its own.
QByteArray configFor(const QString& source, const QString& kat, const QString& tpb, const QString& bit);
inline const QString kCacheBase = QStringLiteral("https://cache.test");

}  // namespace windowtest
