#pragma once
// scopeserver's command line: the instrument (--unit N, or --sim with the
// demo's signal options) and the network (--bind, --port, --max-clients,
// --idle).

#include <string>

#include "apps/server/network.h"
#include "apps/server/scope_unit.h"

namespace server {

struct ServerOptions {
    ScopeUnit::Choice instrument;
    NetworkOptions network;
    bool help = false;
};

// Fills `options`; an error text naming the option and what it allows, empty
// when the arguments were understood.
std::string parseServerOptions(int argc, const char *const *argv, ServerOptions &options);
void printServerHelp();

}  // namespace server
