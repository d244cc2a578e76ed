/*
 * Passes a link to a replaceable opener function and deals with failure afterwards, by copying the
 * link and then showing a message box. The default opener runs xdg-open as a separate process and
 * turns its exit into one yes-or-no answer. That answer may come at once or much later, so the
 * code guards against the LinkOpener being gone by then.
 */
#include "ui/link_opener.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include "ui/message_boxes.h"

LinkOpener::LinkOpener(std::shared_ptr<MessageBoxes> boxes, QObject* parent)
    : QObject(parent), boxes_(std::move(boxes)), opener_(openWithSystem) {
    setObjectName(QStringLiteral("linkOpener"));
}

void LinkOpener::open(const QUrl& url) {
    // The answer can arrive after this object is destroyed; the guarded pointer then reads null
    // and the callback does nothing. The url is captured by value for the same reason.
    QPointer<LinkOpener> self(this);
    opener_(url, [self, url](bool opened) {
        if (opened || !self) return;
        // Never inside the view's navigation callback that may have asked for the link.
        QTimer::singleShot(0, self, [self, url] { self->failed(url); });
    });
}

void LinkOpener::copy(const QUrl& url) {
    // An encoded URL is plain ASCII, so the Latin-1 conversion loses nothing.
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(QString::fromLatin1(url.toEncoded()));
}

void LinkOpener::failed(const QUrl& url) {
    copy(url);
    // URL schemes ignore case, so the comparison does too. The link is already on the clipboard
    // when the box opens, as its text says.
    const bool magnet = url.scheme().compare(QLatin1String("magnet"), Qt::CaseInsensitive) == 0;
    boxes_->showOk(QString::fromUtf8(magnet ? kNoMagnetProgram : kNoWebProgram), QStringLiteral("ERROR"));
}

void openWithSystem(const QUrl& url, std::function<void(bool opened)> done) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (program.isEmpty()) {
        // On this path the answer comes before the function returns, so callers must cope with an
        // immediate call of done.
        done(QDesktopServices::openUrl(url));
        return;
    }
    // No parent: the program may outlive the window, and nothing may end it with the window.
    auto* process = new QProcess();
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    // With an empty input the program cannot wait for text from the terminal this application was
    // started in.
    process->setStandardInputFile(QProcess::nullDevice());
    // Both connections below hold a copy of this function, so the flag is shared through a
    // pointer: whichever signal comes first reports, and the other is ignored. The process is
    // released with deleteLater because this runs inside one of its own signals.
    auto finish = [process, done, reported = std::make_shared<bool>(false)](bool opened) {
        if (*reported) return;
        *reported = true;
        done(opened);
        process->deleteLater();
    };
    // A program that fails to start emits no finished signal, so that case is reported here. Other
    // errors, such as a crash, are left to the finished handler, where the exit status is not
    // NormalExit and the answer is false.
    QObject::connect(process, &QProcess::errorOccurred, process, [finish](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) finish(false);
    });
    QObject::connect(process, &QProcess::finished, process, [finish](int code, QProcess::ExitStatus status) {
        finish(status == QProcess::NormalExit && code == 0);
    });
    // One argument, no shell: the link cannot become part of a command.
    process->start(program, {QString::fromLatin1(url.toEncoded())});
}
