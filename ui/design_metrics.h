#pragma once

#include <QFont>
#include <QStringList>

// The first of `families` that is installed (the nearest stand-in for a font that Linux lacks),
// at `pointSize`; when none is installed, the style hint picks one.
QFont nearestFont(const QStringList& families, double pointSize, QFont::StyleHint hint);

// Monospaced stand-in chain for "Lucida Console" and proportional one for "Verdana".
QFont lucidaConsole(double pointSize);
QFont verdana(double pointSize);
