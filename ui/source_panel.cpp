/*
 * Turns menu clicks and box changes into one choice of what to search, held in step in the menu's
 * check marks, the source button's text and GLOBALS::search_source. Choosing an entry also
 * enables, ticks and relabels the category boxes. View setters can run change handlers before they
 * return, so the enabled state of box 1 doubles as the lock between the two tick rules.
 * MainForm_Load needs a menu with no stored entry checked yet, because it restores the choice
 * through the same toggle as a click.
 */
#include "ui/source_panel.h"

#include <optional>

#include "config/config_store.h"
#include "config/globals.h"
#include "engine/collection/collection_scan.h"
#include "engine/records/category.h"

namespace tarnwick {

const std::array<std::string_view, kCategoryCount>& categoryLabels(Source source) {
    return sourceFormat(source).categoryLabels;
}

const std::array<std::string_view, kCategoryCount>& collectionCategoryLabels() {
    return categoryLabels(kCollectionCategorySource);
}

SourcePanel::SourcePanel(SourcePanelView& view) : view_(view) {}

bool SourcePanel::entryChecked(std::size_t entry) {
    return entry == kAllDumpsEntry ? view_.allDumpsChecked() : view_.entryChecked(entry);
}

void SourcePanel::setEntryChecked(std::size_t entry, bool checked) {
    if (entry == kAllDumpsEntry)
        view_.setAllDumpsChecked(checked);
    else
        view_.setEntryChecked(entry, checked);
}

bool SourcePanel::offerAllDumps() {
    const std::optional<std::string> refusal = allDumpsRefusal();
    view_.setAllDumpsEnabled(!refusal, refusal.value_or("Every dump set in Settings, searched as one"));
    return !refusal;
}

void SourcePanel::MainForm_Load() {
    const bool allOffered = offerAllDumps();
    const std::optional<std::size_t> stored = entryOfCode(GLOBALS::search_source);
    if (stored && (*stored != kAllDumpsEntry || allOffered)) {
        entryClicked(*stored);
    } else {
        disableCatSelect();
        GLOBALS::search_source = "N/A";
    }
    view_.stretchSpringLabel();
}

void SourcePanel::MainForm_FormClosed() {
    saveSearchSource();
}

void SourcePanel::settingsChanged() {
    // The offer is refreshed on the left of &&, so the entry's enabled state and tip follow the
    // settings even when it is not chosen.
    if (!offerAllDumps() && view_.allDumpsChecked()) deselectEntry(kAllDumpsEntry);
}

void SourcePanel::entryClicked(std::size_t entry) {
    if (entryChecked(entry))
        deselectEntry(entry);
    else
        chooseEntry(entry);
}

void SourcePanel::chooseEntry(std::size_t entry) {
    const bool all = entry == kAllDumpsEntry;
    // Must come before box 1 is ticked below: allChanged returns at once while that box is
    // disabled, and the categories would keep their old ticks.
    enableCatSelect();
    // For kAllDumpsEntry no index matches, so this clears the mark of every single source.
    for (std::size_t other = 0; other < sourceEntries().size(); ++other) view_.setEntryChecked(other, other == entry);
    view_.setAllDumpsChecked(all);
    view_.setSourceButtonText("Source: " + (all ? std::string(kAllDumpsText) : sourceEntries()[entry].text));
    GLOBALS::search_source = all ? std::string(kAllDumpsCode) : sourceEntries()[entry].code;
    view_.setBoxTicked(kAllBox, true);
    const auto& labels = all ? collectionCategoryLabels() : categoryLabels(sourceEntries()[entry].source);
    // Box 2 takes labels[1] and box 10 takes labels[9]; labels[0] belongs to box 1, whose text is
    // left as it is.
    for (int box = kFirstCategoryBox; box <= kLastCategoryBox; ++box)
        view_.setBoxLabel(box, std::string(labels[box - 1]));
}

void SourcePanel::deselectEntry(std::size_t entry) {
    disableCatSelect();
    setEntryChecked(entry, false);
    view_.setSourceButtonText("Source: none");
    GLOBALS::search_source = "N/A";
}

void SourcePanel::setCatSelect(bool enabled) {
    // Box 11 is outside this range, so case can be switched with no source chosen.
    for (int box = kAllBox; box <= kLastCategoryBox; ++box) view_.setBoxEnabled(box, enabled);
}

void SourcePanel::enableCatSelect() {
    setCatSelect(true);
}

void SourcePanel::disableCatSelect() {
    setCatSelect(false);
}

void SourcePanel::boxChanged(int box) {
    if (box == kAllBox)
        allChanged();
    else if (box == kCaseBox)
        caseChanged();
    else if (box >= kFirstCategoryBox && box <= kLastCategoryBox)
        categoryChanged(box);
}

void SourcePanel::allChanged() {
    if (!view_.boxEnabled(kAllBox)) return;
    // The ticks set below can run categoryChanged, which leaves box 1 alone while it is disabled.
    view_.setBoxEnabled(kAllBox, false);
    const bool ticked = view_.boxTicked(kAllBox);
    for (int box = kFirstCategoryBox; box <= kLastCategoryBox; ++box) view_.setBoxTicked(box, ticked);
    view_.setBoxEnabled(kAllBox, true);
}

void SourcePanel::categoryChanged(int box) {
    // With all boxes ticked, unticking box 5 clears box 1, while 2 to 4 and 6 to 10 stay ticked
    // because allChanged returns early. Ticking box 5 again does not tick box 1.
    if (view_.boxEnabled(kAllBox) && !view_.boxTicked(box)) {
        view_.setBoxEnabled(kAllBox, false);
        view_.setBoxTicked(kAllBox, false);
        view_.setBoxEnabled(kAllBox, true);
    }
    view_.resetSearchButton();
}

void SourcePanel::caseChanged() {
    GLOBALS::csen_search = view_.boxTicked(kCaseBox);
    view_.resetSearchButton();
}

void SourcePanel::CatBtn_Click() {
    view_.setPanelVisible(!view_.panelVisible());
}

void SourcePanel::sourceSelectButton_TextChanged() {
    view_.resetSearchButton();
}

}  // namespace tarnwick
