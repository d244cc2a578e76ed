#pragma once

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringList>

// The first of `families` that is installed (the nearest stand-in for a font that Linux lacks),
// at `pointSize`; when none is installed, the style hint picks one.
QFont nearestFont(const QStringList& families, double pointSize, QFont::StyleHint hint);

// Monospaced stand-in chain for "Lucida Console" and proportional one for "Verdana".
QFont lucidaConsole(double pointSize);
QFont verdana(double pointSize);

// Converts layout pixels given at the design font (a 6 by 13 pixel character cell) to pixels at
// the user-interface font.
class DesignScale {
public:
    // Measures `font` (normally the application font).
    explicit DesignScale(const QFont& font);
    DesignScale(double sx, double sy) : sx_(sx), sy_(sy) {}

    int x(int value) const;
    int y(int value) const;
    QPoint point(int x, int y) const { return {this->x(x), this->y(y)}; }
    QSize size(int w, int h) const { return {x(w), y(h)}; }
    QRect rect(int x, int y, int w, int h) const;

private:
    double sx_;
    double sy_;
};
