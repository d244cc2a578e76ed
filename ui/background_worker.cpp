/*
 * Runs work on the thread pool and brings its outcome back to the user-interface thread. The
 * future watcher reports the end through the event loop of its own thread, so busy_ and the
 * handler need no lock. The relay's warnings and failure cross threads and are guarded by its
 * mutex; taking them empties them for the next run.
 */
#include "ui/background_worker.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QString>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

#include "ui/message_boxes.h"

BackgroundWorker::BackgroundWorker(QObject* parent) : QObject(parent) {
    connect(&watcher_, &QFutureWatcherBase::finished, this, &BackgroundWorker::onFinished);
}

void BackgroundWorker::runWorkerAsync(Work work) {
    busy_ = true;
    watcher_.setFuture(QtConcurrent::run(std::move(work)));
}

void BackgroundWorker::onFinished() {
    Result result = watcher_.future().result();
    busy_ = false;
    // busy_ is already false here, so the handler may start the next run.
    if (completed_) completed_(result);
}

void ScanMessageRelay::showError(const std::string& text) {
    auto show = [boxes = boxes_, message = QString::fromLocal8Bit(text)] {
        boxes->showOk(message, QStringLiteral("ERROR"));
    };
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    // A blocking queued call to the current thread would deadlock, so the box is shown directly.
    if (QThread::currentThread() == app->thread())
        show();
    else
        QMetaObject::invokeMethod(app, show, Qt::BlockingQueuedConnection);
}

void ScanMessageRelay::failed(const tarnwick::ScanError& error) {
    {
        // The lock ends before the box opens; otherwise the user-interface thread could block on
        // it while this thread waits for that box.
        std::lock_guard<std::mutex> lock(mutex_);
        failure_ = error;
    }
    showError(error.text);
}

std::optional<tarnwick::ScanError> ScanMessageRelay::takeFailure() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(failure_, std::nullopt);
}

void ScanMessageRelay::showWarning(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!warnings_.empty()) warnings_ += ' ';
    warnings_ += text;
}

std::string ScanMessageRelay::takeWarnings() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(warnings_, {});
}
