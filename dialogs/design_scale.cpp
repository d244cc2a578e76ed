/*
 * Derives one factor across and one down from the font's measured cell, then multiplies design
 * figures by them and rounds to whole pixels.
 */
#include "dialogs/design_scale.h"

#include <QFontMetricsF>
#include <QString>
#include <cmath>

namespace tarnwick {

namespace {
constexpr double kDesignCellWidth = 6.0;
constexpr double kDesignCellHeight = 13.0;
}  // namespace

DesignScale::DesignScale(const QFont& font) {
    // The average over the Latin letters, as the dialogs' original layout measured its font.
    static const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
    const QFontMetricsF metrics(font);
    const double cellWidth = std::round(metrics.horizontalAdvance(letters) / letters.size());
    const double cellHeight = std::ceil(metrics.height());
    // An average width of 7.4 was rounded to 7, giving 7/6; a font that measures nothing leaves
    // figures unscaled.
    sx_ = cellWidth > 0 ? cellWidth / kDesignCellWidth : 1.0;
    sy_ = cellHeight > 0 ? cellHeight / kDesignCellHeight : 1.0;
}

int DesignScale::x(int designX) const {
    return static_cast<int>(std::lround(designX * sx_));
}

int DesignScale::y(int designY) const {
    return static_cast<int>(std::lround(designY * sy_));
}

QRect DesignScale::span(int designX, int designY, int designWidth, int designHeight) const {
    const int left = x(designX);
    const int top = y(designY);
    // At 7/6, a width of 2 starting at 2 spans 2 to 5, so 3 pixels; scaled alone it would be 2.
    return QRect(left, top, x(designX + designWidth) - left, y(designY + designHeight) - top);
}

}  // namespace tarnwick
