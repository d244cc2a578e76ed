#include "ui/result_choice_controls.h"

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

#include "engine/hit_filter.h"
#include "engine/source_format.h"

using tarnwick::Field;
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

QLineEdit* field(QFormLayout* form, const char* name, const char* label, const char* hint) {
    auto* edit = new QLineEdit;
    edit->setObjectName(QString::fromLatin1(name));
    edit->setPlaceholderText(QString::fromLatin1(hint));
    edit->setMaxLength(32);
    form->addRow(QString::fromLatin1(label), edit);
    return edit;
}

// The pop-up: Escape closes it and Enter in a field applies, as in a dialog.
class FilterPanel final : public QFrame {
public:
    FilterPanel(QWidget* parent, std::function<void()> apply) : QFrame(parent, Qt::Popup), apply_(std::move(apply)) {}

protected:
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
    minSize_ = field(form, "minSizeBox", "Size at least", "700M");
    maxSize_ = field(form, "maxSizeBox", "Size at most", "4G");
    minSeeds_ = field(form, "minSeedsBox", "Seeds at least", "10");
    since_ = field(form, "sinceBox", "Date from", "YYYY-MM-DD");
    until_ = field(form, "untilBox", "Date until", "YYYY-MM-DD");
    verified_ = new QCheckBox(QStringLiteral("Verified only"));
    verified_->setObjectName(QStringLiteral("verifiedBox"));
    form->addRow(QString(), verified_);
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
    auto* column = new QVBoxLayout(panel_);
    column->addLayout(form);
    column->addLayout(buttons);

    strip->removeWidget(rightmost);
    strip->addPermanentWidget(orderButton_);
    strip->addPermanentWidget(filterButton_);
    strip->addPermanentWidget(rightmost);
    rightmost->show();

    orderButton_->installEventFilter(this);
    filterButton_->installEventFilter(this);
    sourceChanged(std::nullopt);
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
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void ResultChoiceControls::sourceChanged(std::optional<Source> source) {
    source_ = source;
    const tarnwick::SourceFormat* format = source ? &tarnwick::sourceFormat(*source) : nullptr;
    const auto has = [format](Field f) { return format != nullptr && format->has(f); };
    minSize_->setEnabled(has(Field::Size));
    maxSize_->setEnabled(has(Field::Size));
    minSeeds_->setEnabled(has(Field::Seeds));
    since_->setEnabled(has(Field::Date));
    until_->setEnabled(has(Field::Date));
    verified_->setEnabled(has(Field::Verified));
    buildOrderMenu();
    showChoice();
}

void ResultChoiceControls::buildOrderMenu() {
    orderMenu_->clear();
    for (QAction* action : orderGroup_->actions()) orderGroup_->removeAction(action);
    const SortOrder current = source_ ? choice_.effectiveOrder(*source_) : SortOrder{};
    const std::vector<tarnwick::OfferedOrder> offered =
        source_ ? tarnwick::offeredOrders(*source_) : std::vector<tarnwick::OfferedOrder>{{SortOrder{}, "Relevance"}};
    for (const tarnwick::OfferedOrder& entry : offered) {
        QAction* action = orderMenu_->addAction(text(entry.label));
        action->setObjectName(QString::fromStdString("order:" + tarnwick::sortOrderText(entry.order)));
        action->setCheckable(true);
        action->setChecked(entry.order == current);
        orderGroup_->addAction(action);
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

void ResultChoiceControls::openFilters() {
    const tarnwick::FilterTexts& texts = choice_.filterTexts();
    minSize_->setText(text(texts.minSize));
    maxSize_->setText(text(texts.maxSize));
    minSeeds_->setText(text(texts.minSeeds));
    since_->setText(text(texts.since));
    until_->setText(text(texts.until));
    verified_->setChecked(texts.verifiedOnly);
    panel_->adjustSize();
    const QPoint corner = filterButton_->mapToGlobal(QPoint(filterButton_->width(), 0));
    panel_->move(corner.x() - panel_->width(), corner.y() - panel_->height());
    panel_->show();
    for (QWidget* first : {static_cast<QWidget*>(minSize_), static_cast<QWidget*>(minSeeds_),
                           static_cast<QWidget*>(since_), static_cast<QWidget*>(verified_)}) {
        if (first->isEnabled()) {
            first->setFocus(Qt::PopupFocusReason);
            break;
        }
    }
}

void ResultChoiceControls::applyFilters() {
    tarnwick::FilterTexts texts;
    texts.minSize = minSize_->text().trimmed().toStdString();
    texts.maxSize = maxSize_->text().trimmed().toStdString();
    texts.minSeeds = minSeeds_->text().trimmed().toStdString();
    texts.since = since_->text().trimmed().toStdString();
    texts.until = until_->text().trimmed().toStdString();
    texts.verifiedOnly = verified_->isChecked();
    if (texts == choice_.filterTexts()) {
        // Nothing changed, so MORE and RESUME stay on offer.
        panel_->hide();
        return;
    }
    if (const std::optional<std::string> problem = choice_.setFilterTexts(texts)) {
        // The pop-up would close under the message box and lose what was typed.
        panel_->hide();
        showProblem_(*problem);
        openFilters();
        minSize_->setText(QString::fromStdString(texts.minSize));
        maxSize_->setText(QString::fromStdString(texts.maxSize));
        minSeeds_->setText(QString::fromStdString(texts.minSeeds));
        since_->setText(QString::fromStdString(texts.since));
        until_->setText(QString::fromStdString(texts.until));
        verified_->setChecked(texts.verifiedOnly);
        // Back to the field that was refused, its text selected for retyping.
        QLineEdit* wrong = maxSize_;
        if (!texts.minSize.empty() && !tarnwick::parseSizeLimit(texts.minSize)) {
            wrong = minSize_;
        } else if (!texts.maxSize.empty() && !tarnwick::parseSizeLimit(texts.maxSize)) {
            wrong = maxSize_;
        } else if (!texts.minSeeds.empty() && !tarnwick::parseSeedsLimit(texts.minSeeds)) {
            wrong = minSeeds_;
        } else if (!texts.since.empty() && !tarnwick::parseDayLimit(texts.since)) {
            wrong = since_;
        } else if (!texts.until.empty() && !tarnwick::parseDayLimit(texts.until)) {
            wrong = until_;
        } else if (!texts.since.empty() && !texts.until.empty() && texts.since > texts.until) {
            wrong = until_;
        }
        wrong->setFocus(Qt::PopupFocusReason);
        wrong->selectAll();
        return;
    }
    choice_.save();
    panel_->hide();
    showChoice();
    changed_();
}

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

void ResultChoiceControls::showChoice() {
    const SortOrder order = source_ ? choice_.effectiveOrder(*source_) : SortOrder{};
    // "Order: Most seeds": the status line says the rest, and the strip keeps room for the source.
    std::string label = tarnwick::orderLabel(order);
    if (const std::size_t first = label.rfind(" first"); first != std::string::npos) label.erase(first);
    orderButton_->setText(text("Order: " + label));
    const std::string limits = source_ ? tarnwick::filterSummary(choice_.effectiveFilter(*source_)) : std::string();
    // The status line names the limits in force; the strip keeps room for the source button.
    filterButton_->setText(text(limits.empty() ? "Filter: none" : "Filter: on"));
    filterButton_->setToolTip(text((limits.empty() ? std::string("No limits") : "Limits: " + limits)));
    // A source that has nothing to limit offers no pop-up of greyed fields.
    const bool limitable = minSize_->isEnabled() || maxSize_->isEnabled() || minSeeds_->isEnabled() ||
                           since_->isEnabled() || until_->isEnabled() || verified_->isEnabled();
    filterButton_->setEnabled(limitable);
    if (!limitable)
        filterButton_->setToolTip(source_ ? text(std::string(tarnwick::sourceFormat(*source_).serviceName) +
                                                 " has no limits: its records hold no size, seeds or date")
                                          : QStringLiteral("No source chosen, so there is nothing to limit"));
    for (QAction* action : orderGroup_->actions())
        action->setChecked(action->objectName() == QString::fromStdString("order:" + tarnwick::sortOrderText(order)));
}
