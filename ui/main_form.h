#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QList>
#include <QMainWindow>

#include "dialogs/design_scale.h"
#include "engine/scan/scan_session.h"
#include "engine/scan/search_state.h"
#include "ui/result_choice.h"
#include "ui/run_control.h"
#include "ui/run_view.h"
#include "ui/scan_work.h"
#include "ui/source_panel.h"
#include "ui/source_panel_view.h"

class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTimer;
class QToolButton;
class QWebEngineView;

class AnchorLayout;
class ElidedLabel;
class BackgroundWorker;
class LinkOpener;
class ResultChoiceControls;
class MessageBoxes;
class ScanMessageRelay;
class StringTable;

// The main window: a thin adapter that lays out the controls, wires their events and lends them
// to the toolkit-free run control and source panel. The scan's state is co-owned with the running
// worker, so the window may be destroyed while a scan still runs.
class MainForm : public QMainWindow, private tarnwick::RunView, private tarnwick::SourcePanelView {
    Q_OBJECT
public:
    explicit MainForm(QWidget* parent = nullptr);
    ~MainForm() override;

    // True while the worker runs a scan.
    bool scanBusy() const;
    // True while a paused run keeps its reader and decoders for MORE or RESUME.
    bool scanKept() const { return session_->waiting(); }
    // Puts `text` (a warning from the start-up) in the status line until a search replaces it.
    void showStatus(const std::string& text) { setStatusText(text); }
    // Shows the window at its design size, or maximized where that size does not fit the screen's
    // free area (a large scale on a small screen), so the status strip never opens below its edge.
    void showFitted();
    // The boxes the run control and the scan show; tests answer them through its hook.
    MessageBoxes& messageBoxes() { return *boxes_; }
    const tarnwick::SearchState& searchState() const { return *state_; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Tab and Shift+Tab walk the tab stops and wrap around.
    bool focusNextPrevChild(bool next) override;

private:
    // Category box `n` (1 to 11).
    QCheckBox* box(int n) const { return boxes11_[n - 1]; }
    // Source menu entry `entry` (an index of sourceEntries()).
    QAction* sourceEntry(std::size_t entry) const { return sourceEntries_[entry]; }

    // Controls, named as the window designer names them; tests find them by these object names.
    QMenuBar* menuStrip1 = nullptr;
    QMenu* fileToolStripMenuBtn = nullptr;
    QMenu* editToolStripMenuBtn = nullptr;
    QMenu* toolsToolStripMenuBtn = nullptr;
    QMenu* helpToolStripMenuBtn = nullptr;
    QAction* exitToolStripMenuItem = nullptr;
    QAction* settingsToolStripMenuItem = nullptr;
    QAction* magnetGrabberToolStripMenuItem = nullptr;
    QAction* helpToolStripMenuItem = nullptr;
    QAction* aboutToolStripMenuItem = nullptr;
    QStatusBar* statusStrip1 = nullptr;
    QProgressBar* ProgressBar = nullptr;
    ElidedLabel* StatusLabel = nullptr;
    QLabel* toolStripSpring = nullptr;
    QToolButton* sourceSelectButton = nullptr;
    // bitsnoopToolStripMenuItem, thePirateBayToolStripMenuItem, kickAssTorrentsToolStripMenuItem:
    // the source menu's entries in menu order.
    std::vector<QAction*> sourceEntries_;
    // allDumpsToolStripMenuItem: the entry after them, every dump set searched as one.
    QAction* allDumpsEntry_ = nullptr;
    QPushButton* SearchBtn = nullptr;
    QLineEdit* SearchBox = nullptr;
    QWebEngineView* Browser = nullptr;
    QFrame* CatPanel = nullptr;
    QCheckBox* checkBox1 = nullptr;
    QCheckBox* checkBox2 = nullptr;
    QCheckBox* checkBox3 = nullptr;
    QCheckBox* checkBox4 = nullptr;
    QCheckBox* checkBox5 = nullptr;
    QCheckBox* checkBox6 = nullptr;
    QCheckBox* checkBox7 = nullptr;
    QCheckBox* checkBox8 = nullptr;
    QCheckBox* checkBox9 = nullptr;
    QCheckBox* checkBox10 = nullptr;
    QCheckBox* checkBox11 = nullptr;
    QFrame* catLine = nullptr;
    QPushButton* CatBtn = nullptr;
    // Owner of the non-visual components; released first on disposal.
    QObject* components = nullptr;
    QTimer* StatusTimer = nullptr;
    // Runs every search; named after the entry it runs (KATWorker, TPBWorker, BITWorker).
    BackgroundWorker* worker_ = nullptr;
    LinkOpener* linkOpener_ = nullptr;

    // The builder, one area at a time, top to bottom.
    void InitializeComponent();
    void createMenus(const tarnwick::DesignScale& scale);
    void createStatusStrip(const tarnwick::DesignScale& scale);
    void createSearchBar(AnchorLayout* layout, const tarnwick::DesignScale& scale);
    void createView(AnchorLayout* layout, const tarnwick::DesignScale& scale);
    void createComponents();
    void createSourcePanel(AnchorLayout* layout, const tarnwick::DesignScale& scale);
    void attachHandlers();
    // The controls that Tab visits now, in tab index order.
    QList<QWidget*> tabStops() const;

    // Handlers.
    void MainForm_Load();
    void MainForm_FormClosed();
    void exitToolStripMenuItem_Click();
    void settingsToolStripMenuItem_Click();
    void magnetGrabberToolStripMenuItem_Click();
    void helpToolStripMenuItem_Click();
    void aboutToolStripMenuItem_Click();
    void sourceSelectButton_TextChanged();
    // The order and filter controls offer what the chosen source, or every dump set, has.
    void offerChoicesOfActiveSources();
    // A click on any source entry.
    void sourceEntry_Click(std::size_t entry);
    void SearchBtn_Click();
    void SearchBtn_Enter();
    void SearchBox_TextChanged();
    void SearchBox_Enter();
    void textBox1_KeyDown(int keyCode);
    void Browser_DocumentCompleted();
    void StatusTimer_Tick();
    void SourceWorker_RunWorkerCompleted(const std::optional<std::string>& result);
    void checkBox1_CheckedChanged();
    // checkBox2 to checkBox10: one rule, nine instances.
    void categoryBox_CheckedChanged(int n);
    void checkBox11_CheckedChanged();
    void CatBtn_Click();

    // The result view.
    void SetDocColors();
    void placePage(const QString& html);

    // tarnwick::RunView
    std::string queryText() override;
    std::string caption() override;
    void setCaption(const std::string& caption) override;
    void setStatusText(const std::string& text) override;
    void setProgress(int percent) override;
    void showMessage(const std::string& text, const std::string& caption) override;
    bool askYesNo(const std::string& text, const std::string& caption) override;
    std::string pageText(const std::string& name) override;
    void replaceBody(const std::string& html) override;
    void startStatusTimer() override;
    void stopStatusTimer() override;
    bool workerBusy() override;
    void startWorker(const tarnwick::RunStart& run) override;
    bool categoryTicked(int index) override;
    bool fileExists(const std::string& path) override;
    std::int64_t fileSize(const std::string& path) override;
    void hideCategoryPanel() override;
    void clickSearchButton() override;

    // tarnwick::RunView and tarnwick::SourcePanelView
    bool entryChecked(std::size_t entry) override;
    bool allDumpsChecked() override;

    // tarnwick::SourcePanelView
    void setEntryChecked(std::size_t entry, bool checked) override;
    void setAllDumpsChecked(bool checked) override;
    void setAllDumpsEnabled(bool enabled, const std::string& tip) override;
    void setSourceButtonText(const std::string& text) override;
    bool boxTicked(int n) override;
    void setBoxTicked(int n, bool ticked) override;
    bool boxEnabled(int n) override;
    void setBoxEnabled(int n, bool enabled) override;
    void setBoxLabel(int n, const std::string& label) override;
    bool panelVisible() override;
    void setPanelVisible(bool visible) override;
    void resetSearchButton() override;
    void stretchSpringLabel() override;

    std::array<QCheckBox*, 11> boxes11_{};
    // The search state fields (MagFileSize, MagFilePos, LastMFP, LastMCI, ResultCnt, resumeSearch,
    // autoStopped), shared with the running scan.
    std::shared_ptr<tarnwick::SearchState> state_;
    // Keeps a paused run for RESUME and MORE; co-owned by a running worker.
    std::shared_ptr<tarnwick::ScanSession> session_ = std::make_shared<tarnwick::ScanSession>();
    // The cursor between the pages of a search over every dump; co-owned by a running worker.
    std::shared_ptr<tarnwick::CollectionCursor> collectionCursor_ = std::make_shared<tarnwick::CollectionCursor>();
    std::shared_ptr<MessageBoxes> boxes_;
    std::shared_ptr<ScanMessageRelay> relay_;
    std::unique_ptr<StringTable> resManager;
    // The order and filters chosen, and their controls.
    tarnwick::ResultChoice choice_;
    ResultChoiceControls* choiceControls_ = nullptr;
    tarnwick::RunControl runControl_;
    tarnwick::SourcePanel sourcePanel_;
    bool loaded_ = false;
    bool closed_ = false;
};
