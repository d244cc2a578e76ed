#pragma once

#include <array>
#include <string>
#include <string_view>

#include "engine/records/source.h"
#include "engine/records/source_format.h"
#include "ui/source_menu.h"
#include "ui/source_panel_view.h"

namespace tarnwick {

// Number of the "All" box, of the first and last category box and of the case box.
inline constexpr int kAllBox = 1;
inline constexpr int kFirstCategoryBox = 2;
inline constexpr int kLastCategoryBox = 10;
inline constexpr int kCaseBox = 11;

// Labels of boxes 1 to 10 for `source` (index 0 is box 1, "All").
const std::array<std::string_view, kCategoryCount>& categoryLabels(Source source);
// Labels of boxes 1 to 10 while "All dumps" is chosen: categories every dump is searched for.
const std::array<std::string_view, kCategoryCount>& collectionCategoryLabels();

// The source choice, the category ticks and the case box. Toolkit-free: the check marks of the
// menu entries and the ticks and enabled states of the boxes live in the view and are read back
// from it; while one tick rule propagates, box 1 is disabled so that the other rule holds still.
// Keeps GLOBALS::search_source equal to the checked entry's code, "N/A" when none is checked.
// "All dumps" (kAllDumpsEntry) can be chosen only while two or more dumps are set.
class SourcePanel {
public:
    explicit SourcePanel(SourcePanelView& view);

    // Selects the stored source, or none when GLOBALS::search_source is not exactly the code of
    // an entry, or is "ALL" while fewer than two dumps are set (then it becomes "N/A").
    void MainForm_Load();
    // The dumps set may have changed: "All dumps" is offered or not, and given up when chosen
    // while it can no longer be.
    void settingsChanged();
    // Saves GLOBALS::search_source by read-modify-write of the configuration file.
    void MainForm_FormClosed();
    // Click on source menu entry `entry` (bitsnoopToolStripMenuItem and the others): chooses it,
    // or deselects it when it is the checked one.
    void entryClicked(std::size_t entry);
    void enableCatSelect();
    void disableCatSelect();
    // Tick change of box `box` (1 to 11).
    void boxChanged(int box);
    void CatBtn_Click();
    void sourceSelectButton_TextChanged();

private:
    void chooseEntry(std::size_t entry);
    bool entryChecked(std::size_t entry);
    void setEntryChecked(std::size_t entry, bool checked);
    // Enables "All dumps" or disables it with the reason; true when it is enabled.
    bool offerAllDumps();
    void deselectEntry(std::size_t entry);
    void allChanged();
    void categoryChanged(int box);
    void caseChanged();
    void setCatSelect(bool enabled);

    SourcePanelView& view_;
};

}  // namespace tarnwick
