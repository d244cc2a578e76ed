#include "dialogs/link_label.h"

#include <QEvent>
#include <QKeyEvent>

namespace tarnwick {

namespace {

// Enter or Space on the focused link follows it, as a click would, whether or not the label has
// picked out its anchor yet (it does so only when reached by Tab).
class LinkKeys : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Space) return false;
        if (auto* label = qobject_cast<QLabel*>(watched)) Q_EMIT label->linkActivated(QStringLiteral("#"));
        return true;
    }
};

}  // namespace

QLabel* makeLinkLabel(QWidget* parent, const QString& name, const QString& text) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::RichText);
    // The href only marks the anchor; the handler decides what is opened.
    label->setText(QStringLiteral("<a href=\"#\">%1</a>").arg(text.toHtmlEscaped()));
    label->setOpenExternalLinks(false);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    label->setFocusPolicy(Qt::StrongFocus);
    label->setCursor(Qt::PointingHandCursor);
    // The label marks its anchor only when reached by Tab, and even then faintly: a frame shows the
    // focus however it came, and an unfocused one of the same width keeps the text in place.
    label->setStyleSheet(
        QStringLiteral("QLabel { border: 1px solid transparent; }"
                       " QLabel:focus { border: 1px dotted palette(highlight); }"));
    label->installEventFilter(new LinkKeys(label));
    return label;
}

}  // namespace tarnwick
