#pragma once

#include <QLabel>

// A one-line label that gives up its width before its neighbours do: a text too long for its room
// is drawn cut with "…", and the whole text is its tooltip and its accessible name. The text is
// shown as it is, never read as markup (it names paths and dumps' warnings).
class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(QWidget* parent = nullptr);
    // Sets the whole text; text() returns it.
    void setFullText(const QString& text);
    // Whether the text is drawn cut now.
    bool elided() const;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
