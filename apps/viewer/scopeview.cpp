// scopeview: a live scope screen on GTK 4 (see viewer_window.h).
#include <gtk/gtk.h>

#include <cstdio>
#include <memory>

#include "apps/screen/pictures.h"
#include "apps/viewer/viewer_args.h"
#include "apps/viewer/viewer_setup_store.h"
#include "apps/viewer/viewer_window.h"

namespace {

// What main lends to the activate callback. It lives on main's stack for the whole run, so the raw
// pointer given as signal data stays valid; the window is null until the first activation.
struct Program {
    viewer::Arguments arguments;
    std::unique_ptr<viewer::ViewerWindow> window;
};

void activate(GtkApplication *application, gpointer data) {
    auto *program = static_cast<Program *>(data);
    // An application can be activated more than once, and a second window would replace the
    // running one.
    if (program->window) return;
    program->window = std::make_unique<viewer::ViewerWindow>(application, program->arguments);
}

}  // namespace

int main(int argc, char **argv) {
    Program program;
    // Set before parsing, because parseArguments hands these arguments on to startingSetup.
    program.arguments.lastSetup = viewer::lastSetupFile();
    const std::string error = viewer::parseArguments(argc, argv, program.arguments);
    // Help comes before the error: --help followed by a bad option still prints the usage and
    // exits 0.
    if (program.arguments.help) {
        viewer::printUsage(argv[0]);
        return 0;
    }
    if (!error.empty()) {
        std::fprintf(stderr, "scopeview: %s (try --help)\n", error.c_str());
        return 2;
    }
    if (!program.arguments.notice.empty())
        std::fprintf(stderr, "scopeview: %s\n", program.arguments.notice.c_str());
    GtkApplication *application =
        gtk_application_new("org.scope.ScopeView", G_APPLICATION_NON_UNIQUE);
    g_signal_connect(application, "activate", G_CALLBACK(activate), &program);
    // The options are the viewer's own, parsed above.
    char *name[] = {argv[0], nullptr};
    int status = g_application_run(G_APPLICATION(application), 1, name);
    // A failure the window reports overrides GTK's exit status.
    if (program.window && program.window->status() != 0) status = program.window->status();
    if (program.window) {
        const std::string saved =
            viewer::storeLastSetup(program.arguments, program.window->settings());
        if (!saved.empty())
            std::fprintf(stderr, "scopeview: the setup was not saved: %s\n", saved.c_str());
    }
    // The window goes before the application it was built with.
    program.window.reset();
    g_object_unref(application);
    return status;
}
