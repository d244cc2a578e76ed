/*
 * Builds a context menu from the view's last context menu request, read once while building: its
 * edit flags decide which page actions are enabled, and its link decides which link entries
 * follow. The caller has to show the menu; closing it deletes it, and otherwise it goes with the
 * view, its parent.
 */
#include "ui/view_menu.h"

#include <QMenu>
#include <QPointer>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineView>

#include "ui/link_opener.h"

namespace {

// One of the page's own edit actions, under our text, enabled as the clicked spot allows.
void addPageAction(QMenu* menu, QWebEngineView* view, const QString& text, QWebEnginePage::WebAction action,
                   bool enabled) {
    QAction* entry = menu->addAction(text);
    entry->setEnabled(enabled);
    // The page is looked up through the guard at click time, so a view that is gone makes the
    // entry do nothing.
    QPointer<QWebEngineView> guard(view);
    QObject::connect(entry, &QAction::triggered, menu, [guard, action] {
        if (guard) guard->page()->triggerAction(action);
    });
}

}  // namespace

QMenu* makeViewMenu(QWebEngineView* view, LinkOpener* opener) {
    auto* menu = new QMenu(view);
    menu->setObjectName(QStringLiteral("BrowserMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QWebEngineContextMenuRequest* request = view->lastContextMenuRequest();
    // Without a request there are no flags and no link, so the menu holds just Copy and Select
    // All, both disabled.
    const auto flags = request ? request->editFlags() : QWebEngineContextMenuRequest::EditFlags();
    const bool editable = request && request->isContentEditable();
    if (editable)
        addPageAction(menu, view, QStringLiteral("Cut"), QWebEnginePage::Cut,
                      flags & QWebEngineContextMenuRequest::CanCut);
    addPageAction(menu, view, QStringLiteral("Copy"), QWebEnginePage::Copy,
                  flags & QWebEngineContextMenuRequest::CanCopy);
    if (editable)
        addPageAction(menu, view, QStringLiteral("Paste"), QWebEnginePage::Paste,
                      flags & QWebEngineContextMenuRequest::CanPaste);
    addPageAction(menu, view, QStringLiteral("Select All"), QWebEnginePage::SelectAll,
                  flags & QWebEngineContextMenuRequest::CanSelectAll);

    const QUrl link = request ? request->linkUrl() : QUrl();
    if (!link.isValid() || link.isEmpty()) return menu;
    menu->addSeparator();
    if (link.scheme().compare(QLatin1String("magnet"), Qt::CaseInsensitive) != 0) {
        // The link is captured by value, so the entry does not depend on the request still being
        // there when it is clicked.
        menu->addAction(QStringLiteral("Copy Link Address"), menu, [link] { LinkOpener::copy(link); });
        return menu;
    }
    // The opener is not owned by the menu and may be null or destroyed first; Open Magnet Link
    // then does nothing, while copying needs no opener.
    QPointer<LinkOpener> target(opener);
    menu->addAction(QStringLiteral("Open Magnet Link"), menu, [target, link] {
        if (target) target->open(link);
    });
    menu->addAction(QStringLiteral("Copy Magnet Link"), menu, [link] { LinkOpener::copy(link); });
    return menu;
}
