/*
 * Reads the command line into ServerOptions and prints the help. One pass over the arguments sets
 * the flags, sends the options in kOptions to their Apply functions and gathers the rest for the
 * demo's parser, which runs after the pass. An empty string means success and any other is the
 * message to show; options handled before an error have already been written to the result. The
 * help is printed from the same table, so a new row there serves both.
 */
#include "apps/server/server_options.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <span>
#include <string_view>
#include <vector>

#include "apps/screen/usb_source.h"

namespace server {
namespace {

constexpr uint32_t kMostClients = 1024;
// One week, 604800 seconds.
constexpr double kLongestIdle = 7 * 24 * 3600.0;

// The number must fill the whole text, so "80x" is refused. from_chars itself fails on a number
// too large for T, such as 70000 for a port, and on a minus sign for an unsigned T. The value may
// be changed even when the result is false.
template <class T>
bool whole(std::string_view text, T low, T high, T &value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && error == std::errc{} && end == text.data() + text.size() &&
           value >= low && value <= high;
}

using Apply = std::string (*)(ServerOptions &, std::string_view value);

std::string bindAddress(ServerOptions &o, std::string_view value) {
    asio::error_code error;
    // Parsed only as a check; what is stored is the text as given.
    asio::ip::make_address(std::string(value), error);
    if (error) return "--bind: '" + std::string(value) + "' is not an IPv4 or IPv6 address";
    o.network.bind = value;
    return {};
}

std::string port(ServerOptions &o, std::string_view value) {
    uint16_t number = 0;
    if (!whole<uint16_t>(value, 0, 65535, number))
        return "--port: '" + std::string(value) +
               "' is not a port from 0 to 65535 (0: any free one)";
    o.network.port = number;
    return {};
}

std::string maxClients(ServerOptions &o, std::string_view value) {
    uint32_t number = 0;
    if (!whole<uint32_t>(value, 1, kMostClients, number))
        return "--max-clients: '" + std::string(value) + "' is not a whole number from 1 to " +
               std::to_string(kMostClients);
    o.network.maxClients = number;
    return {};
}

std::string idle(ServerOptions &o, std::string_view value) {
    double seconds = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
    // The finite check matters for "nan", which from_chars accepts and which would pass both
    // comparisons, as each is false for it. "0.5" is accepted, "0" is not.
    if (value.empty() || error != std::errc{} || end != value.data() + value.size() ||
        !std::isfinite(seconds) || seconds <= 0 || seconds > kLongestIdle)
        return "--idle: '" + std::string(value) +
               "' is not a number of seconds above 0 and up to " +
               std::to_string(static_cast<int>(kLongestIdle));
    o.network.idle = std::chrono::duration<double>(seconds);
    return {};
}

struct ServerOption {
    const char *name;
    const char *value;
    const char *help;
    Apply apply;
};

constexpr ServerOption kOptions[] = {
    {"--bind", "ADDR", "address to listen on (default 127.0.0.1: this machine only)", bindAddress},
    {"--port", "N", "TCP port (default 5025; 0 picks a free one and prints it)", port},
    {"--max-clients", "N", "clients connected at once, 1 to 1024 (default 8)", maxClients},
    {"--idle", "S", "drop a client silent for S seconds (default: never)", idle},
};

}  // namespace

std::string parseServerOptions(int argc, const char *const *argv, ServerOptions &o) {
    const std::span<const char *const> args(argv, static_cast<std::size_t>(argc));
    // What is not the server's own goes to the demo's parser: the unit and
    // the simulator's signals.
    std::vector<const char *> rest{args.empty() ? "scopeserver" : args[0]};
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string_view name = args[i];
        // Both flags may be set here; the clash is looked for after the loop, so their order does
        // not matter.
        if (name == "--sim" || name == "--usb") {
            (name == "--sim" ? o.instrument.simulator : o.instrument.usb) = true;
            continue;
        }
        // Parsing goes on after the flag is set, so a bad option elsewhere is still reported.
        if (name == "--help" || name == "-h") {
            o.help = true;
            continue;
        }
        const ServerOption *row = nullptr;
        for (const ServerOption &option : kOptions) {
            if (name == option.name) row = &option;
        }
        if (!row) {
            rest.push_back(args[i]);
            // An option unknown here takes the next argument along as its value unless that starts
            // with two dashes: "--unit 2" is passed on as a pair, and a value such as "-5" still
            // counts as one. Otherwise the value would be looked up as an option of its own.
            if (i + 1 < args.size() && std::string_view(args[i + 1]).substr(0, 2) != "--")
                rest.push_back(args[++i]);
            continue;
        }
        // A server option takes whatever follows as its value, dashes included, and leaves it to
        // the Apply function to refuse.
        if (i + 1 >= args.size()) return std::string(name) + " needs a value (" + row->value + ")";
        if (std::string error = row->apply(o, args[++i]); !error.empty()) return error;
    }
    if (o.instrument.simulator && o.instrument.usb) return "--sim and --usb: choose one";
    demo::Options signals = demo::defaultOptions();
    // Cleared before parsing, so the demo's parser starts from it being off and not from the
    // demo's default.
    signals.autoset = false;
    const std::string error =
        demo::parseOptions(static_cast<int>(rest.size()), rest.data(), signals);
    if (!error.empty()) return error;
    // The unit is kept twice, here and within signals, and the two agree because both come from
    // this one parse.
    o.instrument.unit = signals.unit;
    o.instrument.signals = signals;
    return {};
}

void printServerHelp() {
    std::printf(
        "usage: scopeserver [--unit N] [--usb | --sim [signal options]] [--bind ADDR] [--port N]\n"
        "                   [--max-clients N] [--idle S]\n"
        "Serves one unit to SCPI clients over TCP (LF-terminated lines).\n");
    for (const ServerOption &option : kOptions)
        std::printf("  %s %s\n      %s\n", option.name, option.value, option.help);
    std::printf("  --sim\n      serve the simulator instead of a unit\n");
    std::printf(
        "  --usb\n      reach the unit through libscopeusb (the default when a USB\n"
        "      configuration exists: %s)\n",
        demo::usb::placesLooked());
    std::printf("The unit and the simulator's signals take the demo's options:\n");
    demo::printOptionList();
}

}  // namespace server
