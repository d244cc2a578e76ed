#pragma once

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWebEnginePage>

#include "ui/link_opener.h"

// True for the links that leave the view: magnet links go to the system's magnet program, web
// links to the user's web browser.
bool isExternalLink(const QUrl& url);

// The page of the result view. Followed magnet and web links are handed to `opener` and the view
// stays where it is; a link that asks for a new window (target "_blank", window.open) is handed over
// the same way, and no page is ever made for it: a refused window leaves nothing behind.
class BrowserPage : public QWebEnginePage {
    Q_OBJECT
public:
    BrowserPage(LinkOpener* opener, QObject* parent);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

private:
    QPointer<LinkOpener> opener_;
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
// Makes javascript: links do nothing when clicked or followed from the keyboard (they never reach
// the page's navigation requests). A new document needs it again: opening one drops its listeners.
QString refuseScriptLinks();
// While the view has the keyboard focus and no element of the page holds it (a page without links),
// a frame inside the view's edge shows that it has. A new document needs it again.
QString showViewFocus();
// Sets a collection's note of where a result is listed close under the result, smaller and grey.
QString styleListingNotes();

}  // namespace PageScript
