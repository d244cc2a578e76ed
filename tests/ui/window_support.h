#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QByteArray>
#include <QDir>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>
#include <QVariant>

class MainForm;
class QWebEnginePage;

namespace windowtest {

// A fresh folder that is the current directory (and so holds ./config.ini) while it lives.
class WorkDir {
public:
    WorkDir();
    ~WorkDir();
    QString path(const QString& name) const { return dir_.filePath(name); }
    void write(const QString& name, const QByteArray& bytes) const;
    QByteArray read(const QString& name) const;

private:
    QTemporaryDir dir_;
    QString previous_;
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

// Collects what the result view hands to the system instead of opening a real handler.
class UrlLog : public QObject {
    Q_OBJECT
public:
    UrlLog();
    ~UrlLog() override;
    QList<QUrl> urls;

public Q_SLOTS:
    void open(const QUrl& url) { urls.append(url); }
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

// Sets the query text and presses the search button; the confirmation is answered by `BoxLog`.
void search(MainForm& form, const QString& query);
// Waits until no worker is busy and returns the status text.
QString waitForCompletion(MainForm& form, int timeoutMs = 20000);

// One KickassTorrents dump line: its twelve slots and the closing separator.
QByteArray katLine(const QByteArray& hash, const QByteArray& title, const QByteArray& category, const QByteArray& size,
                   const QByteArray& files, const QByteArray& seeds, const QByteArray& peers, const QByteArray& date,
                   const QByteArray& verified);

// A ./config.ini naming the dumps and a torrent-cache address of its own.
QByteArray configFor(const QString& source, const QString& kat, const QString& tpb, const QString& bit);
inline const QString kCacheBase = QStringLiteral("https://cache.test");

}  // namespace windowtest
