/*
 * Computes each child's place afresh from the rectangle stored for the reference size, so nothing
 * carries over from one resize to the next. Entries are collected in items_, and setGeometry
 * passes them through anchored. The layout owns its items until takeAt hands them out, and the
 * destructor uses that to delete what remains.
 */
#include "ui/anchor_layout.h"

#include <algorithm>

#include <QWidget>
#include <QWidgetItem>

AnchorLayout::AnchorLayout(QWidget* parent, QSize reference) : QLayout(parent), reference_(reference) {
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
}

AnchorLayout::~AnchorLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void AnchorLayout::addWidget(QWidget* widget, const QRect& rect, int edges) {
    addChildWidget(widget);
    items_.append({new QWidgetItem(widget), rect, edges});
    invalidate();
}

void AnchorLayout::addItem(QLayoutItem* item) {
    items_.append({item, item->geometry(), Top | Left});
}

QLayoutItem* AnchorLayout::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_[index].item : nullptr;
}

QLayoutItem* AnchorLayout::takeAt(int index) {
    if (index < 0 || index >= items_.size()) return nullptr;
    return items_.takeAt(index).item;
}

// With reference width 800 and a container of 1000, a rectangle at x 700, width 80, moves to 900
// when anchored right, and stays at 700 with width 280 when anchored left and right.
QRect AnchorLayout::anchored(const QRect& rect, int edges, QSize reference, QSize size) {
    const int dw = size.width() - reference.width();
    const int dh = size.height() - reference.height();
    int left = rect.left();
    // Not rect.right(), which is one less than left plus width.
    int right = rect.left() + rect.width();
    int top = rect.top();
    int bottom = rect.top() + rect.height();
    if (edges & Right) {
        right += dw;
        if (!(edges & Left)) left += dw;
    }
    if (edges & Bottom) {
        bottom += dh;
        if (!(edges & Top)) top += dh;
    }
    return QRect(left, top, std::max(0, right - left), std::max(0, bottom - top));
}

void AnchorLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    for (const Entry& entry : items_) {
        // Hidden widgets are placed too, so that they show in the right place.
        QRect placed = anchored(entry.rect, entry.edges, reference_, rect.size()).translated(rect.topLeft());
        if (QWidget* widget = entry.item->widget()) {
            // The minimum size wins over the anchors, so a widget in a small container can reach
            // past its edge.
            placed.setSize(placed.size().expandedTo(widget->minimumSize()));
            widget->setGeometry(placed);
        } else {
            entry.item->setGeometry(placed);
        }
    }
}
