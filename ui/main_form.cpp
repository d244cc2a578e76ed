#include "ui/main_form.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QWebEngineView>

#include "engine/query/query.h"
#include "ui/anchor_layout.h"
#include "ui/background_worker.h"
#include "ui/browser_page.h"
#include "ui/design_metrics.h"
#include "ui/elided_label.h"
#include "ui/link_opener.h"
#include "ui/message_boxes.h"
#include "ui/result_choice_controls.h"
#include "ui/source_menu.h"
#include "ui/string_table.h"
#include "ui/view_menu.h"

// Outside any namespace, as the resource system requires.
static void initWindowResources() {
    // Registers the compiled-in resources by hand, which Qt needs when they are linked from a
    // static library. It must run before anything is loaded from a ":/" path.
    Q_INIT_RESOURCE(window);
}

using tarnwick::DesignScale;
using tarnwick::Source;

namespace {

// The style sheet of the flat buttons repeats the first of these colours as #2F4F4F, so a change
// has to be made in both places.
const QColor kDarkSlateGray(0x2F, 0x4F, 0x4F);
const QColor kSlateGray(0x70, 0x80, 0x90);
const QColor kLightGray(0xD3, 0xD3, 0xD3);

// Height of the menu bar at the design font: the controls below it are placed relative to it.
constexpr int kMenuHeight = 24;
constexpr int kStatusHeight = 22;
// The client size includes both bars: 531 high less 24 for the menu and 22 for the status bar
// leaves 485 for the central area.
constexpr int kClientWidth = 763;
constexpr int kClientHeight = 531;

// Flat push button with a grey border and dark slate grey text.
void styleFlatButton(QPushButton* button) {
    button->setFont(lucidaConsole(9.75));
    // Enter on the focused button clicks it, as Space does.
    button->setAutoDefault(true);
    // The text colour is set in the palette as well as in the style sheet, so code that reads the
    // palette sees the same colour.
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, kDarkSlateGray);
    button->setPalette(palette);
    // The pressed rule has to follow the hover rule: a button being pressed is normally hovered
    // too, and of two equally specific rules the later one wins.
    button->setStyleSheet(QStringLiteral(
        "QPushButton { border: 1px solid #808080; color: #2F4F4F; background-color: palette(button); padding: 0px; }"
        "QPushButton:hover { background-color: #E5E5E5; }"
        "QPushButton:pressed { background-color: #CCCCCC; }"));
}

// A design rectangle of the client area, whose coordinates start below the menu bar.
QRect clientRect(const DesignScale& scale, int x, int y, int w, int h) {
    // Only y is shifted, as the menu bar takes no width. A control designed at y 25 lands at 25 -
    // 24 = 1 inside the client widget.
    return scale.span(x, y - kMenuHeight, w, h);
}

}  // namespace

// Members are initialised in the order the class declares them, not the order written here. state_
// and boxes_ must stay declared before relay_ and runControl_, which are built from them.
MainForm::MainForm(QWidget* parent)
    : QMainWindow(parent),
      state_(std::make_shared<tarnwick::SearchState>()),
      boxes_(std::make_shared<MessageBoxes>(this)),
      relay_(std::make_shared<ScanMessageRelay>(boxes_)),
      runControl_(*this, *state_),
      sourcePanel_(*this) {
    initWindowResources();
    InitializeComponent();
    // runControl_ is given the address of a member declared before it, so the choice is destroyed
    // after its user.
    runControl_.setResultChoice(&choice_);
    // Needs the status strip and the source button, so it can only come after InitializeComponent.
    // The callbacks capture this window, which is also passed in as the first argument.
    choiceControls_ = new ResultChoiceControls(
        this, statusStrip1, sourceSelectButton, choice_,
        [this](const std::string& problem) { showMessage(problem, "ERROR"); }, [this] { runControl_.resetCaption(); });
    resManager = std::make_unique<StringTable>();
    attachHandlers();
    // Loaded after attachHandlers so that the finished load of the blank page reaches
    // Browser_DocumentCompleted.
    Browser->setUrl(QUrl(QStringLiteral("about:blank")));
}

// The components are children of the window and would be deleted anyway, but only by the base
// class, after members such as runControl_ are gone. Deleting them here means no tick or
// completion can reach a destroyed member. Children are deleted in the order they were added, so
// StatusTimer precedes the workers.
MainForm::~MainForm() {
    // The timer goes first; a worker still running keeps only what it co-owns.
    delete components;
    components = nullptr;
}

void MainForm::InitializeComponent() {
    const DesignScale scale(QApplication::font());
    // Painting is held back until the last line, so half-placed controls are not drawn.
    setUpdatesEnabled(false);
    createMenus(scale);
    createStatusStrip(scale);

    // The area between the menu bar and the status bar; design coordinates are shifted up by the
    // menu bar's height.
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    auto* layout = new AnchorLayout(client, scale.size(kClientWidth, kClientHeight - kMenuHeight - kStatusHeight));
    createSearchBar(layout, scale);
    createView(layout, scale);
    createComponents();
    // The panel covers design rows 46 to 199 and the view starts at row 47, so the two overlap.
    // The loop below raises the widgets from back to front, and the one raised last ends on top.
    createSourcePanel(layout, scale);

    // Front to back: CatBtn, CatPanel, SearchBtn, SearchBox, Browser.
    for (QWidget* widget :
         {static_cast<QWidget*>(Browser), static_cast<QWidget*>(SearchBox), static_cast<QWidget*>(SearchBtn),
          static_cast<QWidget*>(CatPanel), static_cast<QWidget*>(CatBtn)})
        widget->raise();

    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Tarnwick"));
    setWindowIcon(QIcon(QStringLiteral(":/Tarnwick.Icons/icon.ico")));
    setCentralWidget(client);
    // The window may be shrunk at will: the bars must not impose their minimum widths on it.
    QWidget::layout()->setSizeConstraint(QLayout::SetNoConstraint);
    // This is the full design height, bars included, as the main window lays out its menu bar and
    // status bar inside its own area.
    resize(scale.size(kClientWidth, kClientHeight));
    // The first tab stop has the focus when the window opens, so typing goes to the query.
    SearchBox->setFocus(Qt::OtherFocusReason);
    setUpdatesEnabled(true);
}

void MainForm::createMenus(const DesignScale& scale) {
    menuStrip1 = new QMenuBar(this);
    menuStrip1->setObjectName(QStringLiteral("menuStrip1"));
    // The fixed height keeps the bar equal to the offset that clientRect subtracts.
    menuStrip1->setFixedHeight(scale.y(kMenuHeight));
    // These two helpers give each menu and entry its object name along with its text, and return
    // the pointer for the member to keep.
    auto menu = [this](const char* name, const char* text) {
        QMenu* created = menuStrip1->addMenu(QString::fromLatin1(text));
        created->setObjectName(QString::fromLatin1(name));
        return created;
    };
    auto item = [](QMenu* parent, const char* name, const char* text) {
        QAction* created = parent->addAction(QString::fromLatin1(text));
        created->setObjectName(QString::fromLatin1(name));
        return created;
    };
    fileToolStripMenuBtn = menu("fileToolStripMenuBtn", "File");
    exitToolStripMenuItem = item(fileToolStripMenuBtn, "exitToolStripMenuItem", "Exit");
    editToolStripMenuBtn = menu("editToolStripMenuBtn", "Edit");
    settingsToolStripMenuItem = item(editToolStripMenuBtn, "settingsToolStripMenuItem", "Settings");
    toolsToolStripMenuBtn = menu("toolsToolStripMenuBtn", "Tools");
    magnetGrabberToolStripMenuItem = item(toolsToolStripMenuBtn, "magnetGrabberToolStripMenuItem", "Magnet Grabber");
    helpToolStripMenuBtn = menu("helpToolStripMenuBtn", "Help");
    helpToolStripMenuItem = item(helpToolStripMenuBtn, "helpToolStripMenuItem", "Usage");
    aboutToolStripMenuItem = item(helpToolStripMenuBtn, "aboutToolStripMenuItem", "About");
    setMenuBar(menuStrip1);
}

void MainForm::createStatusStrip(const DesignScale& scale) {
    statusStrip1 = new QStatusBar(this);
    statusStrip1->setObjectName(QStringLiteral("statusStrip1"));
    statusStrip1->setSizeGripEnabled(false);
    statusStrip1->setFixedHeight(scale.y(kStatusHeight));
    statusStrip1->setStyleSheet(QStringLiteral("QStatusBar::item { border: 0px; }"));
    ProgressBar = new QProgressBar(statusStrip1);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setFixedSize(scale.size(100, 16));
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);
    StatusLabel = new ElidedLabel(statusStrip1);
    StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
    StatusLabel->setFullText(QStringLiteral("Idle"));
    // The text gives up its room before the buttons at the strip's right end do (their smallest
    // size is their whole text).
    toolStripSpring = new QLabel(QString(32, QLatin1Char(' ')), statusStrip1);
    toolStripSpring->setObjectName(QStringLiteral("toolStripSpring"));
    sourceSelectButton = new QToolButton(statusStrip1);
    sourceSelectButton->setObjectName(QStringLiteral("sourceSelectButton"));
    sourceSelectButton->setText(QStringLiteral("Source: none"));
    sourceSelectButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    sourceSelectButton->setPopupMode(QToolButton::InstantPopup);
    sourceSelectButton->setAutoRaise(true);
    // A tab stop, so that the source can be chosen without a mouse (Space, Enter or Down opens it).
    sourceSelectButton->setFocusPolicy(Qt::TabFocus);
    sourceSelectButton->setIcon(QIcon(QStringLiteral(":/Tarnwick.Icons/icon.ico")));
    sourceSelectButton->setIconSize(QSize(16, 16));
    auto* sourceMenu = new QMenu(sourceSelectButton);
    for (const tarnwick::SourceEntry& entry : tarnwick::sourceEntries()) {
        QAction* created = sourceMenu->addAction(QString::fromStdString(entry.text));
        created->setObjectName(QString::fromStdString(entry.objectName));
        created->setCheckable(true);
        sourceEntries_.push_back(created);
    }
    allDumpsEntry_ = sourceMenu->addAction(QString::fromLatin1(tarnwick::kAllDumpsText));
    allDumpsEntry_->setObjectName(QString::fromLatin1(tarnwick::kAllDumpsObjectName));
    allDumpsEntry_->setCheckable(true);
    // Its tooltip says why it is disabled.
    sourceMenu->setToolTipsVisible(true);
    sourceSelectButton->setMenu(sourceMenu);
    statusStrip1->addWidget(ProgressBar);
    statusStrip1->addWidget(StatusLabel);
    statusStrip1->addWidget(toolStripSpring);
    statusStrip1->addPermanentWidget(sourceSelectButton);
    setStatusBar(statusStrip1);
}

void MainForm::createSearchBar(AnchorLayout* layout, const DesignScale& scale) {
    QWidget* client = layout->parentWidget();
    SearchBtn = new QPushButton(QStringLiteral("SEARCH"), client);
    SearchBtn->setObjectName(QStringLiteral("SearchBtn"));
    styleFlatButton(SearchBtn);
    layout->addWidget(SearchBtn, clientRect(scale, 666, 25, 74, 21), AnchorLayout::Top | AnchorLayout::Right);

    SearchBox = new QLineEdit(client);
    SearchBox->setObjectName(QStringLiteral("SearchBox"));
    SearchBox->setFont(verdana(8.25));
    // QLineEdit counts UTF-16 code units, as queryLength does. One more than a query holds, so that
    // a paste past the limit shows and is cut with a notice (SearchBox_TextChanged).
    SearchBox->setMaxLength(static_cast<int>(tarnwick::kMaxQueryLength) + 1);
    QPalette boxPalette = SearchBox->palette();
    boxPalette.setColor(QPalette::Text, kSlateGray);
    SearchBox->setPalette(boxPalette);
    layout->addWidget(SearchBox, clientRect(scale, 0, 25, 666, 21),
                      AnchorLayout::Top | AnchorLayout::Left | AnchorLayout::Right);
}

void MainForm::createView(AnchorLayout* layout, const DesignScale& scale) {
    // Has to exist before the page, whose constructor takes it. It is a child of the window and
    // not of the view, as the context menu uses it too.
    linkOpener_ = new LinkOpener(boxes_, this);
    Browser = new QWebEngineView(layout->parentWidget());
    Browser->setObjectName(QStringLiteral("Browser"));
    // The page is a child of the view and is deleted with it. It must be in place before
    // attachHandlers, which connects to the page itself and would miss the loads of one set later.
    Browser->setPage(new BrowserPage(linkOpener_, Browser));
    // The engine's own menu offers reloading, history and new windows, none of which work here.
    Browser->setContextMenuPolicy(Qt::CustomContextMenu);
    // The view starts at 47 - 24 = 23 in the client area and ends at 23 + 461 = 484, one row short
    // of the 485 available.
    layout->addWidget(Browser, clientRect(scale, 0, 47, 763, 461),
                      AnchorLayout::Top | AnchorLayout::Bottom | AnchorLayout::Left | AnchorLayout::Right);
}

void MainForm::createComponents() {
    components = new QObject(this);
    StatusTimer = new QTimer(components);
    StatusTimer->setObjectName(QStringLiteral("StatusTimer"));
    StatusTimer->setInterval(250);
    worker_ = new BackgroundWorker(components);
    worker_->setObjectName(QStringLiteral("SourceWorker"));
}

void MainForm::createSourcePanel(AnchorLayout* layout, const DesignScale& scale) {
    QWidget* client = layout->parentWidget();
    CatPanel = new QFrame(client);
    CatPanel->setObjectName(QStringLiteral("CatPanel"));
    CatPanel->setFrameStyle(QFrame::Box | QFrame::Plain);
    CatPanel->setLineWidth(1);
    // A child widget paints no background by default, so the results beneath would show through
    // the panel.
    CatPanel->setAutoFillBackground(true);
    CatPanel->hide();
    layout->addWidget(CatPanel, clientRect(scale, 612, 46, 151, 153), AnchorLayout::Top | AnchorLayout::Right);
    // Holds the address of the member pointer, so that one loop can create each box and still fill
    // the separately named members.
    struct BoxPlace {
        QCheckBox** box;
        const char* name;
        int x;
        int y;
    };
    // The position in this table is the box number less one, and also the index of its category
    // label, so entries must not be reordered to suit the screen. Box 10 stands in the left column
    // and box 9 in the right one for that reason: only the coordinates decide where a box appears.
    const BoxPlace boxPlaces[] = {
        {&checkBox1, "checkBox1", 4, 6},    {&checkBox2, "checkBox2", 4, 29},     {&checkBox3, "checkBox3", 4, 52},
        {&checkBox4, "checkBox4", 4, 75},   {&checkBox5, "checkBox5", 80, 6},     {&checkBox6, "checkBox6", 80, 29},
        {&checkBox7, "checkBox7", 80, 52},  {&checkBox8, "checkBox8", 80, 75},    {&checkBox9, "checkBox9", 80, 98},
        {&checkBox10, "checkBox10", 4, 98}, {&checkBox11, "checkBox11", 32, 130},
    };
    for (std::size_t i = 0; i < std::size(boxPlaces); ++i) {
        const BoxPlace& p = boxPlaces[i];
        // The window starts on the first source's labels until a source is chosen.
        const std::string_view label =
            i < tarnwick::kCategoryCount ? tarnwick::categoryLabels(Source::KAT)[i] : "Case Sensitive";
        // A string_view need not end in a null character, so the length is passed along.
        auto* box = new QCheckBox(QString::fromLatin1(label.data(), static_cast<int>(label.size())), CatPanel);
        box->setObjectName(QString::fromLatin1(p.name));
        box->move(scale.point(p.x, p.y));
        // No layout manages the inside of the panel, so each box has to take its size from its own
        // label here.
        box->adjustSize();
        *p.box = box;
        // box(n) reads this array at n - 1: checkBox1 is stored at index 0 and checkBox11 at index
        // 10.
        boxes11_[i] = box;
    }
    catLine = new QFrame(CatPanel);
    catLine->setObjectName(QStringLiteral("catLine"));
    // The width is the distance between two scaled edges, not a scaled width, so the right end
    // lies exactly where scale.x(143) puts it. Unscaled that is 143 - 5 = 138. The thickness stays
    // 1 at any scale.
    catLine->setGeometry(scale.x(5), scale.y(123), scale.x(143) - scale.x(5), 1);
    // The line is simply a filled background, taken from the Window colour set below.
    catLine->setAutoFillBackground(true);
    QPalette linePalette = catLine->palette();
    linePalette.setColor(QPalette::Window, kLightGray);
    catLine->setPalette(linePalette);
    catLine->setFocusPolicy(Qt::NoFocus);
    // Clicks on the line go to the panel behind it.
    catLine->setAttribute(Qt::WA_TransparentForMouseEvents);

    CatBtn = new QPushButton(QStringLiteral("\u25BC"), client);
    CatBtn->setObjectName(QStringLiteral("CatBtn"));
    styleFlatButton(CatBtn);
    layout->addWidget(CatBtn, clientRect(scale, 739, 25, 24, 21), AnchorLayout::Top | AnchorLayout::Right);
}

// Worked out afresh on each call, since visibility, enabled state and the focus proxy can change
// between two Tab presses.
QList<QWidget*> MainForm::tabStops() const {
    // Tab index order; the view's focus widget exists only once it shows a page, and the panel's
    // boxes count only while the panel is shown.
    QList<QWidget*> order = {SearchBox, SearchBtn, Browser};
    // The pointer is null until the constructor has built the controls, and the list must work
    // before then as well.
    if (choiceControls_ != nullptr) order += {choiceControls_->orderButton(), choiceControls_->filterButton()};
    // Box 10 comes before box 9, so that on their shared row Tab goes from left to right.
    order += {sourceSelectButton, checkBox1, checkBox2,  checkBox3, checkBox4,  checkBox5, checkBox6,
              checkBox7,          checkBox8, checkBox10, checkBox9, checkBox11, CatBtn};
    QList<QWidget*> stops;
    for (QWidget* widget : order) {
        // A web view passes its focus to an inner widget, so the focus policy that counts is the
        // proxy's. The list still holds the outer widget, which is what focusNextPrevChild
        // compares with.
        QWidget* target = widget->focusProxy() ? widget->focusProxy() : widget;
        // isVisibleTo ignores whether the window itself is shown yet, but a hidden panel still
        // rules out the boxes inside it.
        if (widget->isVisibleTo(this) && widget->isEnabled() && (target->focusPolicy() & Qt::TabFocus))
            stops.append(widget);
    }
    return stops;
}

bool MainForm::focusNextPrevChild(bool next) {
    // The toolkit's own focus chain would leave the last control for the view's inner widgets
    // instead of wrapping to the query box.
    const QList<QWidget*> stops = tabStops();
    // In the view the focus sits on an inner widget, so a stop also matches when it is an ancestor
    // of the focused one.
    QWidget* focused = QApplication::focusWidget();
    qsizetype at = -1;
    for (qsizetype i = 0; i < stops.size() && at < 0; ++i)
        if (stops[i] == focused || stops[i]->isAncestorOf(focused)) at = i;
    // Focus outside the listed stops has no position to step from, so Qt's own order decides.
    if (at < 0) return QMainWindow::focusNextPrevChild(next);
    const qsizetype count = stops.size();
    // Going back adds count - 1 instead of subtracting 1, so the index never turns negative. With
    // 5 stops, back from 0 gives (0 + 4) % 5 = 4, and forward from 4 gives 5 % 5 = 0. The count
    // cannot be zero here because a match was found.
    stops[(at + (next ? 1 : count - 1)) % count]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void MainForm::attachHandlers() {
    connect(exitToolStripMenuItem, &QAction::triggered, this, &MainForm::exitToolStripMenuItem_Click);
    connect(settingsToolStripMenuItem, &QAction::triggered, this, &MainForm::settingsToolStripMenuItem_Click);
    connect(magnetGrabberToolStripMenuItem, &QAction::triggered, this, &MainForm::magnetGrabberToolStripMenuItem_Click);
    connect(helpToolStripMenuItem, &QAction::triggered, this, &MainForm::helpToolStripMenuItem_Click);
    connect(aboutToolStripMenuItem, &QAction::triggered, this, &MainForm::aboutToolStripMenuItem_Click);
    // A source entry does not check itself: the rules set the marks, so undo the toolkit's toggle
    // before they read it.
    for (std::size_t entry = 0; entry < sourceEntries_.size(); ++entry) {
        QAction* action = sourceEntries_[entry];
        connect(action, &QAction::triggered, this, [this, action, entry](bool checked) {
            action->setChecked(!checked);
            sourceEntry_Click(entry);
        });
    }
    connect(allDumpsEntry_, &QAction::triggered, this, [this](bool checked) {
        allDumpsEntry_->setChecked(!checked);
        sourceEntry_Click(tarnwick::kAllDumpsEntry);
    });
    connect(SearchBtn, &QPushButton::clicked, this, &MainForm::SearchBtn_Click);
    connect(SearchBox, &QLineEdit::textChanged, this, &MainForm::SearchBox_TextChanged);
    SearchBox->installEventFilter(this);
    SearchBtn->installEventFilter(this);
    sourceSelectButton->installEventFilter(this);
    connect(Browser->page(), &QWebEnginePage::loadFinished, this, [this](bool ok) {
        // A refused navigation (a link handed to the system) also reports a load, a failed one.
        if (ok) Browser_DocumentCompleted();
    });
    connect(StatusTimer, &QTimer::timeout, this, &MainForm::StatusTimer_Tick);
    worker_->setCompletedHandler([this](const auto& result) { SourceWorker_RunWorkerCompleted(result); });
    connect(Browser, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { makeViewMenu(Browser, linkOpener_)->popup(Browser->mapToGlobal(at)); });
    connect(checkBox1, &QCheckBox::toggled, this, &MainForm::checkBox1_CheckedChanged);
    for (int n = tarnwick::kFirstCategoryBox; n <= tarnwick::kLastCategoryBox; ++n)
        connect(box(n), &QCheckBox::toggled, this, [this, n] { categoryBox_CheckedChanged(n); });
    connect(checkBox11, &QCheckBox::toggled, this, &MainForm::checkBox11_CheckedChanged);
    connect(CatBtn, &QPushButton::clicked, this, &MainForm::CatBtn_Click);
}
