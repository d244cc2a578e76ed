#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QObject>

#include "engine/order/limit_table.h"
#include "engine/records/source.h"
#include "ui/result_choice.h"

class QActionGroup;
class QCheckBox;
class QFrame;
class QLineEdit;
class QMenu;
class QPushButton;
class QStatusBar;
class QToolButton;
class QWidget;

// The window's order and filter controls over a ResultChoice: an order drop-down and a filter
// button in the status strip ("Filter: on" while a limit is in force), the filter fields in a small pop-up under the
// button. Ctrl+Shift+O opens the orders, Ctrl+Shift+F the filters; in the pop-up Enter applies and Escape closes. Only
// the orders and limits the active sources can give are offered. Every change is saved at once.
class ResultChoiceControls final : public QObject {
public:
    // The buttons go left of `rightmost`, which stays at the strip's right end. `showProblem` shows
    // why typed limits were refused; `changed` follows every accepted change.
    ResultChoiceControls(QWidget* window, QStatusBar* strip, QWidget* rightmost, tarnwick::ResultChoice& choice,
                         std::function<void(const std::string&)> showProblem, std::function<void()> changed);

    // The active sources changed: the chosen one, every dump set for "All dumps", none.
    void sourcesChanged(const std::vector<tarnwick::Source>& sources);
    // Opens the filter pop-up under its button, the first field focused.
    void openFilters();
    // The order and filter buttons, tab stops left of the source button.
    QToolButton* orderButton() const { return orderButton_; }
    QToolButton* filterButton() const { return filterButton_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildOrderMenu();
    void applyFilters();
    void clearFilters();
    void showChoice();
    // The pop-up's fields as texts, and the reverse.
    tarnwick::FilterTexts typedTexts() const;
    void showTexts(const tarnwick::FilterTexts& texts);

    tarnwick::ResultChoice& choice_;
    std::function<void(const std::string&)> showProblem_;
    std::function<void()> changed_;
    std::vector<tarnwick::Source> sources_;
    QToolButton* orderButton_ = nullptr;
    QMenu* orderMenu_ = nullptr;
    QActionGroup* orderGroup_ = nullptr;
    QToolButton* filterButton_ = nullptr;
    QFrame* panel_ = nullptr;
    // One per limit, in the table's order: a QLineEdit, or a QCheckBox for a flag.
    std::array<QWidget*, tarnwick::kLimitCount> fields_{};
};
