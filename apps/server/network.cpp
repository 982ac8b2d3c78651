/*
 * Accepts TCP connections and carries bytes between each socket and its session in the server
 * core. Received bytes go to the session; its responses return through a callback, wait in a queue
 * and leave one write at a time. Pending reads, writes and idle waits hold a shared pointer to
 * their client, which keeps it alive until its last handler is done. The listener and its clients
 * share a client count and a closing flag, neither locked, so handlers and session callbacks must
 * not run concurrently.
 */
#include "apps/server/network.h"

#include <array>
#include <cstdio>
#include <deque>

#include "apps/server/quick_ack.h"

namespace server {
namespace {

constexpr std::size_t kReadChunk = 64 * 1024;

class Client : public std::enable_shared_from_this<Client> {
public:
    Client(asio::ip::tcp::socket socket, const NetworkOptions &options,
           std::shared_ptr<std::size_t> clients, std::shared_ptr<bool> closing)
        : socket_(std::move(socket)),
          idle_(socket_.get_executor()),
          idleLimit_(options.idle),
          clients_(std::move(clients)),
          closing_(std::move(closing)) {
        ++*clients_;
    }
    // The count drops here, not in shut(), so a closed client still takes a place under maxClients
    // until its last handler lets go of it.
    ~Client() { --*clients_; }

    void start(ServerCore &core) {
        // Needs a shared_ptr to own the client already, so this can't move into the constructor.
        // The callbacks hold it weakly because the client owns the session, and strong captures
        // kept there would form a cycle.
        std::weak_ptr<Client> weak = shared_from_this();
        session_ = core.connect({[weak](std::string bytes) {
                                     if (auto self = weak.lock()) self->send(std::move(bytes));
                                 },
                                 [weak](std::string reason) {
                                     if (auto self = weak.lock()) self->shut(reason);
                                 }});
        armIdle();
        read();
    }

    void shut(const std::string &reason) {
        // Closing the socket makes pending operations fail, and their handlers call shut() again;
        // this keeps closed() to one call.
        if (!socket_.is_open()) return;
        if (!reason.empty())
            std::fprintf(stderr, "scopeserver: client %llu dropped: %s\n",
                         static_cast<unsigned long long>(session_->id()), reason.c_str());
        asio::error_code ignored;
        idle_.cancel();
        socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
        socket_.close(ignored);
        session_->closed();
    }

private:
    void read() {
        auto self = shared_from_this();
        socket_.async_read_some(
            asio::buffer(input_), [self](asio::error_code error, std::size_t got) {
                if (error || *self->closing_) {
                    self->shut({});
                    return;
                }
                self->lastActivity_ = std::chrono::steady_clock::now();
                acknowledgeAtOnce(self->socket_);
                self->session_->receive(std::string_view(self->input_.data(), got));
                // The session may have shut this client through its callback during receive().
                if (self->socket_.is_open()) self->read();
            });
    }

    void send(std::string bytes) {
        output_.push_back(std::move(bytes));
        // A size of 1 means no write was running. Otherwise the running write's handler sends the
        // new entry, so two writes never interleave on the socket.
        if (output_.size() == 1) write();
    }

    void write() {
        auto self = shared_from_this();
        // The buffer only points at the front string, which must stay queued until the handler
        // runs.
        asio::async_write(socket_, asio::buffer(output_.front()),
                          [self](asio::error_code error, std::size_t written) {
                              if (error) {
                                  self->shut({});
                                  return;
                              }
                              self->lastActivity_ = std::chrono::steady_clock::now();
                              self->output_.pop_front();
                              self->session_->sent(written);
                              if (!self->output_.empty()) self->write();
                          });
    }

    // The idle timeout counts from the last byte either way, and not while
    // the client's commands run or its responses go out.
    void armIdle() {
        if (!idleLimit_) return;
        const auto limit =
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(*idleLimit_);
        // Traffic doesn't move the timer; the handler checks the time instead. With a 60 s limit
        // and a last byte at 50 s, it wakes at 60, finds 10 s idle and waits again until 110.
        idle_.expires_at(lastActivity_ + limit);
        auto self = shared_from_this();
        idle_.async_wait([self, limit](asio::error_code error) {
            if (error || !self->socket_.is_open()) return;
            const bool active = self->session_->busy() || !self->output_.empty();
            if (active) self->lastActivity_ = std::chrono::steady_clock::now();
            if (!active && std::chrono::steady_clock::now() - self->lastActivity_ >= limit) {
                self->shut("idle timeout");
                return;
            }
            self->armIdle();
        });
    }

    asio::ip::tcp::socket socket_;
    asio::steady_timer idle_;
    std::optional<std::chrono::duration<double>> idleLimit_;
    std::shared_ptr<std::size_t> clients_;
    std::shared_ptr<bool> closing_;
    std::shared_ptr<Session> session_;
    std::array<char, kReadChunk> input_{};
    std::deque<std::string> output_;
    std::chrono::steady_clock::time_point lastActivity_ = std::chrono::steady_clock::now();
};

}  // namespace

Listener::Listener(asio::io_context &io, ServerCore &core, const NetworkOptions &options)
    : core_(core), options_(options), acceptor_(io) {
    const asio::ip::tcp::endpoint endpoint(asio::ip::make_address(options.bind), options.port);
    acceptor_.open(endpoint.protocol());
    acceptor_.set_option(asio::ip::tcp::acceptor::reuse_address(true));
    acceptor_.bind(endpoint);
    acceptor_.listen();
    accept();
}

// Asks the socket, not the options, so binding to port 0 gives the port the system chose.
uint16_t Listener::port() const { return acceptor_.local_endpoint().port(); }

// Connected clients aren't closed here: each one shuts itself when its next read completes and
// sees the flag.
void Listener::close() {
    *closing_ = true;
    asio::error_code ignored;
    acceptor_.close(ignored);
}

void Listener::accept() {
    acceptor_.async_accept([this](asio::error_code error, asio::ip::tcp::socket socket) {
        if (error) {
            // Other errors concern one connection attempt, so accepting goes on.
            if (error == asio::error::operation_aborted || *closing_) return;
            accept();
            return;
        }
        asio::error_code ignored;
        socket.set_option(asio::ip::tcp::no_delay(true), ignored);
        if (*clients_ >= options_.maxClients) {
            const std::string refusal =
                scpi::formatted({scpi::Error::System,
                                 "too many clients: " + std::to_string(options_.maxClients)}) +
                "\n";
            asio::write(socket, asio::buffer(refusal), ignored);
            socket.close(ignored);
        } else {
            std::make_shared<Client>(std::move(socket), options_, clients_, closing_)->start(core_);
        }
        accept();
    });
}

}  // namespace server
