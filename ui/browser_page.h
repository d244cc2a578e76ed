#pragma once

#include <QString>
#include <QUrl>
#include <QWebEnginePage>

// True for the links that leave the view: magnet links go to the system's magnet program, web
// links to the user's web browser.
bool isExternalLink(const QUrl& url);

// The page of the result view. Followed magnet and web links are handed to the system
// (QDesktopServices::openUrl) and the view stays where it is; a link with target "_blank" is
// handed over the same way instead of opening a window.
class BrowserPage : public QWebEnginePage {
    Q_OBJECT
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
};

// Scripts that the result view runs in its current document.
namespace PageScript {

// `text` as a JavaScript string literal, quotes included.
QString literal(const QString& text);
// Sets the link, active-link, visited-link, text and background colours, in that order.
QString setDocColors();
// Replaces the body's inner HTML with `html`; the head and the colours stay.
QString replaceBody(const QString& html);
// Opens a new document in place of the current history entry and writes `page` into it.
QString writeDocument(const QString& page);

}  // namespace PageScript
