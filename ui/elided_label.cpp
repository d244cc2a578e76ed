/*
 * Shows a text that may be wider than its label: a single width test picks between the stock
 * painting and a copy cut to fit, while the stored text stays whole.
 */
#include "ui/elided_label.h"

#include <QPainter>
#include <QStyle>
#include <QTextDocument>

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
}

void ElidedLabel::setFullText(const QString& text) {
    setText(text);
    // A tooltip has no plain mode: a text that would pass for markup goes escaped.
    setToolTip(Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text);
    setAccessibleName(text);
}

bool ElidedLabel::elided() const {
    // A text exactly as wide as its room is not cut: 100 pixels in 100 are drawn whole, 101 are
    // not.
    return fontMetrics().horizontalAdvance(text()) > contentsRect().width();
}

QSize ElidedLabel::minimumSizeHint() const {
    const QSize hint = QLabel::minimumSizeHint();
    // Only the width is lowered, so layouts can squeeze the label to one ellipsis without clipping
    // its height.
    return {fontMetrics().horizontalAdvance(QStringLiteral("\u2026")), hint.height()};
}

void ElidedLabel::paintEvent(QPaintEvent* event) {
    if (!elided()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    const QRect area = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    style()->drawItemText(&painter, area, static_cast<int>(alignment()), palette(), isEnabled(), shown,
                          foregroundRole());
}
