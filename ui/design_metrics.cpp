#include "ui/design_metrics.h"

#include <cmath>

#include <QFontDatabase>
#include <QFontMetricsF>

QFont nearestFont(const QStringList& families, double pointSize, QFont::StyleHint hint) {
    const QStringList installed = QFontDatabase::families();
    QFont font;
    font.setStyleHint(hint);
    font.setFamilies(families);
    for (const QString& family : families) {
        if (installed.contains(family, Qt::CaseInsensitive)) {
            font.setFamilies({family});
            break;
        }
    }
    font.setPointSizeF(pointSize);
    return font;
}

QFont lucidaConsole(double pointSize) {
    return nearestFont(
        {QStringLiteral("Lucida Console"), QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Liberation Mono"),
         QStringLiteral("Noto Sans Mono"), QStringLiteral("Noto Mono"), QStringLiteral("Nimbus Mono PS")},
        pointSize, QFont::Monospace);
}

QFont verdana(double pointSize) {
    return nearestFont({QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans"), QStringLiteral("Bitstream Vera Sans"),
                        QStringLiteral("Liberation Sans"), QStringLiteral("Noto Sans"), QStringLiteral("Nimbus Sans")},
                       pointSize, QFont::SansSerif);
}

DesignScale::DesignScale(const QFont& font) {
    const QFontMetricsF metrics(font);
    const QString alphabet = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
    const double cellWidth = std::round(metrics.horizontalAdvance(alphabet) / alphabet.size());
    const double cellHeight = std::ceil(metrics.height());
    sx_ = cellWidth > 0 ? cellWidth / 6.0 : 1.0;
    sy_ = cellHeight > 0 ? cellHeight / 13.0 : 1.0;
}

int DesignScale::x(int value) const {
    return static_cast<int>(std::lround(value * sx_));
}

int DesignScale::y(int value) const {
    return static_cast<int>(std::lround(value * sy_));
}

QRect DesignScale::rect(int x, int y, int w, int h) const {
    // Scale the edges, not the sizes, so that controls that touch at design size still touch.
    const int left = this->x(x);
    const int top = this->y(y);
    return QRect(left, top, this->x(x + w) - left, this->y(y + h) - top);
}
