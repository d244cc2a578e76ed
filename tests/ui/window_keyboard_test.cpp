#include <functional>
#include <memory>

#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWebEngineView>

#include "config/config_store.h"
#include "ui/main_form.h"
#include "window_main.h"
#include "window_support.h"

using namespace windowtest;

namespace {

// 450,000 lines of 100 bytes, a hit for 'zeta' on every 150th: 666 hits in each chunk of
// 10,000,000 bytes, so that a stop right after the start ends the run (RESUME) and the runs after it
// stop at the result limit (MORE).
const QByteArray& keyboardDump() {
    static const QByteArray dump = evenKatDump(150);
    return dump;
}

QWidget* focused() {
    return QApplication::focusWidget();
}

// Whether the focus shows on `widget`, which has it: drawn with the focus it differs from drawn
// without. The focus is given back as Tab gives it.
bool focusShows(QWidget* widget) {
    if (!widget || !widget->hasFocus()) return false;
    const QImage with = widget->grab().toImage();
    widget->clearFocus();
    const QImage without = widget->grab().toImage();
    widget->setFocus(Qt::TabFocusReason);
    return with != without && widget->hasFocus();
}

// Presses `key` in the modal window that `open` opens, once it shows, after `inside` has looked at
// it (with its focus widget); returns whether one opened and `window` is active again.
bool pressInModal(QWidget* window, const std::function<void()>& open, Qt::Key key,
                  const std::function<void(QWidget* modal)>& inside = {}) {
    bool seen = false;
    auto closed = std::make_shared<bool>(true);
    auto* poll = new QTimer;
    poll->setInterval(10);
    // The modal window shows before its focus widget has the focus: under load the focus may still
    // be in the window behind it, where the key would not reach the modal one.
    QObject::connect(poll, &QTimer::timeout, poll, [&seen, closed, poll, key, inside] {
        QWidget* modal = QApplication::activeModalWidget();
        QWidget* focus = QApplication::focusWidget();
        if (!modal || !modal->isVisible() || !focus || (focus != modal && !modal->isAncestorOf(focus))) return;
        poll->stop();
        poll->deleteLater();
        seen = true;
        if (inside) inside(modal);
        QTest::keyClick(QApplication::focusWidget(), key);
        // A key that does not close it fails the test instead of leaving it open for ever.
        QPointer<QWidget> left = modal;
        QTimer::singleShot(10000, [left, closed] {
            if (left && left->isVisible() && *closed) {
                *closed = false;
                left->close();
            }
        });
    });
    poll->start();
    open();
    if (!seen) delete poll;
    if (!*closed) return false;
    // The focus goes back to where it was once the modal window has closed, the window active
    // again as a window manager makes it.
    waitFor([] { return QApplication::activeModalWidget() == nullptr; }, 5000);
    if (QApplication::activeWindow() != window) window->activateWindow();
    return seen && QTest::qWaitForWindowActive(window);
}

// Runs `act` once `popup` shows, then does `open`, which may block while it shows (a drop-down
// button runs its menu in a loop of its own); returns whether it showed.
bool whileShown(QWidget* popup, const std::function<void()>& open, const std::function<void()>& act) {
    bool seen = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, popup, [&] {
        if (!popup->isVisible()) return;
        poll.stop();
        seen = true;
        act();
    });
    poll.start();
    open();
    waitFor([&] { return seen && !popup->isVisible(); }, 5000);
    return seen;
}

}  // namespace

// The whole window by keyboard alone, each control showing the focus it has.
class WindowKeyboardTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<WorkDir> dir;
    std::unique_ptr<MainForm> form;

    void tab(bool forward = true) {
        QWidget* from = focused();
        QTest::keyClick(from, Qt::Key_Tab, forward ? Qt::NoModifier : Qt::ShiftModifier);
        waitFor([&] { return focused() != from; }, 2000);
    }

    // The view has the focus and shows it: a focused link's ring, or the frame of a page without one.
    bool viewFocusShows() {
        const QString script = QStringLiteral(
            "document.hasFocus() && (document.activeElement !== document.body"
            " ? document.activeElement.matches(':focus-visible')"
            " : document.documentElement.style.outline !== '')");
        return Browser(*form)->isAncestorOf(focused()) &&
               waitFor([&] { return evalJs(Browser(*form)->page(), script).toBool(); }, 5000);
    }

    // Opens menu `index` of the menu bar with Alt and the arrows and returns it, its first entry
    // highlighted.
    QMenu* openMenu(int index) {
        // A closed menu gives the activation back, as a window manager does.
        if (QApplication::activeWindow() != form.get()) {
            QApplication::setActiveWindow(form.get());
            if (!waitFor([&] { return QApplication::activeWindow() == form.get() && focused(); }, 2000)) return nullptr;
        }
        QTest::keyClick(focused(), Qt::Key_Alt);
        for (int i = 0; i < index; ++i) QTest::keyClick(menuStrip1(*form), Qt::Key_Right);
        QTest::keyClick(menuStrip1(*form), Qt::Key_Down);
        QMenu* menu = menuStrip1(*form)->actions().at(index)->menu();
        return waitFor([&] { return menu->isVisible() && menu->activeAction() != nullptr; }, 2000) ? menu : nullptr;
    }

    // Walks every tab stop of `dialog` once, each with its focus shown.
    static QStringList walkDialog(QWidget* dialog) {
        QStringList hidden;
        QWidget* start = QApplication::focusWidget();
        QWidget* at = start;
        for (int step = 0; at != nullptr && step < 20; ++step) {
            if (!focusShows(at)) hidden << at->objectName();
            QTest::keyClick(at, Qt::Key_Tab);
            at = QApplication::focusWidget();
            if (at == start || !dialog->isAncestorOf(at)) break;
        }
        return hidden;
    }

private Q_SLOTS:
    void init() {
        dir = std::make_unique<WorkDir>();
        dir->write(QStringLiteral("kat.txt"), keyboardDump());
        dir->write(QStringLiteral("config.ini"),
                   configFor(QStringLiteral("KAT"), dir->path(QStringLiteral("kat.txt")), QString(), QString()));
        loadSettings();
        form = openWindow();
        QVERIFY(form);
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
    }

    void cleanup() {
        form.reset();
        dir.reset();
    }

    void searchStopResumeAndMore() {
        QCOMPARE(focused(), SearchBox(*form));
        QVERIFY(focusShows(SearchBox(*form)));
        QTest::keyClicks(SearchBox(*form), QStringLiteral("zeta"));
        // Enter searches, Enter in the confirmation answers Yes, and Enter in the query box once the
        // button reads STOP stops the run.
        QTimer stopper;
        stopper.setInterval(0);
        connect(&stopper, &QTimer::timeout, this, [&] {
            if (SearchBtn(*form)->text() != QStringLiteral("STOP") || QApplication::activeModalWidget()) return;
            stopper.stop();
            QTest::keyClick(SearchBox(*form), Qt::Key_Return);
        });
        stopper.start();
        QVERIFY(pressInModal(
            form.get(), [&] { QTest::keyClick(SearchBox(*form), Qt::Key_Return); }, Qt::Key_Return));
        QVERIFY(waitFor([&] { return !stopper.isActive(); }));
        const QString stopped = waitForCompletion(*form);
        QVERIFY2(stopped.startsWith(QStringLiteral("Stopped: ")), qPrintable(stopped));
        QCOMPARE(SearchBtn(*form)->text(), QStringLiteral("RESUME"));
        QCOMPARE(focused(), SearchBox(*form));
        tab();
        QCOMPARE(focused(), SearchBtn(*form));
        QVERIFY(focusShows(SearchBtn(*form)));
        // RESUME and MORE ask nothing: Enter on the button goes on until the dump is read.
        QStringList captions;
        for (int page = 0; page < 8 && SearchBtn(*form)->text() != QStringLiteral("SEARCH"); ++page) {
            QTest::keyClick(SearchBtn(*form), Qt::Key_Return);
            waitForCompletion(*form);
            captions << SearchBtn(*form)->text();
            QCOMPARE(focused(), SearchBtn(*form));
        }
        QVERIFY2(captions.contains(QStringLiteral("MORE")) && captions.last() == QStringLiteral("SEARCH"),
                 qPrintable(captions.join(QLatin1Char(' '))));
        tab();
        QVERIFY(viewFocusShows());
    }

    void stripButtonsAndPanel() {
        SearchBtn(*form)->setFocus(Qt::TabFocusReason);
        tab();
        QVERIFY(viewFocusShows());
        tab();
        auto* order = form->findChild<QToolButton*>(QStringLiteral("orderSelectButton"));
        QCOMPARE(focused(), order);
        QVERIFY(focusShows(order));
        bool highlighted = false;
        QVERIFY(whileShown(
            order->menu(), [&] { QTest::keyClick(order, Qt::Key_Down); },
            [&] {
                // The order in force is highlighted; the next one is chosen.
                highlighted = order->menu()->activeAction() != nullptr;
                QTest::keyClick(order->menu(), Qt::Key_Down);
                QTest::keyClick(order->menu(), Qt::Key_Return);
            }));
        QVERIFY(highlighted);
        QCOMPARE(order->text(), QStringLiteral("Order: Most seeds"));

        QVERIFY(waitFor([&] { return focused() == order; }, 2000));
        tab();
        auto* filter = form->findChild<QToolButton*>(QStringLiteral("filterSelectButton"));
        QCOMPARE(focused(), filter);
        QVERIFY(focusShows(filter));
        auto* panel = form->findChild<QFrame*>(QStringLiteral("FilterPanel"));
        QTest::keyClick(filter, Qt::Key_Return);
        QVERIFY(waitFor([&] { return panel->isVisible(); }, 2000));
        QVERIFY(panel->isAncestorOf(focused()));
        QVERIFY(focusShows(focused()));
        QTest::keyClicks(focused(), QStringLiteral("1K"));
        QTest::keyClick(focused(), Qt::Key_Return);
        QVERIFY(!panel->isVisible());
        QCOMPARE(filter->text(), QStringLiteral("Filter: on"));

        filter->setFocus(Qt::TabFocusReason);
        tab();
        QCOMPARE(focused(), sourceSelectButton(*form));
        QVERIFY(focusShows(sourceSelectButton(*form)));
        QMenu* sources = sourceSelectButton(*form)->menu();
        QString chosen;
        QVERIFY(whileShown(
            sources, [&] { QTest::keyClick(sourceSelectButton(*form), Qt::Key_Return); },
            [&] {
                QTest::keyClick(sources, Qt::Key_Down);
                if (sources->activeAction()) chosen = sources->activeAction()->text();
                QTest::keyClick(sources, Qt::Key_Return);
            }));
        QVERIFY(!chosen.isEmpty());
        QCOMPARE(sourceSelectButton(*form)->text(), "Source: " + chosen);

        sourceSelectButton(*form)->setFocus(Qt::TabFocusReason);
        tab();
        QCOMPARE(focused(), CatBtn(*form));
        QVERIFY(focusShows(CatBtn(*form)));
        QTest::keyClick(CatBtn(*form), Qt::Key_Space);
        QVERIFY(CatPanel(*form)->isVisible());
        // Back into the shown panel: each box shows its focus and Space ticks it.
        QStringList hidden;
        for (int box = 11; box >= 1; --box) {
            tab(false);
            QVERIFY(CatPanel(*form)->isAncestorOf(focused()));
            if (!focusShows(focused())) hidden << focused()->objectName();
        }
        QVERIFY2(hidden.isEmpty(), qPrintable(hidden.join(QLatin1Char(' '))));
        const bool ticked = checkBox1(*form)->isChecked();
        QTest::keyClick(focused(), Qt::Key_Space);
        QCOMPARE(checkBox1(*form)->isChecked(), !ticked);
    }

    void menusAndDialogs() {
        struct Entry {
            int menu;
            int row;
            const char* title;  // of the dialog it opens; none for the magnet grabber's page
        };
        const Entry entries[] = {{1, 0, "Settings"}, {2, 0, nullptr}, {3, 0, "Help"}, {3, 1, "About Tarnwick"}};
        for (const Entry& e : entries) {
            QMenu* menu = openMenu(e.menu);
            QVERIFY2(menu, e.title);
            for (int i = 0; i < e.row; ++i) QTest::keyClick(menu, Qt::Key_Down);
            QCOMPARE(menu->activeAction(), menu->actions().at(e.row));
            if (!e.title) {
                QTest::keyClick(menu, Qt::Key_Return);
                QVERIFY(waitFor([&] { return countElements(*form, QStringLiteral("input, textarea")) > 0; }));
                continue;
            }
            QString title;
            QStringList hidden;
            QVERIFY(pressInModal(
                form.get(), [&] { QTest::keyClick(menu, Qt::Key_Return); }, Qt::Key_Escape,
                [&](QWidget* dialog) {
                    title = dialog->windowTitle();
                    hidden = walkDialog(dialog);
                }));
            QCOMPARE(title, QString::fromLatin1(e.title));
            QVERIFY2(hidden.isEmpty(), qPrintable(title + ": " + hidden.join(QLatin1Char(' '))));
            QVERIFY(waitFor([] { return QApplication::activeModalWidget() == nullptr; }, 2000));
        }
        // File, Exit closes the window.
        QMenu* file = openMenu(0);
        QVERIFY(file);
        QTest::keyClick(file, Qt::Key_Return);
        QVERIFY(waitFor([&] { return !form->isVisible(); }, 2000));
    }
};

TARNWICK_WINDOW_TEST_MAIN(WindowKeyboardTest)
#include "window_keyboard_test.moc"
