/*
 * Picks the first font in a preference list that the system has, so text keeps about the same look
 * where the preferred family is absent. The two named chains each pass their list and a style hint
 * to the shared lookup, and the order of the names is the order of preference.
 */
#include "ui/design_metrics.h"

#include <QFontDatabase>

QFont nearestFont(const QStringList& families, double pointSize, QFont::StyleHint hint) {
    // The whole chain is set first and stays in place when no name matches, leaving the choice to
    // Qt and the style hint. A match narrows it to that one family. Names compare without case, so
    // "verdana" counts as "Verdana".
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
