#pragma once

#include <QLabel>

namespace tarnwick {

// A label whose whole text is one link, reachable by mouse and keyboard; it reports activation
// through QLabel::linkActivated and opens nothing by itself.
QLabel* makeLinkLabel(QWidget* parent, const QString& name, const QString& text);

}  // namespace tarnwick
