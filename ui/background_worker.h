#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <QFutureWatcher>
#include <QObject>

#include "engine/scan/scan.h"
#include "ui/scan_work.h"

class MessageBoxes;

// One background worker: runs a work function on the thread pool and delivers its result on the
// user-interface thread. Whatever the work touches must be owned by the work itself: the worker
// may be destroyed while its work still runs, and the work is then abandoned.
class BackgroundWorker : public QObject {
    Q_OBJECT
public:
    using Result = std::optional<std::string>;
    using Work = std::function<Result()>;
    using Completed = std::function<void(const Result&)>;

    explicit BackgroundWorker(QObject* parent = nullptr);

    // True from `runWorkerAsync` until the completion handler has been called.
    bool isBusy() const { return busy_; }
    // Starts `work` on another thread and returns at once. Not called while busy.
    void runWorkerAsync(Work work);
    // Called on the user-interface thread, once per start, after the work has ended.
    void setCompletedHandler(Completed completed) { completed_ = std::move(completed); }

private:
    void onFinished();

    QFutureWatcher<Result> watcher_;
    Completed completed_;
    bool busy_ = false;
};

// Shows the scan's messages as modal "ERROR" boxes on the user-interface thread while the scan's
// thread waits for them to be closed; keeps its warnings for the status line.
class ScanMessageRelay : public tarnwick::ScanMessages {
public:
    explicit ScanMessageRelay(std::shared_ptr<MessageBoxes> boxes) : boxes_(std::move(boxes)) {}
    void showError(const std::string& text) override;
    void failed(const tarnwick::ScanError& error) override;
    void showWarning(const std::string& text) override;
    // The warnings of the run that ended, joined by spaces, and forgets them.
    std::string takeWarnings();
    // The error the run that ended ended in, and forgets it.
    std::optional<tarnwick::ScanError> takeFailure();

private:
    std::shared_ptr<MessageBoxes> boxes_;
    std::mutex mutex_;
    std::string warnings_;
    std::optional<tarnwick::ScanError> failure_;
};
