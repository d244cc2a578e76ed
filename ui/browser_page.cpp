/*
 * Decides which links leave the result view and builds the scripts that fill and style its
 * document. Navigations and new-window requests pass the same scheme test and end at the same
 * opener. The PageScript functions only return script text, which the caller runs in the page;
 * variable text enters a script through literal, so quotes and line breaks in it cannot end the
 * string early.
 */
#include "ui/browser_page.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QWebEngineNewWindowRequest>

bool isExternalLink(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("magnet") || scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

BrowserPage::BrowserPage(LinkOpener* opener, QObject* parent) : QWebEnginePage(parent), opener_(opener) {
    // Not opened in any page: the request, and the contents made for it, end here.
    connect(this, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest& request) {
        // The opener is null once destroyed; the request is then dropped. Requests with other
        // schemes open nothing either.
        if (isExternalLink(request.requestedUrl()) && opener_) opener_->open(request.requestedUrl());
    });
}

bool BrowserPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool) {
    // Other schemes, such as about: and data:, load in the view. The navigation type and the frame
    // play no part.
    if (!isExternalLink(url)) return true;
    if (opener_) opener_->open(url);
    return false;
}

namespace PageScript {

QString literal(const QString& text) {
    // A string is wrapped in an array to form a JSON document: a"b becomes ["a\"b"], and cutting
    // the first and last byte leaves the quoted literal.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    // "[" literal "]"
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

QString setDocColors() {
    return QStringLiteral(
        "document.linkColor = '#2F4F4F'; document.alinkColor = '#2F4F4F'; document.vlinkColor = '#2F4F4F';"
        " document.fgColor = '#2F4F4F'; document.bgColor = '#FFFFFF';");
}

QString styleListingNotes() {
    return QStringLiteral(
        "(function () { var style = document.createElement('style');"
        " style.textContent = 'p.listed { margin-top: -0.8em; font-size: 90%; color: #708090; }';"
        " (document.head || document.documentElement).appendChild(style); })();");
}

QString replaceBody(const QString& html) {
    // Script elements inserted through innerHTML do not run. Without a body the script does
    // nothing.
    return QStringLiteral("if (document.body) document.body.innerHTML = %1;").arg(literal(html));
}

// The listener sits on the window in the capture phase, ahead of handlers on the elements. It
// looks upwards from the target, so a click on bold text inside a link finds the link.
QString refuseScriptLinks() {
    // Enter on a focused link is a click too.
    return QStringLiteral(
        "window.addEventListener('click', function (event) {"
        " var link = event.target && event.target.closest ? event.target.closest('a[href], area[href]') : null;"
        " if (link && String(link.protocol).toLowerCase() === 'javascript:') event.preventDefault();"
        " }, true);");
}

// The mark is computed once at the end as well, since the view may already have the focus when the
// script runs. The negative offset draws the outline inside the edge, where it is not clipped.
QString showViewFocus() {
    // A focused link draws its own ring; the check after a focusout waits for the next focusin.
    return QStringLiteral(
        "(function () {"
        " var root = document.documentElement;"
        " function mark() {"
        "  var bare = document.hasFocus() && (!document.activeElement || document.activeElement === document.body);"
        "  root.style.outline = bare ? '2px solid #3C8DD0' : '';"
        "  root.style.outlineOffset = '-2px';"
        " }"
        " window.addEventListener('focus', mark); window.addEventListener('blur', mark);"
        " document.addEventListener('focusin', mark);"
        " document.addEventListener('focusout', function () { setTimeout(mark, 0); });"
        " mark();"
        "})();");
}

QString writeDocument(const QString& page) {
    return QStringLiteral("document.open(); document.write(%1); document.close();").arg(literal(page));
}

}  // namespace PageScript
