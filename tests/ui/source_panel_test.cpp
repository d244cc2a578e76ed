/*
 * Drives a SourcePanel against an in-memory view and checks what the view and the GLOBALS settings
 * hold afterwards. The panel calls the fake's setters, and those that change a tick or the button
 * text call straight back into the panel, so handler chains run synchronously inside one click.
 * Every panel shares the static GLOBALS fields, so a test sets the ones it depends on before
 * loading. Most tests follow the order of wiring the view to the panel, storing a source, calling
 * MainForm_Load, clicking, then comparing; the closing tests also compare the bytes of config.ini.
 */
#include "ui/source_panel.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "config/globals.h"
#include "tests/support/temp_dir.h"

namespace tarnwick {
namespace {

using Ticks = std::array<bool, 10>;  // boxes 1 to 10
// Position i stands for box i + 1, so the first value is "All" and the third is box 3.
constexpr Ticks kAll = {true, true, true, true, true, true, true, true, true, true};
constexpr Ticks kNone = {};

// The panel's controls as the toolkit behaves: a setter that changes a value runs the control's
// change handler at once; a user click on a disabled box does nothing.
struct FakePanelView : SourcePanelView {
    // Filled in after construction, because the panel's constructor already needs the view. It
    // must be set before any tick or button text changes, since those setters call through it.
    SourcePanel* panel = nullptr;

    // All three sources are present from the start, so a whole-map comparison with only() works
    // even when none is checked.
    std::map<Source, bool> entries{{Source::BIT, false}, {Source::TPB, false}, {Source::KAT, false}};
    // This equals the text expected when nothing is chosen, so loading an unmatched source changes
    // no text and fires no text handler.
    std::string buttonText = "Source: none";
    // Indexed by box number: slot 0 is unused, 1 to 10 are the category boxes and 11 is the case
    // box.
    std::array<bool, 12> ticked{};
    std::array<bool, 12> enabled{};
    std::array<std::string, 12> labels{};
    bool visible = false;
    bool stretched = false;
    // Starts as something other than "SEARCH", so that a reset can be seen.
    std::string caption = "MORE";

    // Gives the boxes a starting state of enabled with the KAT labels. Tests that load an
    // unmatched source still expect these labels afterwards.
    FakePanelView() {
        enabled.fill(true);
        const auto& kat = categoryLabels(Source::KAT);
        for (int box = 1; box <= 10; ++box) labels[box] = kat[box - 1];
        labels[11] = "Case Sensitive";
    }

    bool entryChecked(std::size_t e) override { return entries.at(sourceEntries()[e].source); }
    void setEntryChecked(std::size_t e, bool c) override { entries[sourceEntries()[e].source] = c; }
    void setSourceButtonText(const std::string& t) override {
        // Setting the same text again is silent, so the handler runs once for each real change and
        // not for each call.
        if (t == buttonText) return;
        buttonText = t;
        panel->sourceSelectButton_TextChanged();
    }
    bool boxTicked(int n) override { return ticked.at(n); }
    void setBoxTicked(int n, bool t) override {
        // This check ends the nested callbacks. When box 3 is unticked, the panel's handler
        // unticks box 1, which enters boxChanged again; once a box already has the wanted value,
        // the chain stops.
        if (ticked.at(n) == t) return;
        // Stored before the handler runs, so the panel reads the new value if it asks for the box
        // during the callback.
        ticked[n] = t;
        panel->boxChanged(n);
    }
    bool boxEnabled(int n) override { return enabled.at(n); }
    void setBoxEnabled(int n, bool e) override { enabled.at(n) = e; }
    void setBoxLabel(int n, const std::string& l) override { labels.at(n) = l; }
    bool panelVisible() override { return visible; }
    void setPanelVisible(bool v) override { visible = v; }
    void resetSearchButton() override { caption = "SEARCH"; }
    void stretchSpringLabel() override { stretched = true; }

    void userClick(int box) {
        if (enabled.at(box)) setBoxTicked(box, !ticked.at(box));
    }
    Ticks ticks() const {
        Ticks t{};
        for (int box = 1; box <= 10; ++box) t[box - 1] = ticked[box];
        return t;
    }
    // Writes the boxes directly, without calling boxChanged, so a test can start from any
    // combination without the panel's rules altering it. Box 11 is left as it was.
    void setTicks(const Ticks& t) {
        for (int box = 1; box <= 10; ++box) ticked[box] = t[box - 1];
    }
    // Passing false asks whether all ten are disabled, which is not the opposite of passing true:
    // with a mixture, both calls return false.
    bool allCategoryBoxesEnabled(bool value) const {
        for (int box = 1; box <= 10; ++box)
            if (enabled[box] != value) return false;
        return true;
    }
    std::array<std::string, 10> categoryLabelsShown() const {
        std::array<std::string, 10> l;
        for (int box = 1; box <= 10; ++box) l[box - 1] = labels[box];
        return l;
    }
    // An empty optional equals no source, so only(std::nullopt) gives a map with all three
    // unchecked.
    std::map<Source, bool> only(std::optional<Source> s) const {
        return {{Source::BIT, s == Source::BIT}, {Source::TPB, s == Source::TPB}, {Source::KAT, s == Source::KAT}};
    }
};

// Copies the ten labels into an array so that they compare by value with what the view shows.
std::array<std::string, 10> labelsOf(Source s) {
    std::array<std::string, 10> l;
    const auto& column = categoryLabels(s);
    for (int i = 0; i < 10; ++i) l[i] = column[i];
    return l;
}

class UiSourcePanel : public ::testing::Test {
protected:
    void SetUp() override {
        // Closes the loop between the two fixture members before a test can trigger a callback.
        view.panel = &panel;
        GLOBALS::search_source = "KAT";
        GLOBALS::csen_search = false;
    }

    void load(const std::string& stored) {
        GLOBALS::search_source = stored;
        panel.MainForm_Load();
    }

    FakePanelView view;
    // Declared after view because it is initialised from it; members are built in declaration
    // order and destroyed in reverse.
    SourcePanel panel{view};
};

TEST_F(UiSourcePanel, LabelColumns) {
    EXPECT_EQ(labelsOf(Source::KAT), (std::array<std::string, 10>{"All", "Movies", "TV", "Anime", "Apps", "Games",
                                                                  "Music", "Books", "Other", "XXX"}));
    // The same box means different things under different columns: box 3 is "TV" for KAT but
    // "Movies" for TPB and BIT. The labels therefore have to follow the source.
    const std::array<std::string, 10> video = {"All",   "Video", "Movies", "TV",    "Apps",
                                               "Games", "Audio", "Books",  "Other", "XXX"};
    EXPECT_EQ(labelsOf(Source::TPB), video);
    EXPECT_EQ(labelsOf(Source::BIT), video);
}

// The menu lists the entries in this order, each under its window name.
TEST_F(UiSourcePanel, MenuEntriesInOrder) {
    // Each entry is flattened to one string, so a single comparison covers the order, the number
    // of entries and every field.
    std::vector<std::string> rows;
    for (const SourceEntry& e : sourceEntries())
        rows.push_back(e.code + " " + e.text + " " + e.objectName + " " + e.workerName + " " +
                       std::string(sourceCode(e.source)));
    EXPECT_EQ(rows, (std::vector<std::string>{
                        "BIT Bitsnoop bitsnoopToolStripMenuItem BITWorker BIT",
                        "TPB ThePirateBay thePirateBayToolStripMenuItem TPBWorker TPB",
                        "KAT KickassTorrents kickAssTorrentsToolStripMenuItem KATWorker KAT",
                    }));
}

// For "tpb" or "KAT " the button text stays "Source: none" and its handler does not run, yet the
// stored code must become "N/A" and the ten category boxes must be disabled. Loading has to bring
// that about without relying on a text change.
TEST_F(UiSourcePanel, LoadSelectsTheStoredSourceOnlyWhenItMatchesExactly) {
    struct Case {
        const char* stored;
        std::optional<Source> chosen;
        const char* button;
        const char* code;
    };
    const Case cases[] = {
        {"KAT", Source::KAT, "Source: KickassTorrents", "KAT"}, {"TPB", Source::TPB, "Source: ThePirateBay", "TPB"},
        {"BIT", Source::BIT, "Source: Bitsnoop", "BIT"},        {"tpb", std::nullopt, "Source: none", "N/A"},
        {"N/A", std::nullopt, "Source: none", "N/A"},           {"", std::nullopt, "Source: none", "N/A"},
        {"KAT ", std::nullopt, "Source: none", "N/A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // A new view and panel for each case, because a load leaves entries, ticks and labels
        // behind that would hide a missing update in the next one.
        FakePanelView v;
        SourcePanel p(v);
        v.panel = &p;
        GLOBALS::search_source = c.stored;
        p.MainForm_Load();

        EXPECT_EQ(v.entries, v.only(c.chosen));
        EXPECT_EQ(v.buttonText, c.button);
        EXPECT_EQ(GLOBALS::search_source, c.code);
        EXPECT_EQ(v.ticks(), c.chosen ? kAll : kNone);
        EXPECT_TRUE(v.allCategoryBoxesEnabled(c.chosen.has_value()));
        // The case box is independent of the source and stays usable when the category boxes are
        // disabled.
        EXPECT_TRUE(v.enabled[11]);
        EXPECT_EQ(v.categoryLabelsShown(), labelsOf(c.chosen.value_or(Source::KAT)));
        EXPECT_FALSE(v.visible);
        EXPECT_TRUE(v.stretched);
    }
}

TEST_F(UiSourcePanel, DeselectKeepsTicksAndReselectTicksAll) {
    load("KAT");
    // The click runs boxChanged(3), which unticks box 1, which runs boxChanged(1) in turn. That
    // inner call must not clear the other eight, or the result would be kNone.
    view.userClick(3);  // "TV" off, which unticks "All"
    const Ticks partial = {false, true, false, true, true, true, true, true, true, true};
    ASSERT_EQ(view.ticks(), partial);

    view.caption = "RESUME";
    // Clicking the entry that is already chosen gives it up. The ticks and labels stay, and only
    // the enabled state of the category boxes changes.
    panel.entryClicked(entryOf(Source::KAT));
    EXPECT_EQ(view.entries, view.only(std::nullopt));
    EXPECT_EQ(view.buttonText, "Source: none");
    EXPECT_EQ(GLOBALS::search_source, "N/A");
    EXPECT_TRUE(view.allCategoryBoxesEnabled(false));
    EXPECT_EQ(view.ticks(), partial);
    EXPECT_EQ(view.categoryLabelsShown(), labelsOf(Source::KAT));
    EXPECT_EQ(view.caption, "SEARCH");

    view.userClick(2);  // disabled: no effect
    EXPECT_EQ(view.ticks(), partial);

    // Choosing again does not restore the partial ticks: boxes 1 and 3 were off and both come back
    // on.
    panel.entryClicked(entryOf(Source::KAT));
    EXPECT_EQ(view.entries, view.only(Source::KAT));
    EXPECT_TRUE(view.allCategoryBoxesEnabled(true));
    EXPECT_EQ(view.ticks(), kAll);
    EXPECT_EQ(GLOBALS::search_source, "KAT");
}

TEST_F(UiSourcePanel, SwitchingSourceTicksAllAndChangesLabels) {
    struct Case {
        const char* name;
        Ticks before;
        Ticks after;
    };
    const Ticks someOff = {false, true, false, false, true, true, true, true, true, false};
    const Case cases[] = {
        {"All ticked", kAll, kAll},
        {"All off, some off", someOff, kAll},
        {"nothing ticked", kNone, kAll},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakePanelView v;
        SourcePanel p(v);
        v.panel = &p;
        GLOBALS::search_source = "KAT";
        p.MainForm_Load();
        // Set behind the panel's back after loading, since the load itself ticks all ten boxes.
        v.setTicks(c.before);
        v.caption = "MORE";

        // In the "All ticked" case no box changes during this click, so the caption reset expected
        // below must come from the change of source and not from a tick.
        p.entryClicked(entryOf(Source::BIT));

        EXPECT_EQ(v.entries, v.only(Source::BIT));
        EXPECT_EQ(v.buttonText, "Source: Bitsnoop");
        EXPECT_EQ(GLOBALS::search_source, "BIT");
        EXPECT_EQ(v.ticks(), c.after);
        EXPECT_EQ(v.categoryLabelsShown(), labelsOf(Source::BIT));
        EXPECT_EQ(v.caption, "SEARCH");
        EXPECT_TRUE(v.enabled[1]);
    }
}

// Clicks go through the view without a load first; the boxes are enabled by the fake's
// constructor. The fixture's view is reused, and setTicks overwrites all ten category boxes before
// each click.
TEST_F(UiSourcePanel, TickRulesOfAllAndTheCategories) {
    struct Case {
        const char* name;
        Ticks before;
        int click;
        Ticks after;
    };
    const Case cases[] = {
        // Unticking a category unticks "All" without touching the other eight.
        {"TV off", kAll, 3, {false, true, false, true, true, true, true, true, true, true}},
        // Ticking it again never ticks "All".
        {"TV on again",
         {false, true, false, true, true, true, true, true, true, true},
         3,
         {false, true, true, true, true, true, true, true, true, true}},
        {"All off", kAll, 1, kNone},
        {"All on", {false, true, false, false, false, false, false, false, false, true}, 1, kAll},
        {"XXX off", kAll, 10, {false, true, true, true, true, true, true, true, true, false}},
        {"category on with All off", kNone, 5, {false, false, false, false, true, false, false, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view.setTicks(c.before);
        view.userClick(c.click);
        EXPECT_EQ(view.ticks(), c.after);
        EXPECT_TRUE(view.enabled[1]);
    }
}

// Which changes turn "MORE" or "RESUME" back into "SEARCH".
TEST_F(UiSourcePanel, WhatResetsTheSearchButton) {
    struct Case {
        const char* name;
        Ticks before;
        int click;
        bool resets;
    };
    const Case cases[] = {
        {"category box", kAll, 4, true},
        {"category box on", kNone, 4, true},
        {"All with nine changing", kNone, 1, true},
        {"All on, nine already ticked", {false, true, true, true, true, true, true, true, true, true}, 1, false},
        {"All off, nine already off", {true, false, false, false, false, false, false, false, false, false}, 1, false},
        {"case box", kAll, 11, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view.setTicks(c.before);
        view.caption = "MORE";
        view.userClick(c.click);
        EXPECT_EQ(view.caption, c.resets ? "SEARCH" : "MORE");
    }
}

// Box 11 starts unticked and SetUp clears the flag, so both begin in step and two clicks cover
// each direction.
TEST_F(UiSourcePanel, CaseBoxMirrorsIntoTheFlag) {
    view.userClick(11);
    EXPECT_TRUE(GLOBALS::csen_search);
    view.userClick(11);
    EXPECT_FALSE(GLOBALS::csen_search);
}

TEST_F(UiSourcePanel, PanelButtonTogglesAndSourceChoiceDoesNotShowIt) {
    load("TPB");
    EXPECT_FALSE(view.visible);
    panel.entryClicked(entryOf(Source::KAT));
    EXPECT_FALSE(view.visible);
    panel.CatBtn_Click();
    EXPECT_TRUE(view.visible);
    panel.entryClicked(entryOf(Source::BIT));
    EXPECT_TRUE(view.visible);
    panel.CatBtn_Click();
    EXPECT_FALSE(view.visible);
}

// Closing saves the source into ./config.ini by read-modify-write.
class UiSourcePanelClose : public UiSourcePanel {
protected:
    void SetUp() override {
        // The base set-up wires the view and resets the shared settings; replacing it without this
        // call would leave view.panel null.
        UiSourcePanel::SetUp();
        // A relative path, resolved against the current directory, so it names the same file that
        // readConfig opens.
        GLOBALS::ini_file = "./config.ini";
    }
    static std::string readConfig() { return support::readFile("config.ini"); }

private:
    support::TempDir dir_{"tarnwick-ui"};
    // Must follow dir_, whose path it takes when it is constructed.
    support::CurrentDir inside_{dir_.path()};
};

TEST_F(UiSourcePanelClose, SavesTheSourceInWhicheverStateItIs) {
    const std::pair<const char*, std::string> cases[] = {
        {"KAT", "\xEF\xBB\xBF[Search]\r\nsearch_source = KAT\r\n"},
        {"tpb", "\xEF\xBB\xBF[Search]\r\nsearch_source = N/A\r\n"},
    };
    for (const auto& [stored, bytes] : cases) {
        SCOPED_TRACE(stored);
        // Removes what the previous case saved, so each expected file is one created from nothing.
        // A missing file is not an error here.
        std::filesystem::remove("config.ini");
        FakePanelView v;
        SourcePanel p(v);
        v.panel = &p;
        GLOBALS::search_source = stored;
        p.MainForm_Load();
        p.MainForm_FormClosed();
        EXPECT_EQ(readConfig(), bytes);
    }
}

TEST_F(UiSourcePanelClose, DeselectedSourceIsSavedAsNone) {
    {
        // The inner block closes the stream, and so flushes it, before the panel saves. Binary
        // mode keeps the written line ends exactly as given.
        std::ofstream out("config.ini", std::ios::binary);
        out << "[Search]\r\nkat_source = /dumps/kat.txt\r\nsearch_source = BIT\r\n";
    }
    load("BIT");
    panel.entryClicked(entryOf(Source::BIT));
    panel.MainForm_FormClosed();
    // The unrelated kat_source line survives, search_source is replaced in its place, and the byte
    // order mark is added although the input had none.
    EXPECT_EQ(readConfig(), "\xEF\xBB\xBF[Search]\r\nkat_source = /dumps/kat.txt\r\nsearch_source = N/A\r\n");
}

}  // namespace
}  // namespace tarnwick

namespace tarnwick {
namespace {

// A panel view with the "All dumps" entry.
struct FakeCollectionPanelView : FakePanelView {
    // Kept apart from entries, so only() still describes just the three sources. The plain
    // FakePanelView is used without these overrides, so the interface has to keep default versions
    // of them.
    bool all = false;
    bool allEnabled = true;
    std::string allTip;
    bool allDumpsChecked() override { return all; }
    void setAllDumpsChecked(bool c) override { all = c; }
    void setAllDumpsEnabled(bool e, const std::string& tip) override {
        allEnabled = e;
        allTip = tip;
    }
};

// The order is KAT, TPB, BIT, the reverse of the menu order; the dumps arrays in the cases below
// follow it.
void setDumps(const std::string& kat, const std::string& tpb, const std::string& bit) {
    GLOBALS::kat_source = kat;
    GLOBALS::tpb_source = tpb;
    GLOBALS::bit_source = bit;
}

class UiSourcePanelAllDumps : public ::testing::Test {
protected:
    void SetUp() override { GLOBALS::ini_file = "./config.ini"; }
    // The settings are static and outlive the test, so dumps left here would offer "All dumps" to
    // whichever test runs next.
    void TearDown() override { setDumps("", "", ""); }
    static std::string readConfig() { return support::readFile("config.ini"); }

    support::TempDir dir_{"tarnwick-ui"};
    support::CurrentDir inside_{dir_.path()};
};

// A stored "ALL" chooses the entry only while two dumps or more are set; the file then keeps it.
TEST_F(UiSourcePanelAllDumps, OfferedWhileTwoDumpsAreSetAndStoredOnlyWhileChosen) {
    struct Case {
        const char* stored;
        std::array<const char*, 3> dumps;
        bool enabled;
        const char* tip;
        bool chosen;
    };
    const Case cases[] = {
        {"ALL", {"k", "t", "b"}, true, "Every dump set in Settings, searched as one", true},
        {"ALL", {"", "t", "b"}, true, "Every dump set in Settings, searched as one", true},
        {"ALL",
         {"k", "", ""},
         false,
         "Only one dump is set: set two or more in Edit > Settings to search them as one",
         false},
        {"ALL", {"", "", ""}, false, "No dump is set: set two or more in Edit > Settings to search them as one", false},
        {"all", {"k", "t", "b"}, true, "Every dump set in Settings, searched as one", false},
        {"KAT", {"k", "t", "b"}, true, "Every dump set in Settings, searched as one", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stored) + " " + c.dumps[0] + c.dumps[1] + c.dumps[2]);
        std::filesystem::remove("config.ini");
        setDumps(c.dumps[0], c.dumps[1], c.dumps[2]);
        FakeCollectionPanelView v;
        SourcePanel p(v);
        v.panel = &p;
        GLOBALS::search_source = c.stored;
        p.MainForm_Load();
        EXPECT_EQ(v.allEnabled, c.enabled);
        EXPECT_EQ(v.allTip, c.tip);
        EXPECT_EQ(v.all, c.chosen);
        const bool kat = std::string(c.stored) == "KAT";
        EXPECT_EQ(v.entries, v.only(kat ? std::optional<Source>(Source::KAT) : std::nullopt));
        EXPECT_EQ(v.buttonText, c.chosen ? "Source: All dumps" : kat ? "Source: KickassTorrents" : "Source: none");
        EXPECT_TRUE(v.allCategoryBoxesEnabled(c.chosen || kat));
        // "All dumps" shows the TPB column; when nothing is chosen, the initial KAT labels remain.
        EXPECT_EQ(v.categoryLabelsShown(), labelsOf(c.chosen ? Source::TPB : Source::KAT));
        p.MainForm_FormClosed();
        const std::string saved = c.chosen ? "ALL" : kat ? "KAT" : "N/A";
        EXPECT_EQ(readConfig(), "\xEF\xBB\xBF[Search]\r\nsearch_source = " + saved + "\r\n");
    }
}

// Choosing a source gives the entry up, and the file says so; with a dump cleared in Settings the
// chosen entry is given up as when it is clicked again.
TEST_F(UiSourcePanelAllDumps, GivenUpForASourceOrWhenSettingsLeaveOneDump) {
    setDumps("k", "t", "");
    FakeCollectionPanelView v;
    SourcePanel p(v);
    v.panel = &p;
    GLOBALS::search_source = "TPB";
    p.MainForm_Load();
    p.entryClicked(kAllDumpsEntry);
    EXPECT_TRUE(v.all);
    EXPECT_EQ(v.entries, v.only(std::nullopt));
    EXPECT_EQ(GLOBALS::search_source, "ALL");
    EXPECT_EQ(v.caption, "SEARCH");

    // The BIT dump is empty here, yet the source can still be chosen on its own; only the combined
    // entry depends on how many dumps are set.
    p.entryClicked(entryOf(Source::BIT));
    EXPECT_FALSE(v.all);
    EXPECT_EQ(v.entries, v.only(Source::BIT));
    EXPECT_EQ(v.categoryLabelsShown(), labelsOf(Source::BIT));
    p.MainForm_FormClosed();
    EXPECT_EQ(readConfig(), "\xEF\xBB\xBF[Search]\r\nsearch_source = BIT\r\n");

    p.entryClicked(kAllDumpsEntry);
    // Two dumps are still set, so this call must leave the choice alone. The next one, with only
    // the KAT dump left, has to give it up and disable the entry.
    p.settingsChanged();
    EXPECT_TRUE(v.all);
    setDumps("k", "", "");
    p.settingsChanged();
    EXPECT_FALSE(v.all);
    EXPECT_FALSE(v.allEnabled);
    EXPECT_EQ(v.buttonText, "Source: none");
    EXPECT_EQ(GLOBALS::search_source, "N/A");
    EXPECT_TRUE(v.allCategoryBoxesEnabled(false));
}

}  // namespace
}  // namespace tarnwick
