/*
 * Sets TCP_QUICKACK on the socket through Asio and discards any failure, since only speed depends
 * on it.
 */
#include <netinet/in.h>
#include <netinet/tcp.h>

#include "apps/server/quick_ack.h"

namespace server {

void acknowledgeAtOnce(asio::ip::tcp::socket &socket) {
    using QuickAck = asio::detail::socket_option::boolean<IPPROTO_TCP, TCP_QUICKACK>;
    asio::error_code ignored;
    socket.set_option(QuickAck(true), ignored);
}

}  // namespace server
