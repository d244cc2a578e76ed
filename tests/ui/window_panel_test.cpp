// The window's controls: source selection and the category panel, layout, focus, menus.

#include <algorithm>
#include <memory>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QWebEngineView>

#include "config/config_store.h"
#include "config/globals.h"
#include "engine/query/query.h"
#include "ui/elided_label.h"
#include "ui/main_form.h"
#include "window_main.h"
#include "window_support.h"

using namespace windowtest;
using tarnwick::Source;

namespace {

// Expected captions of boxes 1 to 10, in box order, when KickassTorrents is the source. They are
// also what a window that loads with no valid source shows.
const QStringList kKatLabels = {"All", "Movies", "TV", "Anime", "Apps", "Games", "Music", "Books", "Other", "XXX"};
// Expected captions for ThePirateBay and Bitsnoop. They differ from the list above at boxes 2, 3,
// 4 and 7, so box 4 is "TV" here but "Anime" there; a test that clicks a box by number has to know
// which source is active.
const QStringList kVideoLabels = {"All", "Video", "Movies", "TV", "Apps", "Games", "Audio", "Books", "Other", "XXX"};

// Reads the captions by box number, so entry 0 of the list belongs to box 1. The order must stay
// that of the two constants above, which are compared with the result as a whole.
QStringList labels(MainForm& form) {
    QStringList list;
    for (int n = 1; n <= 10; ++n) list.append(categoryBox(form, n)->text());
    return list;
}

// Ticks of boxes 1 to 10 as a string of 0 and 1.
QString ticks(MainForm& form) {
    QString t;
    // The leftmost character is box 1, "All". For example, "0110111111" means that boxes 1 and 4
    // are off and the other eight are on. Box 11 is left out because it is the case-sensitivity
    // box, not a category.
    for (int n = 1; n <= 10; ++n) t += categoryBox(form, n)->isChecked() ? QLatin1Char('1') : QLatin1Char('0');
    return t;
}

// Enabled states of boxes 1 to 10, one letter each.
QString enabled(MainForm& form) {
    QString e;
    for (int n = 1; n <= 10; ++n) e += categoryBox(form, n)->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
    return e;
}

// Which entries carry a check mark, in menu order (Bitsnoop, ThePirateBay, KickassTorrents).
QString marks(MainForm& form) {
    QString m;
    // The result has one position for each source in this list, so "x--" is Bitsnoop. The source
    // menu also has an "All dumps" entry that is not looked at here: "---" says that none of these
    // three is checked, no more.
    for (Source s : {Source::BIT, Source::TPB, Source::KAT}) m += sourceEntry(form, s)->isChecked() ? 'x' : '-';
    return m;
}

}  // namespace

// Qt Test runs each private slot as a test, and feeds it the rows of the slot with the same name
// plus "_data" where there is one. The window, the temporary directory and the record of message
// boxes come from the fixture and are set up anew around each test and row by init() and
// cleanup(). QObject has to stay the first base class, as moc requires it.
class WindowPanelTest : public QObject, WindowFixture {
    Q_OBJECT

private:
    // QVERIFY leaves its function with a bare return, so this helper has to return void.
    void open() { QVERIFY(openWith()); }

    // Closes the modal dialog that `action` opens and returns its window title.
    QString dialogTitle(QAction* action) {
        // Shared with the timer's callback, which holds its own reference. If the action opens no
        // dialog, trigger() returns first and the callback runs later, when this function has
        // already ended; the string must still exist then.
        auto title = std::make_shared<QString>();
        // The timer has to be set before the action is triggered, because trigger() does not
        // return while the modal dialog is open. The dialog's own event loop then runs the
        // callback.
        QTimer::singleShot(0, [title] {
            if (QWidget* dialog = QApplication::activeModalWidget()) {
                *title = dialog->windowTitle();
                // Closing ends the dialog's event loop and lets trigger() return. The title is
                // copied first, while the dialog is certain to exist.
                dialog->close();
            }
        });
        action->trigger();
        return *title;
    }

private Q_SLOTS:
    void init() { begin(); }
    void cleanup() { end(); }

    // Each row gives the configuration file before the start, the state the window must show after
    // loading it, and the exact bytes of the file after Exit. The saved bytes begin with a UTF-8
    // byte order mark although the input has none.
    void loadSelectsTheStoredSourceAndCloseSavesIt_data() {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QString>("marks");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("ticks");
        QTest::addColumn<QString>("enabled");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QByteArray>("saved");

        QTest::newRow("TPB") << QByteArray("[Search]\r\nsearch_source = TPB\r\n") << "-x-"
                             << "Source: ThePirateBay"
                             << "1111111111"
                             << "1111111111" << kVideoLabels
                             << QByteArray("\xEF\xBB\xBF[Search]\r\nsearch_source = TPB\r\n");
        // Section and key are matched without regard to case and keep their spelling when saved,
        // but the value is case-sensitive: "tpb" selects no source and is written back as N/A. The
        // result differs from the "no file" row, which shows that the key was found and its value
        // refused, not replaced by the default.
        QTest::newRow("tpb") << QByteArray("[search]\r\nSEARCH_SOURCE = tpb\r\n") << "---"
                             << "Source: none"
                             << "0000000000"
                             << "0000000000" << kKatLabels
                             << QByteArray("\xEF\xBB\xBF[search]\r\nSEARCH_SOURCE = N/A\r\n");
        // The empty array stands for a missing file. The window then falls back to
        // KickassTorrents, and closing it creates the file with that choice.
        QTest::newRow("no file") << QByteArray() << "--x"
                                 << "Source: KickassTorrents"
                                 << "1111111111"
                                 << "1111111111" << kKatLabels
                                 << QByteArray("\xEF\xBB\xBF[Search]\r\nsearch_source = KAT\r\n");
    }

    void loadSelectsTheStoredSourceAndCloseSavesIt() {
        QFETCH(QByteArray, config);
        // An empty column must leave the file absent; writing zero bytes would test an empty file
        // instead.
        if (!config.isEmpty()) dir->write(QStringLiteral("config.ini"), config);
        open();
        // QTEST compares with the named column of the current row, so the names here must match
        // those declared in the data function.
        QTEST(marks(*form), "marks");
        QTEST(sourceSelectButton(*form)->text(), "button");
        QTEST(ticks(*form), "ticks");
        QTEST(enabled(*form), "enabled");
        QTEST(labels(*form), "labels");
        // The case box does not depend on the source: it is enabled and unticked in the "tpb" row
        // too, where the ten category boxes are disabled.
        QVERIFY(checkBox11(*form)->isEnabled());
        QVERIFY(!checkBox11(*form)->isChecked());
        QVERIFY(CatPanel(*form)->isHidden());
        QCOMPARE(toolStripSpring(*form)->text(), QString());

        // Exit closes the window, and closing writes the configuration, so the file can be
        // compared only after this step.
        exitToolStripMenuItem(*form)->trigger();
        QVERIFY(!form->isVisible());
        QTEST(dir->read(QStringLiteral("config.ini")), "saved");
    }

    // The order menu offers only the keys the active source has; a choice is kept in the
    // configuration file at once, and the filter pop-up offers only the limits the source has.
    void ordersAndFiltersFollowTheSource() {
        open();
        auto* button = form->findChild<QToolButton*>(QStringLiteral("orderSelectButton"));
        QVERIFY(button != nullptr);
        // Reads the menu afresh at each call, since its entries change with the source. Object
        // names are compared instead of captions because they carry the key and the direction.
        const auto offered = [button] {
            QStringList names;
            for (QAction* action : button->menu()->actions()) names << action->objectName();
            return names;
        };
        // The window starts with KickassTorrents, as there is no configuration file. Its 11
        // entries compare with 7 for ThePirateBay below, which are relevance plus three keys in
        // two directions each.
        QCOMPARE(offered().size(), 11);
        QCOMPARE(button->text(), QStringLiteral("Order: Relevance"));

        thePirateBayToolStripMenuItem(*form)->trigger();
        QCOMPARE(offered(), (QStringList{"order:relevance", "order:size:desc", "order:size:asc", "order:date:desc",
                                         "order:date:asc", "order:files:desc", "order:files:asc"}));
        form->findChild<QAction*>(QStringLiteral("order:size:asc"))->trigger();
        QCOMPARE(button->text(), QStringLiteral("Order: Smallest"));
        // The file is read while the window is still open, so the choice cannot have been saved by
        // closing. The stored value is the entry's object name without the "order:" prefix.
        QVERIFY(dir->read(QStringLiteral("config.ini")).contains("sort_order = size:asc"));
        QCOMPARE(SearchBtn(*form)->text(), QStringLiteral("SEARCH"));

        form->findChild<QToolButton*>(QStringLiteral("filterSelectButton"))->click();
        auto* panel = form->findChild<QFrame*>(QStringLiteral("FilterPanel"));
        QVERIFY(panel->isVisible());
        // ThePirateBay can be limited by size but not by seeds or verification, so the pop-up
        // opens with the last two greyed.
        QVERIFY(form->findChild<QLineEdit*>(QStringLiteral("minSizeBox"))->isEnabled());
        QVERIFY(!form->findChild<QLineEdit*>(QStringLiteral("minSeedsBox"))->isEnabled());
        QVERIFY(!form->findChild<QCheckBox*>(QStringLiteral("verifiedBox"))->isEnabled());
        // A refused limit: the box names the field by its label and says what is wrong; that field
        // gets the focus.
        auto* greatest = form->findChild<QLineEdit*>(QStringLiteral("maxSizeBox"));
        // Each size is valid alone; the pair is refused because the lower bound of 2G lies above
        // the upper bound of 1G.
        form->findChild<QLineEdit*>(QStringLiteral("minSizeBox"))->setText(QStringLiteral("2G"));
        greatest->setText(QStringLiteral("1G"));
        form->findChild<QPushButton*>(QStringLiteral("filterApplyBtn"))->click();
        QCOMPARE(log.texts().last(), QStringLiteral("ERROR: Size at least 2G is above Size at most 1G."));
        // A refusal must leave the pop-up open so that the entry can be corrected.
        QVERIFY(panel->isVisible());
        // The focus may move only once events are processed, so the comparison is retried instead
        // of made once.
        QTRY_COMPARE(QApplication::focusWidget(), greatest);
        // Hidden by hand because the refused limits kept it open; the later check that Bitsnoop
        // opens no pop-up would otherwise fail on this one.
        panel->hide();

        // BIT has no key: only relevance, and the stored choice waits for a source that has it. It has
        // nothing to limit either: no pop-up of greyed fields, and the button says why.
        bitsnoopToolStripMenuItem(*form)->trigger();
        QCOMPARE(offered(), QStringList{"order:relevance"});
        QCOMPARE(button->text(), QStringLiteral("Order: Relevance"));
        auto* filter = form->findChild<QToolButton*>(QStringLiteral("filterSelectButton"));
        QVERIFY(!filter->isEnabled());
        QVERIFY2(filter->toolTip().startsWith(QStringLiteral("Bitsnoop has no limits")), qPrintable(filter->toolTip()));
        // click() on a disabled button does nothing, so the pop-up has to stay hidden.
        filter->click();
        QVERIFY(!panel->isVisible());
        // Back on a source that can sort by size, the stored size:asc applies again without being
        // chosen a second time.
        thePirateBayToolStripMenuItem(*form)->trigger();
        QCOMPARE(button->text(), QStringLiteral("Order: Smallest"));
    }

    // Enter on the pop-up as it was opened changes nothing, so MORE stays; a changed limit resets the
    // button. The pop-up says what a size takes.
    void unchangedFiltersKeepTheCaption() {
        open();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        auto* filter = form->findChild<QToolButton*>(QStringLiteral("filterSelectButton"));
        auto* panel = form->findChild<QFrame*>(QStringLiteral("FilterPanel"));
        auto* units = form->findChild<QLabel*>(QStringLiteral("sizeUnitsLabel"));
        QVERIFY(units && units->text().contains(QStringLiteral("K, M, G or T (1024-based)")));
        // Set once, before the loop: the first pass must leave MORE in place, and the second then
        // starts from it and must turn it into SEARCH.
        SearchBtn(*form)->setText(QStringLiteral("MORE"));
        // The unchanged pass has to come first, since the other one leaves a limit set and the
        // filter button would then read "Filter: on" in both.
        for (const bool change : {false, true}) {
            filter->click();
            QVERIFY(waitFor([&] { return panel->isVisible(); }, 2000));
            // The text goes to whichever field holds the focus when the pop-up opens, so this also
            // relies on that field taking a size such as 700M.
            if (change) QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("700M"));
            // Return applies the limits and closes the pop-up in both passes; only the effect on
            // the two captions differs.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QVERIFY(!panel->isVisible());
            QCOMPARE(SearchBtn(*form)->text(), QString::fromLatin1(change ? "SEARCH" : "MORE"));
            QCOMPARE(filter->text(), QString::fromLatin1(change ? "Filter: on" : "Filter: none"));
        }
    }

    void switchingAndDeselectingSources() {
        open();
        // A caption other than SEARCH is needed here, or the check that switching the source
        // resets the button would prove nothing.
        SearchBtn(*form)->setText(QStringLiteral("MORE"));
        bitsnoopToolStripMenuItem(*form)->trigger();
        QCOMPARE(marks(*form), QStringLiteral("x--"));
        QCOMPARE(sourceSelectButton(*form)->text(), QStringLiteral("Source: Bitsnoop"));
        QCOMPARE(labels(*form), kVideoLabels);
        QCOMPARE(GLOBALS::search_source, std::string("BIT"));
        QCOMPARE(SearchBtn(*form)->text(), QStringLiteral("SEARCH"));

        // The panel has to be shown before its boxes can be clicked with the mouse.
        CatBtn(*form)->click();
        QTest::mouseClick(checkBox4(*form), Qt::LeftButton);  // "TV" off unticks "All" only
        QCOMPARE(ticks(*form), QStringLiteral("0110111111"));

        bitsnoopToolStripMenuItem(*form)->trigger();  // the checked entry: deselect
        QCOMPARE(marks(*form), QStringLiteral("---"));
        QCOMPARE(sourceSelectButton(*form)->text(), QStringLiteral("Source: none"));
        QCOMPARE(enabled(*form), QStringLiteral("0000000000"));
        // Deselecting disables the boxes but leaves their ticks and captions as they were,
        // including the unticked "All" and "TV" from the step above.
        QCOMPARE(ticks(*form), QStringLiteral("0110111111"));
        QCOMPARE(labels(*form), kVideoLabels);
        QVERIFY(checkBox11(*form)->isEnabled());
        QCOMPARE(GLOBALS::search_source, std::string("N/A"));

        search(*form, QStringLiteral("alpha"));
        // Without a source the search stops at this one message; the question that normally
        // confirms a search is not asked.
        QCOMPARE(log.texts(), QStringList{QStringLiteral("ERROR: No source file selected!")});

        // Selecting a source starts the categories afresh: the ten boxes are enabled and ticked,
        // and the earlier choice without "TV" is gone.
        kickAssTorrentsToolStripMenuItem(*form)->trigger();
        QCOMPARE(marks(*form), QStringLiteral("--x"));
        QCOMPARE(enabled(*form), QStringLiteral("1111111111"));
        QCOMPARE(ticks(*form), QStringLiteral("1111111111"));
        QCOMPARE(labels(*form), kKatLabels);
    }

    void categoryAndCaseBoxesResetTheButton() {
        open();
        CatBtn(*form)->click();
        QVERIFY(CatPanel(*form)->isVisible());
        struct Step {
            QCheckBox* box;
            const char* ticks;
            const char* caption;
        };
        // The steps build on each other, starting from ten ticked boxes. Clicking "All" clears
        // them, box 6 is then ticked alone, "All" ticks them all again, and the case box leaves
        // the categories untouched. Changing the order changes the expected strings.
        const Step steps[] = {
            {checkBox1(*form), "0000000000", "SEARCH"},  // nine change with "All"
            {checkBox6(*form), "0000010000", "SEARCH"},
            {checkBox1(*form), "1111111111", "SEARCH"},
            {checkBox11(*form), "1111111111", "SEARCH"},
        };
        for (const Step& step : steps) {
            // Set again before each step, so that each click has to reset the caption itself.
            SearchBtn(*form)->setText(QStringLiteral("RESUME"));
            QTest::mouseClick(step.box, Qt::LeftButton);
            QCOMPARE(ticks(*form), QString::fromLatin1(step.ticks));
            QCOMPARE(SearchBtn(*form)->text(), QString::fromLatin1(step.caption));
        }
        // The last step ticked box 11, which starts unticked, and the global setting must have
        // followed it.
        QVERIFY(GLOBALS::csen_search);
        // "All" ticked again while the nine are ticked: nothing changes with it, the button stays.
        QTest::mouseClick(checkBox3(*form), Qt::LeftButton);
        // The first click on box 3 turned off both it and "All"; this one brings back box 3 but
        // not "All", giving 0111111111. The click on box 1 below then changes that box alone.
        QTest::mouseClick(checkBox3(*form), Qt::LeftButton);
        SearchBtn(*form)->setText(QStringLiteral("MORE"));
        QTest::mouseClick(checkBox1(*form), Qt::LeftButton);
        QCOMPARE(ticks(*form), QStringLiteral("1111111111"));
        QCOMPARE(SearchBtn(*form)->text(), QStringLiteral("MORE"));
    }

    void panelButtonAndFocusRule() {
        open();
        QVERIFY(CatPanel(*form)->isHidden());
        QTest::mouseClick(CatBtn(*form), Qt::LeftButton);
        QVERIFY(!CatPanel(*form)->isHidden());
        // The down arrow is the caption while the panel is shown.
        QCOMPARE(CatBtn(*form)->text(), QStringLiteral("\u25BC"));
        // Clicking into the query box gives it the focus, and that hides the panel without the
        // panel button being pressed.
        QTest::mouseClick(SearchBox(*form), Qt::LeftButton);
        QVERIFY(CatPanel(*form)->isHidden());

        QTest::mouseClick(CatBtn(*form), Qt::LeftButton);
        QVERIFY(!CatPanel(*form)->isHidden());
        // A second press on the panel button has to close the panel. The focus rule must not
        // interfere here, or the panel could be hidden and shown again by the same click.
        QTest::mouseClick(CatBtn(*form), Qt::LeftButton);
        QVERIFY(CatPanel(*form)->isHidden());
        thePirateBayToolStripMenuItem(*form)->trigger();
        QVERIFY(CatPanel(*form)->isHidden());

        QTest::mouseClick(CatBtn(*form), Qt::LeftButton);
        SearchBox(*form)->setText(QStringLiteral("alpha"));
        // The search asks for confirmation first. With the answer set to no, the test sees the
        // question without starting a search.
        log.yes = false;
        QTest::mouseClick(SearchBtn(*form), Qt::LeftButton);  // focus first, then the click
        QVERIFY(CatPanel(*form)->isHidden());
        // One box shows that the click still reached the button after the change of focus had
        // hidden the panel.
        QCOMPARE(log.boxes.size(), 1);
    }

    // Return and the keypad's Enter are separate key codes in Qt, so SEARCH has a row for each.
    // The key travels as an int and is cast back to Qt::Key in the test.
    void focusedButtonsTakeEnterAndSpace_data() {
        QTest::addColumn<bool>("search");
        QTest::addColumn<int>("key");
        QTest::newRow("SEARCH, Enter") << true << int(Qt::Key_Return);
        QTest::newRow("SEARCH, keypad Enter") << true << int(Qt::Key_Enter);
        QTest::newRow("SEARCH, Space") << true << int(Qt::Key_Space);
        QTest::newRow("panel button, Enter") << false << int(Qt::Key_Return);
        QTest::newRow("panel button, Space") << false << int(Qt::Key_Space);
    }

    // A keyboard user who tabbed to a button presses it with Enter or Space.
    void focusedButtonsTakeEnterAndSpace() {
        QFETCH(bool, search);
        QFETCH(int, key);
        open();
        SearchBox(*form)->setText(QStringLiteral("alpha"));
        log.yes = false;
        QPushButton* button = search ? SearchBtn(*form) : CatBtn(*form);
        button->setFocus();
        QTest::keyClick(button, Qt::Key(key));
        if (search) {
            QCOMPARE(log.texts(), QStringList{QStringLiteral("Confirm Action: Search for: alpha?")});
        } else {
            // No message box may appear: the key belongs to the focused panel button and must not
            // start a search, although the query box holds a text.
            QVERIFY(log.boxes.isEmpty());
            QVERIFY(!CatPanel(*form)->isHidden());
        }
    }

    void widerWindowMovesTheRightAnchoredControls() {
        open();
        // The geometries are taken before the window grows, so that the later checks compare
        // differences and not fixed positions. The panel is hidden here, but its geometry can
        // still be read.
        const QRect box = SearchBox(*form)->geometry();
        const QRect button = SearchBtn(*form)->geometry();
        const QRect cat = CatBtn(*form)->geometry();
        const QRect panel = CatPanel(*form)->geometry();
        const QRect view = Browser(*form)->geometry();
        const int client = form->centralWidget()->width();
        // The query row: box from the left edge, the button, the panel button flush right.
        QCOMPARE(box.left(), 0);
        // QRect::right() is the last column inside the rectangle, one less than left plus width,
        // hence the + 1 wherever edges are compared.
        QCOMPARE(box.right() + 1, button.left());
        QCOMPARE(cat.right() + 1, client);
        QCOMPARE(panel.right() + 1, client);
        QCOMPARE(view.width(), client);
        QVERIFY(cat.left() < button.right() + 1);  // the one-pixel overlap

        form->resize(form->width() + 100, form->height() + 40);
        // The window system may apply the new size later, so the geometries are read only once the
        // central widget has grown.
        QVERIFY(waitFor([&] { return form->centralWidget()->width() == client + 100; }));
        // The query box takes up the whole 100 pixels of extra width, so the controls to its right
        // move by that amount and keep their size. The view grows both ways, by 100 and 40.
        QCOMPARE(SearchBox(*form)->geometry(), box.adjusted(0, 0, 100, 0));
        QCOMPARE(SearchBtn(*form)->geometry(), button.translated(100, 0));
        QCOMPARE(CatBtn(*form)->geometry(), cat.translated(100, 0));
        QCOMPARE(CatPanel(*form)->geometry(), panel.translated(100, 0));
        QCOMPARE(Browser(*form)->geometry(), view.adjusted(0, 0, 100, 40));
        QCOMPARE(sourceSelectButton(*form)->geometry().right() + 1, statusStrip1(*form)->width());

        // No minimum size: the bars do not hold the window open.
        form->resize(120, 60);
        QVERIFY(waitFor([&] { return form->size() == QSize(120, 60); }, 2000));
    }

    void tabOrderWrapsAround_data() {
        QTest::addColumn<bool>("panel");
        QTest::addColumn<bool>("forward");
        QTest::addColumn<QStringList>("stops");
        // The first control is repeated at the end: the eighth stop proves that the order wraps
        // around.
        const QStringList row = {"SearchBox",          "SearchBtn",          "Browser", "orderSelectButton",
                                 "filterSelectButton", "sourceSelectButton", "CatBtn",  "SearchBox"};
        QStringList rowBack = row;
        std::reverse(rowBack.begin(), rowBack.end());
        // The panel's boxes come between the view and the panel button; focus on the search
        // button hides the panel again.
        const QStringList boxes = {"checkBox1", "checkBox2", "checkBox3",  "checkBox4", "checkBox5", "checkBox6",
                                   "checkBox7", "checkBox8", "checkBox10", "checkBox9", "checkBox11"};
        QStringList boxesBack = boxes;
        std::reverse(boxesBack.begin(), boxesBack.end());
        // Going backwards, the first CatBtn leads into the eleven boxes. On the way, the focus on
        // SearchBtn hides the panel, so the wrap ends at the second CatBtn after 19 stops.
        const QStringList intoPanel = QStringList{"CatBtn"} + boxesBack + QStringList{"sourceSelectButton",
                                                                                      "filterSelectButton",
                                                                                      "orderSelectButton",
                                                                                      "Browser",
                                                                                      "SearchBtn",
                                                                                      "SearchBox",
                                                                                      "CatBtn"};
        QTest::newRow("Tab") << false << true << row;
        QTest::newRow("Shift+Tab") << false << false << rowBack;
        QTest::newRow("Shift+Tab into the shown panel") << true << false << intoPanel;
        // Starts inside the panel at its first box. Once SearchBtn has had the focus, the boxes
        // are hidden and drop out of the order, so the second time round sourceSelectButton leads
        // straight to CatBtn.
        QTest::newRow("Tab out of the shown panel") << true << true << boxes + QStringList{"CatBtn",
                                                                                           "SearchBox",
                                                                                           "SearchBtn",
                                                                                           "Browser",
                                                                                           "orderSelectButton",
                                                                                           "filterSelectButton",
                                                                                           "sourceSelectButton",
                                                                                           "CatBtn"};
    }

    // Each row starts on its first control; Tab or Shift+Tab visits the rest in turn.
    void tabOrderWrapsAround() {
        QFETCH(bool, panel);
        QFETCH(bool, forward);
        QFETCH(QStringList, stops);
        open();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        // Shown directly and not by clicking its button, which would move the focus before the
        // walk begins.
        if (panel) CatPanel(*form)->show();
        QWidget* first = form->findChild<QWidget*>(stops.first());
        QVERIFY(first);
        first->setFocus();
        QStringList visited;
        for (qsizetype i = 0; i < stops.size(); ++i) {
            QWidget* focused = QApplication::focusWidget();
            QVERIFY(focused);
            // Inside the web view the focus sits on an inner child widget, so that one is recorded
            // under the view's own name.
            visited.append(Browser(*form)->isAncestorOf(focused) ? QStringLiteral("Browser") : focused->objectName());
            QTest::keyClick(focused, Qt::Key_Tab, forward ? Qt::NoModifier : Qt::ShiftModifier);
            // The view hands the focus on through its own process.
            waitFor([&] { return QApplication::focusWidget() != focused; }, 2000);
        }
        QCOMPARE(visited, stops);
    }

    // The source button is reached with Tab and opened with Space, Enter or Down; the arrows and
    // Enter then choose an entry, as with the mouse.
    void sourceChosenWithTheKeyboard() {
        open();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        // The window opens with the focus in the query box, the first tab stop.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(SearchBox(*form)));
        // The cases carry over from one to the next: the window starts with KickassTorrents, then
        // changes to Bitsnoop and to ThePirateBay. The third case picks the entry that the second
        // one checked, which deselects it.
        const struct {
            Qt::Key key;
            const char* entry;
            const char* button;
        } cases[] = {
            {Qt::Key_Space, "Bitsnoop", "Source: Bitsnoop"},
            {Qt::Key_Return, "ThePirateBay", "Source: ThePirateBay"},
            {Qt::Key_Down, "ThePirateBay", "Source: none"},  // the checked entry: deselected
        };
        QToolButton* button = sourceSelectButton(*form);
        for (const auto& c : cases) {
            // A closed menu gives the activation back in its own time, and focus waits for it.
            form->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(form.get()));
            button->setFocus(Qt::TabFocusReason);
            QVERIFY(waitFor([&] { return button->hasFocus(); }, 2000));
            bool shown = false;
            // The key click below does not return while the menu is open, so the steps inside the
            // menu are queued beforehand and run from the menu's event loop. The locals captured
            // by reference are still alive at that time.
            QTimer::singleShot(50, button->menu(), [&] {
                QMenu* menu = button->menu();
                shown = menu->isVisible();
                // Moves down until the wanted entry is active. The menu has four entries, so four
                // presses are enough to reach any of them, and the bound ends the loop if the text
                // is not found.
                for (int i = 0; i < 4 && (!menu->activeAction() || menu->activeAction()->text() != c.entry); ++i)
                    QTest::keyClick(menu, Qt::Key_Down);
                QTest::keyClick(menu, Qt::Key_Return);
            });
            QTest::keyClick(button, c.key);
            QVERIFY2(shown, c.entry);
            QCOMPARE(button->text(), QString::fromLatin1(c.button));
        }
    }

    // The order and filter buttons open from the keyboard as the source button does.
    void orderAndFiltersOpenWithTheKeyboard() {
        open();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        // Triggering the entry that is already checked would deselect the source, so it is
        // triggered only if another one is active.
        if (!kickAssTorrentsToolStripMenuItem(*form)->isChecked()) kickAssTorrentsToolStripMenuItem(*form)->trigger();
        auto* order = form->findChild<QToolButton*>(QStringLiteral("orderSelectButton"));
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Down, Qt::Key_Space}) {
            form->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(form.get()));
            order->setFocus(Qt::TabFocusReason);
            QVERIFY(waitFor([&] { return order->hasFocus(); }, 2000));
            bool shown = false;
            // Queued before the key press for the same reason as with the source menu. Escape
            // closes the menu without choosing, so each key meets the same state.
            QTimer::singleShot(50, order->menu(), [&] {
                shown = order->menu()->isVisible();
                QTest::keyClick(order->menu(), Qt::Key_Escape);
            });
            QTest::keyClick(order, key);
            QVERIFY(shown);
        }
        auto* filter = form->findChild<QToolButton*>(QStringLiteral("filterSelectButton"));
        auto* panel = form->findChild<QFrame*>(QStringLiteral("FilterPanel"));
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Down}) {
            form->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(form.get()));
            filter->setFocus(Qt::TabFocusReason);
            QVERIFY(waitFor([&] { return filter->hasFocus(); }, 2000));
            // The filter pop-up is a frame and not a menu: the key click returns while it is open,
            // and it can be checked and hidden from here without a timer.
            QTest::keyClick(filter, key);
            QVERIFY(waitFor([&] { return panel->isVisible(); }, 2000));
            panel->hide();
        }
    }

    // The box holds what the tool takes: as many characters as queryLength counts.
    void queryLength() {
        open();
        // Six characters more than the box takes; the extra ones are dropped while typing.
        QTest::keyClicks(SearchBox(*form), QString(1030, QLatin1Char('q')));
        QCOMPARE(SearchBox(*form)->text().size(), 1024);
        const QString emoji = QString::fromUtf8("\xF0\x9F\x8E\xAC");
        // Two texts for which the ways of counting differ. The first has 605 characters but 1205
        // bytes in UTF-8; the second has 600 emoji that take 1200 UTF-16 units and 2400 bytes. A
        // box that used another count than queryLength would cut at the wrong place.
        for (const QString& text : {QString(600, QChar(0xE9)) + QStringLiteral(" word"), emoji.repeated(600)}) {
            SearchBox(*form)->setText(text);
            const QByteArray typed = SearchBox(*form)->text().toUtf8();
            const std::size_t length = tarnwick::queryLength(std::string_view(typed.data(), typed.size()));
            QCOMPARE(length, std::min<std::size_t>(tarnwick::queryLength(text.toUtf8().toStdString()),
                                                   tarnwick::kMaxQueryLength));
        }
        // A paste past the limit is cut, and the status line says so; one that fits says nothing.
        for (const int pasted : {1000, 1030}) {
            SearchBox(*form)->clear();
            // A known text goes in first, so that the check below sees what this paste wrote and
            // not what an earlier step left.
            StatusLabel(*form)->setText(QStringLiteral("Idle"));
            QGuiApplication::clipboard()->setText(QString(pasted, QLatin1Char('p')));
            SearchBox(*form)->paste();
            QCOMPARE(SearchBox(*form)->text().size(), std::min(pasted, 1024));
            QCOMPARE(StatusLabel(*form)->text().contains(QStringLiteral("cut to its first 1024 characters")),
                     pasted > 1024);
        }
    }

    // However long the status text, the buttons at the strip's right end keep their whole room: the
    // text is cut with "…" and is whole in its tooltip and accessible name. TARNWICK_TEST_SCALE names
    // the scale the run is set up for.
    void statusTextNeverHidesTheButtons() {
        const double scale = qEnvironmentVariableIsSet("TARNWICK_TEST_SCALE")
                                 ? qEnvironmentVariable("TARNWICK_TEST_SCALE").toDouble()
                                 : 1.0;
        // An order, every limit and a dump that is no text: the longest status line a run gives.
        QByteArray dump("\0binary\n", 8);
        // A readable record follows the binary line, so the search still has something to find.
        // Its 1073741824 is 1G in 1024-based units, between the limits of 700M and 1.5G set below.
        dump += katLine("A", "alpha", "Movies", "1073741824", "1", "9", "1", "1600000000", "1");
        dir->write(QStringLiteral("kat.txt"), dump);
        dir->write(QStringLiteral("config.ini"),
                   configFor(QStringLiteral("KAT"), dir->path(QStringLiteral("kat.txt")), QString(), QString()) +
                       "sort_order = seeds:desc\r\nmin_size = 700M\r\nmax_size = 1.5G\r\nmin_seeds = 5\r\n"
                       "since = 2020-01-01\r\nuntil = 2021-12-31\r\nverified_only = 1\r\n");
        open();
        // Checks first that the run really has the scale it was set up for; the widths below would
        // otherwise be tested at another one.
        QCOMPARE(form->devicePixelRatioF(), scale);
        search(*form, QStringLiteral("alpha"));
        const QString status = waitForCompletion(*form);
        // The status must hold both the warning about the dump and the list of limits, or it would
        // be too short to put the strip under pressure.
        QVERIFY2(status.contains(QStringLiteral("does not look like")) && status.contains(QStringLiteral("verified")),
                 qPrintable(status));
        QCOMPARE(StatusLabel(*form)->toolTip(), status);
        QCOMPARE(StatusLabel(*form)->accessibleName(), status);

        // The default size as a window manager leaves it on this screen, and narrower.
        const int screenWidth = form->screen()->availableGeometry().width();
        // On a screen 800 wide, the second width is 533 pixels.
        for (const int width : {std::min(form->width(), screenWidth), screenWidth * 2 / 3}) {
            form->resize(width, form->height());
            QVERIFY(waitFor([&] { return statusStrip1(*form)->width() == form->width(); }));
            // The strip may have its new width before its children are laid out again, so pending
            // events are handled before the buttons are measured.
            QApplication::processEvents();
            // Failures are collected, so that one message names each button that lost room, with
            // its position and size.
            QStringList cut;
            for (const char* name : {"orderSelectButton", "filterSelectButton", "sourceSelectButton"}) {
                auto* button = form->findChild<QToolButton*>(QString::fromLatin1(name));
                QVERIFY(button);
                const QRect at(button->mapTo(form.get(), QPoint(0, 0)), button->size());
                // A button counts as cut if it is hidden, reaches outside the window, or is
                // narrower than its size hint, in which case its caption would no longer fit.
                if (!button->isVisible() || !form->rect().contains(at) || button->width() < button->sizeHint().width())
                    cut << QStringLiteral("%1 at %2,%3 %4x%5 of %6 px")
                               .arg(QString::fromLatin1(name))
                               .arg(at.x())
                               .arg(at.y())
                               .arg(at.width())
                               .arg(at.height())
                               .arg(form->width());
            }
            QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
            // The text gave way, and still reads whole.
            auto* label = dynamic_cast<ElidedLabel*>(StatusLabel(*form));
            QVERIFY(label);
            // The text has to be shortened at both widths; if it fitted, the check of the buttons
            // would prove nothing. The label still returns the full text from text(), so a
            // shortened display does not lose any of it.
            QVERIFY2(label->elided(), qPrintable(QString::number(label->width())));
            QCOMPARE(label->text(), status);
        }
    }

    // The window opens wholly on its screen: at its design size where that fits (the screen of
    // twice the scale) and maximized where it does not (the plain test screen, 800 wide), as at 2x
    // on a 1920x1080 desktop, where the status strip opened below the screen's edge.
    void windowOpensWithinItsScreen() {
        // Does not use open(), because the design size has to be read between building the window
        // and showing it.
        loadSettings();
        form = std::make_unique<MainForm>();
        // Taken before showFitted(), which may maximize the window and so change its size.
        const QSize design = form->size();
        const QRect free = form->screen()->availableGeometry();
        form->showFitted();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        // Both dimensions must fit; a window that is too wide or too high is expected to be
        // maximized.
        const bool fits = design.width() <= free.width() && design.height() <= free.height();
        QVERIFY(waitFor([&] { return fits ? form->size() == design : form->isMaximized(); }));
        // frameGeometry() includes the title bar and borders, which must lie on the screen as
        // well.
        QVERIFY(waitFor([&] { return free.contains(form->frameGeometry()); }));
        for (const char* name : {"orderSelectButton", "filterSelectButton", "sourceSelectButton"}) {
            auto* button = form->findChild<QToolButton*>(QString::fromLatin1(name));
            QVERIFY(button);
            // Global coordinates, since the rectangle they are compared with belongs to the screen
            // and not to the window.
            const QRect at(button->mapToGlobal(QPoint(0, 0)), button->size());
            QVERIFY2(free.contains(at), name);
        }
    }

    // A path or a dump's warning in the status line reads as written, in the line and its tooltip.
    void statusTextIsNeverMarkup() {
        ElidedLabel label;
        // Holds tags, quotes and a ready-made entity. If it were taken as markup, the tags would
        // vanish and "&amp;" would shrink to "&".
        const QString text = QStringLiteral("<b>Stopped</b>: \"/d/<img src='x'>k.txt\" &amp; more");
        label.setFullText(text);
        QCOMPARE(label.textFormat(), Qt::PlainText);
        QTextDocument tip;
        // The tooltip is parsed as HTML and turned back into plain text, which must equal the
        // original. This works only if the label escapes the text for the tooltip.
        tip.setHtml(label.toolTip());
        QCOMPARE(tip.toPlainText(), text);
    }

    void controlsAsDesigned() {
        open();
        QCOMPARE(SearchBtn(*form)->text(), QStringLiteral("SEARCH"));
        QCOMPARE(SearchBtn(*form)->font().pointSizeF(), 9.75);
        QCOMPARE(SearchBox(*form)->font().pointSizeF(), 8.25);
        // QFontInfo describes the font that is really used and not the one requested, so this also
        // catches a missing font replaced by a proportional one.
        QVERIFY(QFontInfo(SearchBtn(*form)->font()).fixedPitch());
        QVERIFY(QFontDatabase::families().contains(QFontInfo(SearchBox(*form)->font()).family()));
        QCOMPARE(SearchBox(*form)->palette().color(QPalette::Text), QColor(0x70, 0x80, 0x90));
        QCOMPARE(SearchBtn(*form)->palette().color(QPalette::ButtonText), QColor(0x2F, 0x4F, 0x4F));
        QCOMPARE(ProgressBar(*form)->minimum(), 0);
        QCOMPARE(ProgressBar(*form)->maximum(), 100);
        QVERIFY(!statusStrip1(*form)->isSizeGripEnabled());
        QCOMPARE(StatusTimer(*form)->interval(), 250);
        // The status timer must not run while the window is idle after opening.
        QVERIFY(!StatusTimer(*form)->isActive());
        QVERIFY(!form->windowIcon().isNull());

        // Each menu becomes one string of its title and entries, such as "Help: Usage, About", so
        // a single comparison covers names, order and number.
        QStringList menus;
        for (QAction* top : menuStrip1(*form)->actions()) {
            QStringList entries;
            for (QAction* entry : top->menu()->actions()) entries.append(entry->text());
            menus.append(top->text() + QStringLiteral(": ") + entries.join(QStringLiteral(", ")));
        }
        QCOMPARE(menus, (QStringList{"File: Exit", "Edit: Settings", "Tools: Magnet Grabber", "Help: Usage, About"}));
        QStringList sources;
        for (QAction* entry : sourceSelectButton(*form)->menu()->actions()) sources.append(entry->text());
        QCOMPARE(sources, (QStringList{"Bitsnoop", "ThePirateBay", "KickassTorrents", "All dumps"}));
    }

    void menuEntriesOpenTheirDialogs() {
        open();
        SearchBtn(*form)->setText(QStringLiteral("MORE"));
        QCOMPARE(dialogTitle(settingsToolStripMenuItem(*form)), QStringLiteral("Settings"));
        // Opening Settings resets the button, even though the dialog was closed without a change.
        QCOMPARE(SearchBtn(*form)->text(), QStringLiteral("SEARCH"));
        QCOMPARE(dialogTitle(aboutToolStripMenuItem(*form)), QStringLiteral("About Tarnwick"));
        QCOMPARE(dialogTitle(helpToolStripMenuItem(*form)), QStringLiteral("Help"));
    }
};

// The class with Q_OBJECT is defined in this source file and not in a header, so the moc output
// has to be included after it; without that the program would not link.
TARNWICK_WINDOW_TEST_MAIN(WindowPanelTest)
#include "window_panel_test.moc"
