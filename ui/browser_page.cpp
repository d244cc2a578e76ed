#include "ui/browser_page.h"

#include <QDesktopServices>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Receives the navigation of a window that a link asked for and hands it to the system; it is
// never shown and deletes itself after the first navigation.
class ExternalLinkPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
        if (isExternalLink(url)) QDesktopServices::openUrl(url);
        deleteLater();
        return false;
    }
};

}  // namespace

bool isExternalLink(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("magnet") || scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool BrowserPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool) {
    if (!isExternalLink(url)) return true;
    QDesktopServices::openUrl(url);
    return false;
}

QWebEnginePage* BrowserPage::createWindow(WebWindowType) {
    return new ExternalLinkPage(profile(), this);
}

namespace PageScript {

QString literal(const QString& text) {
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    // "[" literal "]"
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

QString setDocColors() {
    return QStringLiteral(
        "document.linkColor = '#2F4F4F'; document.alinkColor = '#2F4F4F'; document.vlinkColor = '#2F4F4F';"
        " document.fgColor = '#2F4F4F'; document.bgColor = '#FFFFFF';");
}

QString replaceBody(const QString& html) {
    return QStringLiteral("if (document.body) document.body.innerHTML = %1;").arg(literal(html));
}

QString writeDocument(const QString& page) {
    return QStringLiteral("document.open(); document.write(%1); document.close();").arg(literal(page));
}

}  // namespace PageScript
