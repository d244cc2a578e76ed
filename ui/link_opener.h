#pragma once

#include <functional>
#include <memory>

#include <QObject>
#include <QString>
#include <QUrl>

class MessageBoxes;

// What the "ERROR" box says when no program took a followed link.
inline constexpr const char* kNoMagnetProgram =
    "No program is set up to open magnet links. The link was copied to the clipboard.";
inline constexpr const char* kNoWebProgram =
    "No program is set up to open web links. The link was copied to the clipboard.";

// Hands the links the result view lets go of to the programs the system has for them, so that a
// link always goes somewhere: when the system reports that it could not open one, the link is put
// on the clipboard and an "ERROR" box says so. User-interface thread only.
class LinkOpener : public QObject {
    Q_OBJECT
public:
    // Opens `url` in another program and calls `done` on the user-interface thread, once, with
    // whether that worked (it may never be called while the program still runs).
    using SystemOpener = std::function<void(const QUrl& url, std::function<void(bool opened)> done)>;

    LinkOpener(std::shared_ptr<MessageBoxes> boxes, QObject* parent);

    void open(const QUrl& url);
    // Puts `url`, fully encoded, on the clipboard.
    static void copy(const QUrl& url);
    // Replaces the system's opener, e.g. with one that records or fails.
    void setSystemOpener(SystemOpener opener) { opener_ = std::move(opener); }

private:
    void failed(const QUrl& url);

    std::shared_ptr<MessageBoxes> boxes_;
    SystemOpener opener_;
};

// The desktop's own opener, xdg-open, judged by its exit status (it reports "no method available"
// and fails when nothing handles the scheme). Without xdg-open, whatever the toolkit finds.
void openWithSystem(const QUrl& url, std::function<void(bool opened)> done);
