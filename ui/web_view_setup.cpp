/*
 * Leaves its results in process-wide state, an environment variable and a Qt attribute, which Qt
 * reads later.
 */
#include "ui/web_view_setup.h"

#include <unistd.h>

#include <QByteArray>
#include <QCoreApplication>

void prepareWebView() {
    if (geteuid() == 0) {
        QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        if (!flags.contains("--no-sandbox")) {
            // Existing flags are kept: "--foo" becomes "--foo --no-sandbox".
            if (!flags.isEmpty()) flags += ' ';
            flags += "--no-sandbox";
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
        }
    }
    // Qt ignores this once the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}
