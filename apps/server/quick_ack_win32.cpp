#include "apps/server/quick_ack.h"

namespace server {

// Windows has no per-read switch: its own acknowledgement timing stands.
void acknowledgeAtOnce(asio::ip::tcp::socket &) {}

}  // namespace server
