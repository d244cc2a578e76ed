/*
 * Passes the window's events to the run control and the source panel, and is the view through
 * which those two read and change the controls. A search leaves through startWorker, which gives
 * the worker its own settings and co-owned state, and returns through
 * SourceWorker_RunWorkerCompleted together with what the relay collected. Page changes reach the
 * browser as scripts. Texts cross as local 8-bit bytes, except result pages, which are read as
 * UTF-8. Some setters raise signals that lead straight back into the source panel, so calls can
 * nest.
 */
#include "ui/main_form.h"

#include <algorithm>
#include <exception>
#include <system_error>

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QWebEngineView>

#include "config/globals.h"
#include "dialogs/about_form.h"
#include "dialogs/help_form.h"
#include "dialogs/settings_form.h"
#include "engine/query/query.h"
#include "engine/render/display_text.h"
#include "engine/scan/file_status.h"
#include "ui/background_worker.h"
#include "ui/browser_page.h"
#include "ui/elided_label.h"
#include "ui/message_boxes.h"
#include "ui/result_choice_controls.h"
#include "ui/scan_work.h"
#include "ui/source_menu.h"
#include "ui/string_table.h"

using tarnwick::Source;

namespace {

// The length is passed along, so a zero byte inside the text does not end it early.
QString fromBytes(const std::string& bytes) {
    return QString::fromLocal8Bit(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace

bool MainForm::scanBusy() const {
    return worker_->isBusy();
}

void MainForm::showFitted() {
    const QScreen* at = screen();
    // With no screen known, the window's own size stands in, so the test below passes and the
    // window opens normally.
    const QSize free = at != nullptr ? at->availableGeometry().size() : size();
    if (size().width() <= free.width() && size().height() <= free.height()) {
        show();
        return;
    }
    // Left maximized, the window returns to a size the screen holds.
    resize(size().boundedTo(free));
    showMaximized();
}

void MainForm::showEvent(QShowEvent* event) {
    // Show events come again whenever a hidden window is shown, but the loading step must run
    // once, and before the base class handles the first one.
    if (!loaded_) {
        loaded_ = true;
        MainForm_Load();
    }
    QMainWindow::showEvent(event);
}

void MainForm::closeEvent(QCloseEvent* event) {
    QMainWindow::closeEvent(event);
    // An ignored close leaves the window open, so the closing step waits for an accepted one; the
    // flag keeps a second close from repeating it.
    if (event->isAccepted() && !closed_) {
        closed_ = true;
        MainForm_FormClosed();
    }
}

bool MainForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && watched == SearchBox) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Return and the keypad's Enter become one code, and other keys keep the toolkit's. The
        // event is not consumed, so the box still gets the key.
        textBox1_KeyDown(key == Qt::Key_Return || key == Qt::Key_Enter ? tarnwick::kEnterKey : key);
    } else if (event->type() == QEvent::KeyPress && watched == sourceSelectButton) {
        // Space opens the drop-down as a press does; Enter and Down do so too, as in a drop-down list.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Down) {
            sourceSelectButton->showMenu();
            // Consumes the key, so the button does not handle it a second time.
            return true;
        }
    } else if (event->type() == QEvent::FocusIn) {
        // Focus that comes back from a menu or with the window is not a control taking it.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) {
            if (watched == SearchBox) SearchBox_Enter();
            if (watched == SearchBtn) SearchBtn_Enter();
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// The stored choice is loaded before the controls are offered anything. The last call is made
// outright because setSourceButtonText skips it when the button already shows the same text.
void MainForm::MainForm_Load() {
    choice_.load();
    sourcePanel_.MainForm_Load();
    sourceSelectButton_TextChanged();
}

void MainForm::MainForm_FormClosed() {
    sourcePanel_.MainForm_FormClosed();
}

void MainForm::exitToolStripMenuItem_Click() {
    close();
}

void MainForm::settingsToolStripMenuItem_Click() {
    runControl_.resetCaption();
    SettingsForm dlg(this);
    dlg.exec();
    // exec returns only once the dialog is closed. Its result is not looked at, so the refresh
    // runs after a cancel too.
    sourcePanel_.settingsChanged();
    offerChoicesOfActiveSources();
}

void MainForm::helpToolStripMenuItem_Click() {
    HelpForm dlg(this);
    dlg.exec();
}

void MainForm::aboutToolStripMenuItem_Click() {
    AboutForm dlg(this);
    dlg.exec();
}

void MainForm::magnetGrabberToolStripMenuItem_Click() {
    // runJavaScript returns before its script has run. The set-up scripts that
    // Browser_DocumentCompleted sends are sent again here, after the write, because they are meant
    // for the new document.
    Browser->page()->runJavaScript(PageScript::writeDocument(resManager->text(QStringLiteral("MagGrabPage"))));
    Browser->page()->runJavaScript(PageScript::refuseScriptLinks());
    Browser->page()->runJavaScript(PageScript::showViewFocus());
    Browser->page()->runJavaScript(PageScript::styleListingNotes());
    SetDocColors();
}

void MainForm::sourceSelectButton_TextChanged() {
    sourcePanel_.sourceSelectButton_TextChanged();
    offerChoicesOfActiveSources();
}

void MainForm::offerChoicesOfActiveSources() {
    // The controls are created after InitializeComponent, so the pointer is null until then.
    if (choiceControls_ == nullptr) return;
    // The entries' marks are set before the button's text, the stored code only after it.
    std::vector<Source> active;
    // A checked entry replaces the list instead of adding to it, so at most one source comes out
    // of the loop. The all-dumps mark then overrides it, and with nothing checked the list stays
    // empty.
    for (std::size_t entry = 0; entry < sourceEntries_.size(); ++entry)
        if (sourceEntry(entry)->isChecked()) active = {tarnwick::sourceEntries()[entry].source};
    if (allDumpsEntry_->isChecked()) active = tarnwick::setDumpSources();
    choiceControls_->sourcesChanged(active);
}
void MainForm::sourceEntry_Click(std::size_t entry) {
    sourcePanel_.entryClicked(entry);
}
void MainForm::SearchBtn_Click() {
    runControl_.SearchBtn_Click();
}
void MainForm::SearchBtn_Enter() {
    runControl_.SearchBtn_Enter();
}
void MainForm::SearchBox_TextChanged() {
    const QString typed = SearchBox->text();
    // The box accepts one unit more than the limit, which is how an overlong paste is noticed
    // here.
    if (typed.size() > static_cast<qsizetype>(tarnwick::kMaxQueryLength)) {
        // Never half of a character beyond U+FFFF.
        qsizetype keep = static_cast<qsizetype>(tarnwick::kMaxQueryLength);
        // If the last unit kept is the first half of a pair, it goes too: with a limit of 10 and a
        // pair at units 9 and 10 (counted from 0), 9 units remain.
        if (typed.at(keep - 1).isHighSurrogate()) --keep;
        // setText raises textChanged, so this handler runs again inside the call and passes the
        // shortened text to the run control. The notice is therefore written last, and the return
        // avoids reporting the change twice.
        SearchBox->setText(typed.left(keep));
        setStatusText("The query was cut to its first " + std::to_string(tarnwick::kMaxQueryLength) +
                      " characters, as many as a search takes.");
        return;
    }
    runControl_.SearchBox_TextChanged();
}
void MainForm::SearchBox_Enter() {
    runControl_.SearchBox_Enter();
}
void MainForm::textBox1_KeyDown(int keyCode) {
    runControl_.textBox1_KeyDown(keyCode);
}
void MainForm::StatusTimer_Tick() {
    runControl_.StatusTimer_Tick();
}

void MainForm::SourceWorker_RunWorkerCompleted(const std::optional<std::string>& result) {
    // A run that threw arrives with an empty result; its failure travels through the relay, where
    // startWorker's catch put it.
    runControl_.workerCompleted(result, relay_->takeWarnings(), relay_->takeFailure());
}

void MainForm::checkBox1_CheckedChanged() {
    sourcePanel_.boxChanged(tarnwick::kAllBox);
}
void MainForm::categoryBox_CheckedChanged(int n) {
    sourcePanel_.boxChanged(n);
}
void MainForm::checkBox11_CheckedChanged() {
    sourcePanel_.boxChanged(tarnwick::kCaseBox);
}
void MainForm::CatBtn_Click() {
    sourcePanel_.CatBtn_Click();
}

void MainForm::Browser_DocumentCompleted() {
    Browser->page()->runJavaScript(PageScript::refuseScriptLinks());
    Browser->page()->runJavaScript(PageScript::showViewFocus());
    Browser->page()->runJavaScript(PageScript::styleListingNotes());
    SetDocColors();
    placePage(resManager->text(QStringLiteral("WelcomeHtml")));
}

void MainForm::SetDocColors() {
    Browser->page()->runJavaScript(PageScript::setDocColors());
}

void MainForm::placePage(const QString& html) {
    Browser->page()->runJavaScript(PageScript::replaceBody(html));
}

// tarnwick::RunView

std::string MainForm::queryText() {
    // The query limit counts UTF-16 units, but this gives bytes: in a UTF-8 locale one "é" is one
    // unit and two bytes.
    return SearchBox->text().toLocal8Bit().toStdString();
}
std::string MainForm::caption() {
    return SearchBtn->text().toLocal8Bit().toStdString();
}
void MainForm::setCaption(const std::string& caption) {
    SearchBtn->setText(fromBytes(caption));
}
void MainForm::setStatusText(const std::string& text) {
    StatusLabel->setFullText(fromBytes(text));
}
void MainForm::setProgress(int percent) {
    ProgressBar->setValue(percent);
}

void MainForm::showMessage(const std::string& text, const std::string& caption) {
    boxes_->showOk(fromBytes(text), fromBytes(caption));
}

bool MainForm::askYesNo(const std::string& text, const std::string& caption) {
    return boxes_->askYesNo(fromBytes(text), fromBytes(caption));
}

std::string MainForm::pageText(const std::string& name) {
    return resManager->text(fromBytes(name)).toLocal8Bit().toStdString();
}

void MainForm::replaceBody(const std::string& html) {
    // Older dumps hold 8-bit titles that are not UTF-8.
    const std::string text = tarnwick::displayText(html);
    // Decoded as UTF-8 rather than through fromBytes, which would follow the local encoding.
    placePage(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void MainForm::startStatusTimer() {
    // Starting a running timer restarts its interval: a call 200 ms into a 250 ms wait would put
    // off the tick by another 200 ms.
    if (!StatusTimer->isActive()) StatusTimer->start();
}

void MainForm::stopStatusTimer() {
    StatusTimer->stop();
}
bool MainForm::workerBusy() {
    return worker_->isBusy();
}

void MainForm::startWorker(const tarnwick::RunStart& run) {
    tarnwick::WorkSettings settings = tarnwick::snapshotGlobals();
    // The session, state and cursor are shared, not copied, so a later run finds what an earlier
    // one left in them.
    settings.session = session_;
    settings.stateOwner = state_;
    settings.choice.order = run.order;
    settings.choice.filter = run.filter;
    settings.collection = run.dumps;
    settings.cursor = collectionCursor_;
    // The all-dumps entry is no index of sourceEntries(), so it must be told apart before the
    // table is read.
    const bool all = run.entry == tarnwick::kAllDumpsEntry;
    worker_->setObjectName(QString::fromStdString(all ? std::string(tarnwick::kAllDumpsWorkerName)
                                                      : tarnwick::sourceEntries()[run.entry].workerName));
    // The task captures no pointer to the window, only values and shared owners, because the
    // window may be destroyed while it runs.
    worker_->runWorkerAsync([entry = run.entry, query = run.query, settings = std::move(settings), state = state_,
                             relay = relay_]() -> BackgroundWorker::Result {
        try {
            return tarnwick::SourceWorker_DoWork(entry, query, settings, *state, *relay);
        } catch (const std::exception& failure) {
            // The scan catches its own failures; this keeps anything else off the thread pool.
            relay->failed({tarnwick::ScanError::Kind::Failure, failure.what()});
            // A failed run must not leave a result count from before the exception.
            state->ResultCnt = 0;
            return std::nullopt;
        }
    });
}

bool MainForm::categoryTicked(int index) {
    // Indexes start at 0 and box numbers at 1: index 4 is checkBox5. Nothing checks the range, so
    // callers must stay within 0 to 10.
    return box(index + 1)->isChecked();
}

bool MainForm::fileExists(const std::string& path) {
    return tarnwick::FileExists(path);
}

std::int64_t MainForm::fileSize(const std::string& path) {
    return tarnwick::FileSize(path);
}

void MainForm::hideCategoryPanel() {
    CatPanel->hide();
}
void MainForm::clickSearchButton() {
    // Raises clicked as a user's press does, so the run takes the same path through
    // SearchBtn_Click; a disabled button ignores it.
    SearchBtn->click();
}

// tarnwick::SourcePanelView

bool MainForm::entryChecked(std::size_t entry) {
    return sourceEntry(entry)->isChecked();
}
void MainForm::setEntryChecked(std::size_t entry, bool checked) {
    // The menu handlers listen to triggered, which setChecked does not raise, so marking an entry
    // here does not count as a click on it.
    sourceEntry(entry)->setChecked(checked);
}
bool MainForm::allDumpsChecked() {
    return allDumpsEntry_->isChecked();
}
void MainForm::setAllDumpsChecked(bool checked) {
    allDumpsEntry_->setChecked(checked);
}
void MainForm::setAllDumpsEnabled(bool enabled, const std::string& tip) {
    allDumpsEntry_->setEnabled(enabled);
    allDumpsEntry_->setToolTip(fromBytes(tip));
}

void MainForm::setSourceButtonText(const std::string& text) {
    const QString newText = fromBytes(text);
    // An equal text ends here, so the source panel hears only of real changes.
    if (sourceSelectButton->text() == newText) return;
    sourceSelectButton->setText(newText);
    // The button has no signal for a changed text, so the handler is called by hand, after the new
    // text is in place.
    sourceSelectButton_TextChanged();
}

bool MainForm::boxTicked(int n) {
    return box(n)->isChecked();
}
void MainForm::setBoxTicked(int n, bool ticked) {
    // A changed mark raises toggled, which calls the source panel's boxChanged before this
    // returns; an unchanged mark raises nothing.
    box(n)->setChecked(ticked);
}
bool MainForm::boxEnabled(int n) {
    return box(n)->isEnabled();
}
void MainForm::setBoxEnabled(int n, bool enabled) {
    box(n)->setEnabled(enabled);
}

void MainForm::setBoxLabel(int n, const std::string& label) {
    box(n)->setText(fromBytes(label));
    // The boxes are placed by hand, not by a layout, so a longer label would be cut at the old
    // width.
    box(n)->adjustSize();
}

bool MainForm::panelVisible() {
    // isVisible would also be false while the window itself is hidden; this asks only about the
    // panel's own state.
    return !CatPanel->isHidden();
}
void MainForm::setPanelVisible(bool visible) {
    CatPanel->setVisible(visible);
}
void MainForm::resetSearchButton() {
    runControl_.resetCaption();
}

void MainForm::stretchSpringLabel() {
    // The label starts as 32 spaces. Emptied and set to expand, it takes the strip's spare width
    // instead of a fixed one.
    toolStripSpring->setText(QString());
    toolStripSpring->setSizePolicy(QSizePolicy::Expanding, toolStripSpring->sizePolicy().verticalPolicy());
}
