/*
 * Puts an order button and a filter button on the status strip and turns what the user picks there
 * into changes of the shared choice. A new set of sources enables the fields they can use,
 * rebuilds the order menu and then refreshes the buttons, in that order, because the refresh reads
 * the fields and the menu's actions. A pick that differs from the stored choice is stored, saved
 * and shown before the changed callback runs. The panel's fields are only a draft: they are
 * refilled from the stored texts at each opening and count once applied.
 */
#include "ui/result_choice_controls.h"

#include <algorithm>

#include <QActionGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "engine/order/hit_filter.h"
#include "engine/records/source_format.h"

using tarnwick::SortOrder;
using tarnwick::Source;

namespace {

QString text(const std::string& bytes) {
    return QString::fromStdString(bytes);
}

QToolButton* stripButton(QStatusBar* strip, const char* name, const char* tip) {
    auto* button = new QToolButton(strip);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setAutoRaise(true);
    // A tab stop like the source button: Space, Enter or Down opens it.
    button->setFocusPolicy(Qt::TabFocus);
    button->setToolTip(QString::fromLatin1(tip));
    return button;
}

// The length is passed along because a string_view need not end in a null character.
QString latin1(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// A limit's field: a box for a flag, else a line for its text.
QWidget* field(QFormLayout* form, const tarnwick::LimitRow& row) {
    if (row.kind == tarnwick::LimitKind::Flag) {
        auto* box = new QCheckBox(latin1(row.label));
        box->setObjectName(latin1(row.widget));
        form->addRow(QString(), box);
        return box;
    }
    auto* edit = new QLineEdit;
    edit->setObjectName(latin1(row.widget));
    edit->setPlaceholderText(latin1(row.hint));
    edit->setMaxLength(32);
    form->addRow(latin1(row.label), edit);
    return edit;
}

// The pop-up: Escape closes it and Enter in a field applies, as in a dialog.
class FilterPanel final : public QFrame {
public:
    FilterPanel(QWidget* parent, std::function<void()> apply) : QFrame(parent, Qt::Popup), apply_(std::move(apply)) {}

protected:
    // Gets the keys that the focused child leaves unhandled. The base class closes a pop-up on
    // Escape, so other keys must still reach it.
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            apply_();
            return;
        }
        QFrame::keyPressEvent(event);
    }

private:
    std::function<void()> apply_;
};

}  // namespace

ResultChoiceControls::ResultChoiceControls(QWidget* window, QStatusBar* strip, QWidget* rightmost,
                                           tarnwick::ResultChoice& choice,
                                           std::function<void(const std::string&)> showProblem,
                                           std::function<void()> changed)
    : QObject(window), choice_(choice), showProblem_(std::move(showProblem)), changed_(std::move(changed)) {
    orderButton_ = stripButton(strip, "orderSelectButton", "Order of the results");
    orderButton_->setPopupMode(QToolButton::InstantPopup);
    orderMenu_ = new QMenu(orderButton_);
    orderMenu_->setObjectName(QStringLiteral("orderMenu"));
    orderButton_->setMenu(orderMenu_);
    // Being exclusive, the group has at most one ticked action, which is what checkedAction
    // returns when the menu opens.
    orderGroup_ = new QActionGroup(orderMenu_);
    orderGroup_->setExclusive(true);
    // The keyboard starts from the order in force.
    connect(orderMenu_, &QMenu::aboutToShow, this,
            [this] { orderMenu_->setActiveAction(orderGroup_->checkedAction()); });

    filterButton_ = stripButton(strip, "filterSelectButton", "Limit the results by size, seeds and date");
    connect(filterButton_, &QToolButton::clicked, this, &ResultChoiceControls::openFilters);

    panel_ = new FilterPanel(window, [this] { applyFilters(); });
    panel_->setObjectName(QStringLiteral("FilterPanel"));
    panel_->setFrameStyle(QFrame::Box | QFrame::Plain);
    auto* form = new QFormLayout;
    // Fields are stored by limit, not by row position, so that index i means the same limit here
    // and in FilterTexts. Later loops use each entry of fields_ without a null check, so each
    // limit needs its row.
    for (const tarnwick::LimitRow& row : tarnwick::kLimitRows)
        fields_[static_cast<std::size_t>(row.limit)] = field(form, row);
    auto* units = new QLabel(QStringLiteral("Sizes in bytes, or with K, M, G or T (1024-based): 700M, 1.5G"));
    units->setObjectName(QStringLiteral("sizeUnitsLabel"));
    form->addRow(units);
    auto* apply = new QPushButton(QStringLiteral("Apply"));
    apply->setObjectName(QStringLiteral("filterApplyBtn"));
    apply->setDefault(true);
    auto* clear = new QPushButton(QStringLiteral("Clear"));
    clear->setObjectName(QStringLiteral("filterClearBtn"));
    connect(apply, &QPushButton::clicked, this, &ResultChoiceControls::applyFilters);
    connect(clear, &QPushButton::clicked, this, &ResultChoiceControls::clearFilters);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(clear);
    buttons->addWidget(apply);
    // The fields, label and buttons were made without a parent. Nesting their layouts under one
    // installed on panel_ makes the panel their parent and owner.
    auto* column = new QVBoxLayout(panel_);
    column->addLayout(form);
    column->addLayout(buttons);

    // Permanent widgets line up in the order they are added, so the rightmost one is taken out and
    // added again after the two buttons. Removing a widget from a status bar hides it, hence the
    // show() below.
    strip->removeWidget(rightmost);
    strip->addPermanentWidget(orderButton_);
    strip->addPermanentWidget(filterButton_);
    strip->addPermanentWidget(rightmost);
    rightmost->show();

    orderButton_->installEventFilter(this);
    filterButton_->installEventFilter(this);
    // Starts with no source: the fields are greyed and the menu holds relevance alone. This has to
    // come last, since it uses the buttons, the menu, the group and the fields made above.
    sourcesChanged({});
}

bool ResultChoiceControls::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && (watched == orderButton_ || watched == filterButton_)) {
        // Space presses the button itself; Enter and Down open it too, as in a drop-down list.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Down) {
            if (watched == orderButton_) {
                orderButton_->showMenu();
            } else {
                openFilters();
            }
            // Swallows the key, so the button does not handle it a second time.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

// Adapts the controls to the sources now searched. The stored choice is neither changed nor saved,
// and changed_ is not called, so an order or limit that does not fit now returns with a source
// that holds it.
void ResultChoiceControls::sourcesChanged(const std::vector<Source>& sources) {
    sources_ = sources;
    for (const tarnwick::LimitRow& row : tarnwick::kLimitRows) {
        const bool held = std::any_of(sources.begin(), sources.end(),
                                      [&row](Source s) { return tarnwick::sourceFormat(s).has(row.field); });
        // One source that holds the fact is enough to enable its field.
        fields_[static_cast<std::size_t>(row.limit)]->setEnabled(held);
    }
    buildOrderMenu();
    showChoice();
}

void ResultChoiceControls::buildOrderMenu() {
    orderMenu_->clear();
    for (QAction* action : orderGroup_->actions()) orderGroup_->removeAction(action);
    // The tick marks the order in force, which is relevance when none of the sources holds the
    // chosen key.
    const SortOrder current = !sources_.empty() ? choice_.effectiveOrder(sources_) : SortOrder{};
    // offeredOrders gives an empty list for no sources, so the single relevance entry is supplied
    // here.
    const std::vector<tarnwick::OfferedOrder> offered =
        !sources_.empty() ? tarnwick::offeredOrders(sources_)
                          : std::vector<tarnwick::OfferedOrder>{{SortOrder{}, "Relevance"}};
    for (const tarnwick::OfferedOrder& entry : offered) {
        QAction* action = orderMenu_->addAction(text(entry.label));
        // showChoice finds the action to tick by this name, so both places must build it alike.
        action->setObjectName(QString::fromStdString("order:" + tarnwick::sortOrderText(entry.order)));
        action->setCheckable(true);
        action->setChecked(entry.order == current);
        orderGroup_->addAction(action);
        // The order is captured by value because the list of entries is gone by the time the user
        // picks. It is compared with the stored order, not the one in force: if a stored order
        // does not fit these sources, relevance is ticked, yet picking it still replaces the
        // stored order.
        connect(action, &QAction::triggered, this, [this, order = entry.order] {
            // The order in force chosen again changes nothing, so MORE and RESUME stay on offer.
            if (order == choice_.order()) return;
            choice_.setOrder(order);
            choice_.save();
            showChoice();
            changed_();
        });
    }
}

// Reads greyed fields too, so applying a limit for one source keeps those that only other sources
// can use. Spaces around a text are cut: " 700M " is taken as "700M" and so equals a stored
// "700M".
tarnwick::FilterTexts ResultChoiceControls::typedTexts() const {
    tarnwick::FilterTexts texts;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (const auto* box = qobject_cast<const QCheckBox*>(fields_[i])) {
            texts[i] = box->isChecked() ? "1" : "";
        } else {
            texts[i] = static_cast<const QLineEdit*>(fields_[i])->text().trimmed().toStdString();
        }
    }
    return texts;
}

void ResultChoiceControls::showTexts(const tarnwick::FilterTexts& texts) {
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (auto* box = qobject_cast<QCheckBox*>(fields_[i])) {
            box->setChecked(texts[i] == "1");
        } else {
            static_cast<QLineEdit*>(fields_[i])->setText(text(texts[i]));
        }
    }
}

void ResultChoiceControls::openFilters() {
    // Drops edits that were typed but never applied before the pop-up closed.
    showTexts(choice_.filterTexts());
    panel_->adjustSize();
    // The panel opens upwards, its bottom right corner on the button's top right one. With that
    // corner at (900, 700) and a panel of 300 by 200, it moves to (600, 500). The size must be
    // settled first, hence adjustSize above.
    const QPoint corner = filterButton_->mapToGlobal(QPoint(filterButton_->width(), 0));
    panel_->move(corner.x() - panel_->width(), corner.y() - panel_->height());
    panel_->show();
    for (QWidget* first : fields_) {
        if (first->isEnabled()) {
            first->setFocus(Qt::PopupFocusReason);
            break;
        }
    }
}

void ResultChoiceControls::applyFilters() {
    const tarnwick::FilterTexts texts = typedTexts();
    if (texts == choice_.filterTexts()) {
        // Nothing changed, so MORE and RESUME stay on offer.
        panel_->hide();
        return;
    }
    // On success the choice already holds the new texts when this returns; on refusal it still
    // holds the old ones, so nothing is saved.
    if (const std::optional<tarnwick::LimitProblem> problem = choice_.setFilterTexts(texts)) {
        // The pop-up would close under the message box and lose what was typed.
        panel_->hide();
        showProblem_(problem->message);
        openFilters();
        // openFilters has just filled in the stored texts and focused the first enabled field, so
        // the refused texts and the focus must be set after it.
        showTexts(texts);
        // Back to the field that was refused, its text selected for retyping.
        QWidget* wrong = fields_[static_cast<std::size_t>(problem->limit)];
        wrong->setFocus(Qt::PopupFocusReason);
        if (auto* edit = qobject_cast<QLineEdit*>(wrong)) edit->selectAll();
        return;
    }
    choice_.save();
    panel_->hide();
    showChoice();
    changed_();
}

// Empties the stored limits, including those held back for the present sources. When none are
// stored it only closes the panel, and text typed but not applied is lost at the next opening.
void ResultChoiceControls::clearFilters() {
    if (choice_.filterTexts() == tarnwick::FilterTexts{}) {
        panel_->hide();
        return;
    }
    choice_.setFilterTexts(tarnwick::FilterTexts{});
    choice_.save();
    panel_->hide();
    showChoice();
    changed_();
}

// Brings the button texts, tooltips and ticks in line with the choice as the present sources can
// use it. It relies on the fields' enabled state, so that must be up to date before the call.
void ResultChoiceControls::showChoice() {
    const SortOrder order = !sources_.empty() ? choice_.effectiveOrder(sources_) : SortOrder{};
    // "Order: Most seeds": the status line says the rest, and the strip keeps room for the source.
    std::string label = tarnwick::orderLabel(order);
    // Only the ending goes: "Most seeds first" becomes "Most seeds", while "Relevance" has none
    // and stays whole.
    if (const std::size_t first = label.rfind(" first"); first != std::string::npos) label.erase(first);
    orderButton_->setText(text("Order: " + label));
    const std::string limits =
        !sources_.empty() ? tarnwick::filterSummary(choice_.effectiveFilter(sources_)) : std::string();
    // The status line names the limits in force; the strip keeps room for the source button.
    filterButton_->setText(text(limits.empty() ? "Filter: none" : "Filter: on"));
    filterButton_->setToolTip(text((limits.empty() ? std::string("No limits") : "Limits: " + limits)));
    // A source that has nothing to limit offers no pop-up of greyed fields.
    const bool limitable =
        std::any_of(fields_.begin(), fields_.end(), [](const QWidget* field) { return field->isEnabled(); });
    filterButton_->setEnabled(limitable);
    // With nothing to limit, the tooltip set above gives way to the reason: a single source is
    // named, while no source and several dump sets each have their own sentence.
    if (!limitable && sources_.size() == 1)
        filterButton_->setToolTip(text(std::string(tarnwick::sourceFormat(sources_.front()).serviceName) +
                                       " has no limits: its records hold no size, seeds or date"));
    else if (!limitable)
        filterButton_->setToolTip(sources_.empty() ? QStringLiteral("No source chosen, so there is nothing to limit")
                                                   : QStringLiteral("No dump set has limits: their records hold no "
                                                                    "size, seeds or date"));
    // setChecked does not emit triggered, so moving the tick here does not run the handler that
    // stores and saves an order.
    for (QAction* action : orderGroup_->actions())
        action->setChecked(action->objectName() == QString::fromStdString("order:" + tarnwick::sortOrderText(order)));
}
