#pragma once
// Acknowledging a client's segments at once. A client that sends a command
// and then a query in two small writes (as PyVISA does) would otherwise wait
// for the delayed acknowledgement of the first, some 40 ms, before its Nagle
// algorithm lets the second out. The build picks the platform's file.

#include <asio.hpp>

namespace server {

// Called after every read: Linux drops back to delayed acknowledgements by
// itself.
void acknowledgeAtOnce(asio::ip::tcp::socket &socket);

}  // namespace server
