#pragma once

#include <cstddef>
#include <string>

namespace tarnwick {

// What the source and category rules need of the window. Boxes are numbered as the window names
// them: 1 is "All", 2 to 10 the categories, 11 "Case Sensitive". As in the real toolkit, a setter
// that really changes a tick or the drop-down text runs that control's change handler at once,
// before it returns; setting the value a control already has runs nothing.
class SourcePanelView {
public:
    virtual ~SourcePanelView() = default;

    // Check mark of source menu entry `entry` (an index of sourceEntries()).
    virtual bool entryChecked(std::size_t entry) = 0;
    virtual void setEntryChecked(std::size_t entry, bool checked) = 0;
    // Check mark and enabled state of the "All dumps" entry (kAllDumpsEntry); a view without the
    // entry never has it checked. A disabled entry shows `tip`, which says why.
    virtual bool allDumpsChecked() { return false; }
    virtual void setAllDumpsChecked(bool checked) { static_cast<void>(checked); }
    virtual void setAllDumpsEnabled(bool enabled, const std::string& tip) {
        static_cast<void>(enabled);
        static_cast<void>(tip);
    }
    // Raises the drop-down button's text-changed handler when the text changes.
    virtual void setSourceButtonText(const std::string& text) = 0;
    virtual bool boxTicked(int box) = 0;
    // Raises the box's tick-changed handler when the tick changes.
    virtual void setBoxTicked(int box, bool ticked) = 0;
    virtual bool boxEnabled(int box) = 0;
    virtual void setBoxEnabled(int box, bool enabled) = 0;
    virtual void setBoxLabel(int box, const std::string& label) = 0;
    virtual bool panelVisible() = 0;
    virtual void setPanelVisible(bool visible) = 0;
    // Sets the search button to "SEARCH".
    virtual void resetSearchButton() = 0;
    // Empties the status bar's spring label and lets it take the free width.
    virtual void stretchSpringLabel() = 0;
};

}  // namespace tarnwick
