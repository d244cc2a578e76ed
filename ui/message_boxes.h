#pragma once

#include <functional>

#include <QFont>
#include <QPointer>
#include <QString>
#include <QWidget>

// The window's modal message boxes: "ERROR" boxes with OK and the Yes/No confirmation. Used on the
// user-interface thread only. Tests replace the real boxes through `setHook`.
class MessageBoxes {
public:
    enum class Kind { Ok, YesNo };
    // Answers a box instead of showing it: true stands for Yes (ignored for Kind::Ok).
    using Hook = std::function<bool(Kind kind, const QString& text, const QString& caption)>;

    explicit MessageBoxes(QWidget* parent) : parent_(parent) {}

    void showOk(const QString& text, const QString& caption);
    // True only when the box was closed with Yes.
    bool askYesNo(const QString& text, const QString& caption);
    void setHook(Hook hook) { hook_ = std::move(hook); }
    // The narrowest box whose title bar shows `caption` whole, the window system's buttons beside it.
    static int widthForCaption(const QString& caption);
    // `text` broken into lines no wider than `width` pixels in `font`: at spaces where it can, inside
    // a word longer than a line. Removing the inserted line feeds gives `text` back.
    static QString wrapText(const QString& text, const QFont& font, int width);

private:
    QPointer<QWidget> parent_;
    Hook hook_;
};
