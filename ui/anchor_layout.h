#pragma once

#include <QLayout>
#include <QList>
#include <QRect>
#include <QSize>

// Places widgets at fixed rectangles and keeps the distance of each anchored edge to the same
// edge of the container: anchored to left and right, a widget stretches with the container;
// anchored to the right alone, it moves with the right edge. `reference` is the container size at
// which the rectangles hold. The layout asks for no minimum size.
class AnchorLayout : public QLayout {
public:
    enum Edge { Top = 1, Bottom = 2, Left = 4, Right = 8 };

    AnchorLayout(QWidget* parent, QSize reference);
    ~AnchorLayout() override;

    void addWidget(QWidget* widget, const QRect& rect, int edges);

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override { return static_cast<int>(items_.size()); }
    QSize sizeHint() const override { return reference_; }
    QSize minimumSize() const override { return {0, 0}; }
    void setGeometry(const QRect& rect) override;

    // Where `rect` (given at `reference`) goes in a container of `size`.
    static QRect anchored(const QRect& rect, int edges, QSize reference, QSize size);

private:
    struct Entry {
        QLayoutItem* item;
        QRect rect;
        int edges;
    };
    QList<Entry> items_;
    QSize reference_;
};
