/*
 * Opens the About and Help dialogs, and Settings where closing matters, and checks what the user
 * sees and can do: texts, fonts, fit, window frame, Tab order, links and Escape. Controls are
 * found by object name and their text is compared as shown, without markup. Before each test row,
 * init routes bitcoin and https links to one catcher object and empties its list, so a link test
 * clicks or presses a key and then compares the caught addresses. cleanup removes the routes
 * again.
 */
#include <QDesktopServices>
#include <QLabel>
#include <QScrollBar>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QUrl>
#include <QtTest>
#include <memory>

#include "config_folder.h"
#include "dialogs/about_form.h"
#include "dialogs/help_form.h"
#include "dialogs/settings_form.h"
#include "resources/dialog_settings.h"

namespace settings = tarnwick::dialog_settings;

namespace {

// Catches what the dialogs hand to the system instead of starting a real handler.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // In the order they came. Tests compare the whole list, so a link that opens twice fails like
    // one that does not open.
    QList<QUrl> opened;
public Q_SLOTS:
    // QDesktopServices calls this by the name given to setUrlHandler, through the meta-object
    // system, so it must stay a slot called "open" that takes a QUrl.
    void open(const QUrl& url) { opened << url; }
};

// The text as a user reads it, from a text box or a label. A label not marked as plain text goes
// through an HTML fragment, which strips the link markup and keeps the visible words. Other kinds
// of widget, and null, give a null string.
QString shownText(const QWidget* widget) {
    if (auto* box = qobject_cast<const QTextEdit*>(widget)) return box->toPlainText();
    auto* label = qobject_cast<const QLabel*>(widget);
    if (!label) return QString();
    return label->textFormat() == Qt::PlainText ? label->text()
                                                : QTextDocumentFragment::fromHtml(label->text()).toPlainText();
}

// Widgets that Tab can reach.
QStringList tabStops(const QWidget* dialog) {
    // Searches all levels of children and tests the Tab bit, which strong and wheel focus contain
    // as well. A widget without an object name adds an empty string, so it too makes a comparison
    // with the expected names fail.
    QStringList names;
    for (const QWidget* w : dialog->findChildren<QWidget*>())
        if (w->focusPolicy() & Qt::TabFocus) names << w->objectName();
    return names;
}

// The click lands in the middle of the label, so the link text has to cover that point. A failed
// check in here returns just from this helper; the caller goes on and then fails on its list of
// opened addresses.
void clickLink(QWidget* dialog, const QString& name) {
    auto* link = dialog->findChild<QLabel*>(name);
    QVERIFY(link);
    QTest::mouseClick(link, Qt::LeftButton, {}, link->rect().center());
}

void expectFixedFrame(const QWidget* dialog) {
    // Equal minimum and maximum sizes are what keeps the user from resizing the window.
    QCOMPARE(dialog->minimumSize(), dialog->maximumSize());
    QVERIFY(!(dialog->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QVERIFY(dialog->windowFlags() & Qt::WindowCloseButtonHint);
}

// One entry for each line on screen, with empty entries for blank lines. The label's text is split
// at line feeds before it is compared, so moving a line break in the dialog fails the test even if
// the words stay the same.
const QStringList kQueryRules = {
    "There are only a few simple rules you need to know when writing search",
    "queries. A search query will be broken into words separated by spaces",
    "and the torrents with the most matching words in their title will be shown",
    "first, but you will be shown results matching any single word.",
    "",
    "To search for an exact phrase you can wrap the phrase in double quotes.",
    "You can also combine normal search terms with exact search terms.",
    "",
    "An example search query: \"alice in wonderland\" 1951",
    "",
    "The above query will display results which contain \"1951\" or \"alice in",
    "wonderland\" but it will rank results containing both search terms higher.",
    "",
    "You may also exclude results containing specific terms by placing a tilde",
    "(~) character before the search term. You can exclude multiple terms.",
    "",
    "An example search query: programming ~python ~ruby",
    "",
    "That search query will return results with the term \"programming\" in their",
    "title but won't show results which contain the terms \"python\" or \"ruby\".",
    "",
    "To exclude a term in double quotes place the ~ after the first quote.",
};

}  // namespace

// The private slots are the tests. Qt Test runs a function ending in _data first to fill the
// table, then calls the test of the same name once for each row, with init before and cleanup
// after every row.
class DialogsAboutHelp : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Handlers are registered per scheme for the whole process. The list is emptied here because
    // catcher_ is shared by all tests and would otherwise still hold the addresses of the row
    // before.
    void init() {
        QDesktopServices::setUrlHandler(QStringLiteral("bitcoin"), &catcher_, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher_, "open");
        catcher_.opened.clear();
    }
    // Takes the handlers out again so that the process-wide table does not keep pointing at
    // catcher_.
    void cleanup() {
        QDesktopServices::unsetUrlHandler(QStringLiteral("bitcoin"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    }

    void aboutTexts_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::newRow("productName") << "productName"
                                     << "Tarnwick";
        // The version macro has to expand to a string literal, since it is joined to "Version " at
        // compile time.
        QTest::newRow("versionText") << "versionText"
                                     << "Version " TARNWICK_PROJECT_VERSION;
        QTest::newRow("companyName") << "companyName" << QString::fromUtf8(settings::kCompanyName);
        QTest::newRow("copyrightText") << "copyrightText" << QString::fromUtf8(settings::kCopyright);
        QTest::newRow("label1") << "label1"
                                << "Donate BTC:";
        QTest::newRow("donateLink") << "donateLink" << QString::fromUtf8(settings::kDonateAddress);
        QTest::newRow("infoTextBox")
            << "infoTextBox"
            << "This application is designed to perform offline searches of magnet dump files provided by the KAT "
               "and Bitsnoop API's (both of which are now offline). It can also search magnet dump files for The "
               "Pirate Bay which have been created in csv format using tpb-parser or a similar tool.";
    }
    void aboutTexts() {
        QFETCH(QString, name);
        QFETCH(QString, text);
        for (int opening = 0; opening < 2; ++opening) {  // each opening is a fresh dialog, filled anew
            AboutForm about;
            about.show();
            QCOMPARE(about.windowTitle(), QStringLiteral("About Tarnwick"));
            const QWidget* control = about.findChild<QWidget*>(name);
            QVERIFY(control);
            QCOMPARE(shownText(control), text);
            // geometry() is relative to the control's parent and rect() to the dialog, so this
            // comparison fits controls that sit directly on the dialog.
            QVERIFY(about.rect().contains(control->geometry()));
            // A label narrower than its size hint would cut its text off; the text box is left
            // out, as it is checked for scrolling in the next test.
            if (auto* label = qobject_cast<const QLabel*>(control))
                QVERIFY(label->width() >= label->sizeHint().width());
        }
    }

    void aboutFrameAndLink() {
        AboutForm about;
        about.show();
        expectFixedFrame(&about);
        // The link must be the sole Tab stop, so the read-only description box may not take the
        // focus by Tab.
        QCOMPARE(tabStops(&about), QStringList{"donateLink"});
        auto* info = about.findChild<QTextEdit*>(QStringLiteral("infoTextBox"));
        QVERIFY(info->isReadOnly());
        // The whole description shows without scrolling.
        QCOMPARE(info->verticalScrollBar()->maximum(), 0);
        clickLink(&about, QStringLiteral("donateLink"));
        // The address opened is kDonateUri, while the label shows kDonateAddress; the two
        // constants have to be kept in step.
        QCOMPARE(catcher_.opened, QList<QUrl>{QUrl(QString::fromUtf8(settings::kDonateUri))});
        QVERIFY(about.isVisible());
    }

    // A minimised dialog comes back with its main window, and Escape closes it like its close box.
    void transientAndClosedByEscape_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("About") << "About";
        QTest::newRow("Help") << "Help";
        QTest::newRow("Settings") << "Settings";
    }
    void transientAndClosedByEscape() {
        QFETCH(QString, kind);
        // Closing Settings writes config.ini into the current directory, so this fresh folder must
        // exist before the dialog. The order of the three locals matters at the end too: the
        // dialog goes first, then its parent, which therefore never deletes a dialog the
        // unique_ptr still owns, and the folder last.
        ConfigFolder folder;
        QWidget main;
        main.show();
        std::unique_ptr<QDialog> dialog;
        if (kind == QLatin1String("About")) dialog = std::make_unique<AboutForm>(&main);
        if (kind == QLatin1String("Help")) dialog = std::make_unique<HelpForm>(&main);
        if (kind == QLatin1String("Settings")) dialog = std::make_unique<SettingsForm>(&main);
        dialog->show();
        // Waits until the window system has really shown the dialog; the window handle and the
        // state changes below depend on that.
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        QVERIFY(dialog->windowHandle());
        QCOMPARE(dialog->windowHandle()->transientParent(), main.windowHandle());
        expectFixedFrame(dialog.get());
        // Minimised on its own, the dialog comes back with its main window.
        dialog->setWindowState(Qt::WindowMinimized);
        // Both windows are now minimised and just the main one is restored by the test, so the
        // dialog must come back by following it.
        main.setWindowState(Qt::WindowMinimized);
        main.setWindowState(Qt::WindowNoState);
        // The state may change only after events have been handled, so this runs the event loop
        // for up to two seconds instead of checking at once.
        QVERIFY(QTest::qWaitFor([&] { return !dialog->isMinimized(); }, 2000));
        // The key goes to the control that has the focus, as a real key press would, so a control
        // that swallowed Escape would fail the test. Without a focused control the dialog gets it
        // directly.
        QWidget* target = dialog->focusWidget() ? dialog->focusWidget() : dialog.get();
        QTest::keyClick(target, Qt::Key_Escape);
        QVERIFY(!dialog->isVisible());
        QCOMPARE(dialog->result(), int(QDialog::Rejected));
        // Settings saves on every close, this one too.
        QCOMPARE(!folder.read().isNull(), kind == QLatin1String("Settings"));
    }

    // Each row names a label, its lines as shown and its font size: 15.75 points for headings and
    // 9.75 for the rest.
    void helpTexts_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<double>("points");
        QTest::newRow("label1") << "label1" << QStringList{"Getting Started"} << 15.75;
        QTest::newRow("label3") << "label3"
                                << QStringList{"Tarnwick allows you to perform offline torrent searches. Before",
                                               "you can run a search you will need to download the magnet dump files:"}
                                << 9.75;
        QTest::newRow("downDumpLink") << "downDumpLink" << QStringList{QString::fromUtf8(settings::kDumpDownloadPage)}
                                      << 9.75;
        QTest::newRow("label4")
            << "label4"
            << QStringList{"Once you have aquired the dump file(s) adjust your settings accordingly.",
                           "The button in the bottom right corner lets you select a target dump file."}
            << 9.75;
        QTest::newRow("label5") << "label5" << QStringList{"Search Queries"} << 15.75;
        QTest::newRow("label2") << "label2" << kQueryRules << 9.75;
        QTest::newRow("label6") << "label6" << QStringList{"Orders and Filters"} << 15.75;
        QTest::newRow("label7") << "label7"
                                << QStringList{
                                       "The Order button at the bottom sorts the hits of the whole dump, the",
                                       "Filter button keeps only hits within limits. What each source has:",
                                       "  KickassTorrents: relevance, seeds, peers, size, date, files;",
                                       "    limits on size, seeds, date, verified",
                                       "  ThePirateBay: relevance, size, date, files;",
                                       "    limits on size, date",
                                       "  Bitsnoop: relevance;",
                                       "    no limits",
                                       "Sizes take K, M, G or T (1024-based, as the page shows them): 700M, 1.5G.",
                                       "A hit without the value fails a limit on it and comes last in its order.",
                                       "A date limit compares the date the page shows, from and to that day.",
                                   }
                                << 9.75;
        QTest::newRow("label8") << "label8" << QStringList{"All Dumps"} << 15.75;
        QTest::newRow("label9") << "label9"
                                << QStringList{
                                       "All dumps, the source menu's last entry, searches every dump set (two or",
                                       "more) as one: a torrent listed in several, or twice in one, is one result,",
                                       "shown at its best hit with the sources that list it. Every order ranks the",
                                       "whole collection, relevance too. The boxes are ThePirateBay's categories",
                                       "(KickassTorrents' Anime counts as TV, its Music as Audio); the orders and",
                                       "limits are those of any dump set. A dump not found is left out.",
                                   }
                                << 9.75;
    }
    void helpTexts() {
        QFETCH(QString, name);
        QFETCH(QStringList, lines);
        QFETCH(double, points);
        HelpForm help;
        help.show();
        QCOMPARE(help.windowTitle(), QStringLiteral("Help"));
        auto* label = help.findChild<QLabel*>(name);
        QVERIFY(label);
        QCOMPARE(shownText(label).split(QLatin1Char('\n')), lines);
        // Without word wrap, lines break just where the text says, so the size hint covers the
        // longest line and the width check below can detect cut-off text.
        QVERIFY(!label->wordWrap());
        // family() returns the name that was asked for, not the font the platform found for it, so
        // this holds on a machine without that font.
        QCOMPARE(label->font().family(), QStringLiteral("Lucida Sans Unicode"));
        QCOMPARE(label->font().pointSizeF(), points);
        // Nothing is cut off or pushed outside.
        QVERIFY(label->width() >= label->sizeHint().width());
        QVERIFY(label->height() >= label->sizeHint().height());
        QVERIFY(help.rect().contains(label->geometry()));
    }

    void helpLayoutAndLink() {
        HelpForm help;
        help.show();
        expectFixedFrame(&help);
        QCOMPARE(tabStops(&help), QStringList{"downDumpLink"});
        const QStringList topToBottom{"label1", "label3", "downDumpLink", "label4",
                                      "label5", "label2", "label6",       "label7"};
        for (int i = 1; i < topToBottom.size(); ++i) {
            const QRect above = help.findChild<QLabel*>(topToBottom[i - 1])->geometry();
            const QRect below = help.findChild<QLabel*>(topToBottom[i])->geometry();
            // bottom() is the last row inside a rectangle, so labels that touch still pass: one at
            // 10 with height 20 ends at 29 and the next may start at 30. The message names the
            // lower label of the failing pair.
            QVERIFY2(above.bottom() < below.top(), qPrintable(topToBottom[i]));
        }
        clickLink(&help, QStringLiteral("downDumpLink"));
        QCOMPARE(catcher_.opened, QList<QUrl>{QUrl(QString::fromUtf8(settings::kDumpDownloadPage))});
        QVERIFY(help.isVisible());
    }

    // Qt has separate codes for the main Enter key (Key_Return) and the keypad one (Key_Enter), so
    // each gets a row. The flag picks the dialog: true for About, false for Help.
    void linksFollowEnterAndSpace_data() {
        QTest::addColumn<bool>("about");
        QTest::addColumn<int>("key");
        QTest::addColumn<QUrl>("url");
        const QUrl donate(QString::fromUtf8(settings::kDonateUri));
        const QUrl dumps(QString::fromUtf8(settings::kDumpDownloadPage));
        QTest::newRow("About, Enter") << true << int(Qt::Key_Return) << donate;
        QTest::newRow("About, Space") << true << int(Qt::Key_Space) << donate;
        QTest::newRow("Help, Enter") << false << int(Qt::Key_Return) << dumps;
        QTest::newRow("Help, keypad Enter") << false << int(Qt::Key_Enter) << dumps;
    }
    // The link is the one control with the focus: the keyboard follows it as the mouse does.
    void linksFollowEnterAndSpace() {
        QFETCH(bool, about);
        QFETCH(int, key);
        QFETCH(QUrl, url);
        std::unique_ptr<QWidget> dialog;
        if (about)
            dialog = std::make_unique<AboutForm>();
        else
            dialog = std::make_unique<HelpForm>();
        dialog->show();
        auto* link = dialog->findChild<QLabel*>(about ? QStringLiteral("donateLink") : QStringLiteral("downDumpLink"));
        QVERIFY(link);
        // Gives the link the focus explicitly, so the test does not depend on which control the
        // dialog focuses when it opens.
        link->setFocus();
        QTest::keyClick(link, Qt::Key(key));
        // Exactly one address: init emptied the list, and a key press handled twice would add a
        // second entry.
        QCOMPARE(catcher_.opened, QList<QUrl>{url});
        QVERIFY(dialog->isVisible());
    }

private:
    // A member, so it outlives every row for which init registers its address as the handler.
    UrlCatcher catcher_;
};

// Makes the main function that runs the slots above. The moc file is included after it because
// classes with Q_OBJECT are defined in this source file and not in a header.
QTEST_MAIN(DialogsAboutHelp)
#include "dialogs_about_help_test.moc"
