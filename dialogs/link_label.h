#pragma once

#include <QLabel>

namespace tarnwick {

// A label whose whole text is one link, followed by a click or, once focused, by Enter or Space; it
// reports activation through QLabel::linkActivated and opens nothing by itself.
QLabel* makeLinkLabel(QWidget* parent, const QString& name, const QString& text);

}  // namespace tarnwick
