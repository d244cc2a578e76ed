#pragma once

class LinkOpener;
class QMenu;
class QWebEngineView;

// The result view's right-click menu for the spot last right-clicked: only what works in this
// view. Copy and Select All; on a link Copy Link Address, on a magnet link instead Open Magnet
// Link and Copy Magnet Link; in a text field also Cut and Paste. The menu deletes itself once closed.
QMenu* makeViewMenu(QWebEngineView* view, LinkOpener* opener);
