// Start-up of the window program: read the configuration, run the main window until it closes.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <QApplication>

#include "app/close_on_signal.h"
#include "config/config_store.h"
#include "config/globals.h"
#include "engine/fast/cpu_features.h"
#include "engine/pages/heap_arenas.h"
#include "ui/main_form.h"
#include "ui/web_view_setup.h"

namespace {

void Main(char* programName) {
    const std::string configWarning = loadSettings();
    prepareWebView();
    // The command line is ignored: the toolkit sees only the program name.
    int argc = 1;
    char* argv[] = {programName, nullptr};
    QApplication app(argc, argv);

    closeWindowsOnSignal();
    auto form = std::make_unique<MainForm>();
    if (!configWarning.empty()) form->showStatus(configWarning);
    form->showFitted();
    try {
        QApplication::exec();
    } catch (...) {
        // An error that ends the loop still disposes the window below.
    }
    if (form->scanBusy() || form->scanKept()) {
        // The source is saved; a running scan, or a paused one whose decoders would finish their
        // blocks first, is abandoned rather than awaited, and the process ends before anything the
        // scan touches is destroyed.
        GLOBALS::stop_search = true;
        std::fflush(nullptr);
        std::_Exit(0);
    }
    form.reset();
}

}  // namespace

int main(int, char** argv) {
    tarnwick::boundHeapArenas();
    if (const auto refused = tarnwick::kernelSettingError(std::getenv("TARNWICK_KERNEL"))) {
        std::fprintf(stderr, "tarnwick: %s\n", refused->c_str());
        return 2;
    }
    Main(argv[0]);
    return 0;
}
