#pragma once
// The network layer on standalone Asio: the listening socket and one
// connection per client, all on the thread that runs the io_context. Each
// connection feeds its session and writes what the session sends, one
// write at a time.

#include <asio.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "apps/server/session.h"

namespace server {

struct NetworkOptions {
    std::string bind = "127.0.0.1";
    uint16_t port = 5025;
    std::size_t maxClients = 8;
    std::optional<std::chrono::duration<double>> idle;  // none: no timeout
};

class Listener {
public:
    // Throws std::system_error when the address cannot be bound.
    Listener(asio::io_context &io, ServerCore &core, const NetworkOptions &options);
    uint16_t port() const;
    // Stops accepting and closes every connection.
    void close();

private:
    void accept();

    ServerCore &core_;
    NetworkOptions options_;
    asio::ip::tcp::acceptor acceptor_;
    std::shared_ptr<std::size_t> clients_ = std::make_shared<std::size_t>(0);
    std::shared_ptr<bool> closing_ = std::make_shared<bool>(false);
};

}  // namespace server
