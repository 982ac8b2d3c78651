#pragma once
// A client's session and the server's shared core, without any network:
// the session takes the bytes a client sent and hands back the bytes of its
// responses. Each session has its own parser, error queue and output
// account; every library call goes to the one worker. All of it runs on the
// network thread, except the worker's jobs, whose results come back through
// the core's `post`.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "apps/server/commands.h"
#include "apps/server/worker.h"

namespace server {

struct Limits {
    std::size_t lineBytes = 64 * 1024;          // a command line, its LF aside
    std::size_t pendingBytes = 1024 * 1024;     // lines received, not yet run
    std::size_t outputBytes = 8 * 1024 * 1024;  // responses not yet taken by the client
    std::size_t errorQueue = 32;
};

// How a session reaches its connection.
struct Connection {
    std::function<void(std::string bytes)> send;
    std::function<void(std::string reason)> close;
};

class ServerCore {
public:
    // `post` runs a function on the network thread, later.
    using Post = std::function<void(std::function<void()>)>;
    ServerCore(std::unique_ptr<ScopeUnit> unit, Limits limits, Post post);
    ~ServerCore();

    std::shared_ptr<Session> connect(Connection connection);
    const Identity &identity() const { return identity_; }
    const Limits &limits() const { return limits_; }
    Worker &worker() { return worker_; }
    void post(std::function<void()> work) { post_(std::move(work)); }

    // SYSTem:LOCK: the client that holds the instrument, 0 for none.
    uint64_t lockHolder() const { return lockHolder_; }
    void setLockHolder(uint64_t client) { lockHolder_ = client; }
    void disconnected(uint64_t client);

private:
    Identity identity_;
    Limits limits_;
    Post post_;
    Worker worker_;
    uint64_t nextClient_ = 1;
    uint64_t lockHolder_ = 0;
};

class Session : public std::enable_shared_from_this<Session> {
public:
    Session(ServerCore &core, uint64_t id, Connection connection);

    // Bytes from the client: each complete line is run in turn.
    void receive(std::string_view bytes);
    // The connection took `bytes` of the output given to `send`.
    void sent(std::size_t bytes);
    // The connection is gone: nothing more is sent, its capture ends.
    void closed();

    // A unit runs or lines wait: the idle timeout does not count.
    bool busy() const { return running_ || !lines_.empty(); }
    std::size_t unsent() const { return unsent_; }
    uint64_t id() const { return id_; }

    // The status the common commands read and write.
    void queueError(scpi::QueuedError error);
    std::optional<scpi::QueuedError> nextError();
    std::size_t errorCount() const { return errors_.size(); }
    void clearStatus();
    uint8_t takeEventStatus();
    uint8_t eventStatus() const { return eventStatus_; }
    void setEventEnable(uint8_t mask) { eventEnable_ = mask; }
    uint8_t eventEnable() const { return eventEnable_; }
    void setOperationComplete() { eventStatus_ |= scpi::kOperationComplete; }
    uint8_t statusByte() const;
    ClientSettings &settings() { return settings_; }

private:
    void advance();
    void runUnit();
    void finishUnit(Reply reply);
    void finishLine();
    void fail(std::string reason);

    ServerCore &core_;
    uint64_t id_;
    Connection connection_;
    bool open_ = true;
    // Input: the line being received and the lines waiting to run.
    std::string partial_;
    bool discarding_ = false;  // the rest of an overlong line
    std::size_t discarded_ = 0;
    std::deque<std::string> lines_;
    std::size_t pendingBytes_ = 0;
    // The line running.
    bool running_ = false;
    scpi::Message message_;
    std::size_t next_ = 0;
    std::string responses_;
    bool anyResponse_ = false;
    // Output and status.
    std::size_t unsent_ = 0;
    int overflows_ = 0;
    std::deque<scpi::QueuedError> errors_;
    uint8_t eventStatus_ = scpi::kPowerOn;
    uint8_t eventEnable_ = 0;
    ClientSettings settings_;
};

}  // namespace server
