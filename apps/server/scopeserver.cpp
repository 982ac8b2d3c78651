// scopeserver: one unit (or the simulator) served to SCPI clients over TCP.
// The main thread runs the network; the worker owns every library call.
#include <asio.hpp>

#include <cstdio>
#include <exception>

#include "apps/server/network.h"
#include "apps/server/screen_png.h"
#include "apps/server/server_options.h"
#include "apps/server/session.h"

namespace {

// Returns 2 for bad options, 1 when no unit can be opened or the network part throws, and 0 after
// the help or a normal stop.
int serve(int argc, char **argv) {
    server::ServerOptions options;
    if (const std::string error = server::parseServerOptions(argc, argv, options); !error.empty()) {
        std::fprintf(stderr, "scopeserver: %s (--help lists the options)\n", error.c_str());
        return 2;
    }
    if (options.help) {
        server::printServerHelp();
        return 0;
    }
    std::string error;
    auto unit = server::ScopeUnit::open(options.instrument, error);
    if (!unit) {
        std::fprintf(stderr, "scopeserver: %s\n", error.c_str());
        return 1;
    }
    // Declared before core, whose posting function holds a reference to it: locals are destroyed
    // in reverse, so io outlives core.
    asio::io_context io;
    server::ServerCore core(std::move(unit), server::Limits{},
                            [&io](std::function<void()> work) { asio::post(io, std::move(work)); });
    try {
        server::Listener listener(io, core, options.network);
        asio::signal_set signals(io, SIGINT, SIGTERM);
        // Stopping io makes run return even if other handlers are still pending. The captured
        // references hold because the listener lives until the end of this block.
        signals.async_wait([&](const asio::error_code &, int) {
            listener.close();
            io.stop();
        });
        const server::Identity &id = core.identity();
        std::printf("scopeserver: unit %u%s through %s on %s port %u\n", id.unit,
                    id.simulated ? " (simulated)" : "", id.source.c_str(),
                    options.network.bind.c_str(), listener.port());
        // Output to a pipe is buffered, so without the flush a program waiting for this line would
        // not see it while the server runs.
        std::fflush(stdout);
        io.run();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "scopeserver: cannot listen on %s port %u: %s\n",
                     options.network.bind.c_str(), options.network.port, e.what());
        return 1;
    }
    std::printf("scopeserver: stopped\n");
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    // Everything local to serve, core included, is gone once it returns.
    const int status = serve(argc, argv);
    // After the worker, the last that draws, has ended with the core.
    server::releasePictureCaches();
    return status;
}
