/*
 * Turns the bytes of a client into command lines, runs the units of a line strictly one after
 * another and sends their responses back as one line. A unit runs either at once on the network
 * thread or as a job on the worker; in the second case the line stays suspended until a posted
 * result resumes it. That suspension is the flag running_: while it is set, no other line starts
 * and the parsed message stays as it is, which lets the worker read it without a lock. Everything
 * else in a session, errors and output accounting included, is touched on the network thread.
 */
#include "apps/server/session.h"

namespace server {
namespace {

// An overlong line is dropped to its end; one that goes on past this many
// times the limit is no client speaking SCPI.
constexpr std::size_t kOverlongLinesDisconnect = 16;
// Responses refused for want of room, in a row, before the client is dropped.
constexpr int kOverflowsDisconnect = 2;

// Rebuilds a header for an error text: a query with nodes A, suffix 1, and B gives ":A1:B?", while
// a common command gets one leading "*" and no colons.
std::string headerText(const scpi::ProgramUnit &unit) {
    std::string text = unit.common ? "*" : "";
    for (const scpi::Mnemonic &node : unit.path) {
        if (!unit.common) text += ":";
        text += node.name;
        if (node.suffix) text += std::to_string(*node.suffix);
    }
    return text + (unit.query ? "?" : "");
}

}  // namespace

// ------------------------------------------------------------ core

ServerCore::ServerCore(std::unique_ptr<ScopeUnit> unit, Limits limits, Post post)
    : identity_(unit->identity()),
      limits_(limits),
      post_(std::move(post)),
      worker_(std::move(unit)) {}

// Joins the thread before any member is destroyed, since a job still running may call post().
// Sessions hold a plain reference to the core, so it has to outlive their use of it.
ServerCore::~ServerCore() { worker_.stop(); }

// Client numbers start at 1, which leaves 0 free to mean that nobody holds the lock.
std::shared_ptr<Session> ServerCore::connect(Connection connection) {
    return std::make_shared<Session>(*this, nextClient_++, std::move(connection));
}

// The lock is released at once, but the unit forgets the client in a job, which queues behind the
// jobs this client had already submitted.
void ServerCore::disconnected(uint64_t client) {
    if (lockHolder_ == client) lockHolder_ = 0;
    worker_.submit([client](ScopeUnit &scope) { scope.forget(client); });
}

// ------------------------------------------------------------ session

Session::Session(ServerCore &core, uint64_t id, Connection connection)
    : core_(core), id_(id), connection_(std::move(connection)) {}

// The bytes may be cut anywhere: a piece without LF stays in partial_ until a later call brings
// the rest. Complete lines are gathered first and run at the end.
void Session::receive(std::string_view bytes) {
    const Limits &limits = core_.limits();
    while (open_ && !bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        const std::string_view piece = bytes.substr(0, end);
        if (discarding_) {
            discarded_ += piece.size();
            // With the default limit of 64 KiB, this closes the connection once more than 1 MiB of
            // one line has been thrown away.
            if (discarded_ > limits.lineBytes * kOverlongLinesDisconnect) {
                fail("a command line without end");
                return;
            }
        } else if (partial_.size() + piece.size() > limits.lineBytes) {
            // Queued once per overlong line, because the pieces that follow take the discarding
            // branch above.
            queueError(
                {scpi::Error::InputBufferOverrun,
                 "a command line of more than " + std::to_string(limits.lineBytes) + " bytes"});
            discarding_ = true;
            discarded_ = partial_.size() + piece.size();
            partial_.clear();
        } else {
            partial_ += piece;
        }
        if (end == std::string_view::npos) break;
        bytes.remove_prefix(end + 1);
        if (discarding_) {
            // The LF ends the dropped line. Nothing of it was kept, so no line is queued and the
            // next byte starts a new one.
            discarding_ = false;
            continue;
        }
        pendingBytes_ += partial_.size();
        lines_.push_back(std::move(partial_));
        partial_.clear();
        // Checked before advance() has run any line of this call, so the limit also covers
        // complete lines that arrive in a single batch.
        if (pendingBytes_ > limits.pendingBytes) {
            fail("commands sent faster than they run");
            return;
        }
    }
    advance();
}

void Session::sent(std::size_t bytes) {
    // The min keeps the unsigned count from wrapping below zero.
    unsent_ -= std::min(bytes, unsent_);
    if (unsent_ == 0) overflows_ = 0;
}

// Clearing open_ first makes a second call do nothing, so the core hears of the disconnection
// once. A unit still on the worker is not cancelled here; finishUnit() drops its result.
void Session::closed() {
    if (!open_) return;
    open_ = false;
    lines_.clear();
    core_.disconnected(id_);
}

// The session is closed before the connection, so a closed() coming back from the close hook
// returns at once.
void Session::fail(std::string reason) {
    if (!open_) return;
    closed();
    connection_.close(std::move(reason));
}

// Starts waiting lines until one has to wait for the worker. That line leaves running_ set, which
// ends the loop; finishUnit() calls here again.
void Session::advance() {
    while (open_ && !running_ && !lines_.empty()) {
        const std::string line = std::move(lines_.front());
        lines_.pop_front();
        pendingBytes_ -= std::min(pendingBytes_, line.size());
        message_ = scpi::parseLine(line);
        next_ = 0;
        responses_.clear();
        anyResponse_ = false;
        running_ = true;
        runUnit();
    }
}

// Runs the line's units in turn, here or on the worker; returns when a unit
// waits for the worker or the line is done.
void Session::runUnit() {
    while (running_) {
        if (next_ >= message_.units.size()) {
            // A parse error is reported after the units that were understood have run, which keeps
            // errors in the order of the line.
            if (message_.error) queueError(std::move(*message_.error));
            finishLine();
            return;
        }
        const scpi::ProgramUnit &unit = message_.units[next_];
        const Match match = findCommand(unit);
        // A header known only as a query has no command handler, and the reverse, so the wrong
        // form is reported as undefined too.
        const Handler handler =
            match.row ? (unit.query ? match.row->query : match.row->command) : nullptr;
        Reply reply;
        if (!handler) {
            reply.fail(scpi::Error::UndefinedHeader, headerText(unit));
        } else if (match.row->place == Place::Worker && !unit.query && core_.lockHolder() != 0 &&
                   core_.lockHolder() != id_) {
            reply.fail(scpi::Error::CommandProtected, "another client holds :SYSTem:LOCK");
        } else if (match.row->place == Place::Client) {
            Call call{unit, match.suffixes, unit.path.back().name, reply, id_, settings_};
            call.session = this;
            call.core = &core_;
            call.header = headerName(match);
            handler(call);
        } else {
            // The captured pointer keeps the session alive until the job and its posted result are
            // done. Settings are copied because the worker must not read settings_ while the
            // network thread may change it.
            auto self = shared_from_this();
            core_.worker().submit([self, handler, suffixes = match.suffixes, settings = settings_,
                                   header = headerName(match)](ScopeUnit &scope) {
                const scpi::ProgramUnit &queued = self->message_.units[self->next_];
                Reply result;
                Call call{queued, suffixes, queued.path.back().name, result, self->id_, settings};
                call.scope = &scope;
                call.header = header;
                // For a handler that defers its reply. It must be called once per unit, since
                // finishUnit() steps next_ on at each call.
                call.complete = [self](std::optional<scpi::QueuedError> error) {
                    Reply later;
                    if (error) later.errors.push_back(std::move(*error));
                    self->core_.post([self, later = std::move(later)]() mutable {
                        self->finishUnit(std::move(later));
                    });
                };
                // Queues an error without ending the unit, so it leaves next_ alone.
                call.report = [self](scpi::QueuedError error) {
                    self->core_.post([self, error = std::move(error)]() mutable {
                        if (self->open_) self->queueError(std::move(error));
                    });
                };
                handler(call);
                if (result.deferred) return;
                self->core_.post([self, result = std::move(result)]() mutable {
                    self->finishUnit(std::move(result));
                });
            });
            return;
        }
        for (scpi::QueuedError &error : reply.errors) queueError(std::move(error));
        if (reply.responded) {
            // anyResponse_ decides on the separator, not the text, so an empty response still
            // keeps its place: "1", "" and "2" give "1;;2".
            if (anyResponse_) responses_ += ';';
            responses_ += reply.response;
            anyResponse_ = true;
        }
        ++next_;
    }
}

void Session::finishUnit(Reply reply) {
    if (!open_) return;
    for (scpi::QueuedError &error : reply.errors) queueError(std::move(error));
    // A job worked on a copy of the settings, so a reset has to be applied to the session's own
    // here.
    if (reply.resetClient) settings_ = ClientSettings{};
    if (reply.responded) {
        if (anyResponse_) responses_ += ';';
        responses_ += reply.response;
        anyResponse_ = true;
    }
    ++next_;
    // Goes on with the same line; if that ends it, advance() starts the next one, and if another
    // unit went to the worker, advance() does nothing.
    runUnit();
    advance();
}

void Session::finishLine() {
    running_ = false;
    if (!anyResponse_) return;
    std::string bytes = std::move(responses_);
    responses_.clear();
    bytes += '\n';
    // The response line is sent whole or not at all. A first refusal queues an error, a second one
    // closes the session unless sent() has brought unsent_ down to 0 in between.
    if (unsent_ + bytes.size() > core_.limits().outputBytes) {
        queueError({scpi::Error::QueryInterrupted, "responses not read: the output queue of " +
                                                       std::to_string(core_.limits().outputBytes) +
                                                       " bytes is full"});
        if (++overflows_ >= kOverflowsDisconnect) fail("responses not read");
        return;
    }
    // Counted before the bytes are handed over, so a sent() called from within send finds them in
    // the account.
    unsent_ += bytes.size();
    connection_.send(std::move(bytes));
}

// ------------------------------------------------------------ status

void Session::queueError(scpi::QueuedError error) {
    // The event bit is set even when the queue is full. With room for 32 errors, the 33rd replaces
    // the newest entry by QueueOverflow and the 31 oldest stay.
    eventStatus_ |= scpi::errorRow(error.error).bit;
    if (errors_.size() >= core_.limits().errorQueue) {
        errors_.back() = {scpi::Error::QueueOverflow, {}};
        return;
    }
    errors_.push_back(std::move(error));
}

std::optional<scpi::QueuedError> Session::nextError() {
    if (errors_.empty()) return std::nullopt;
    scpi::QueuedError error = std::move(errors_.front());
    errors_.pop_front();
    return error;
}

void Session::clearStatus() {
    errors_.clear();
    eventStatus_ = 0;
}

uint8_t Session::takeEventStatus() {
    const uint8_t status = eventStatus_;
    eventStatus_ = 0;
    return status;
}

// Computed from the current state and clears nothing: one queued error and unread output give 0x04
// | 0x10 = 0x14.
uint8_t Session::statusByte() const {
    constexpr uint8_t kErrorAvailable = 0x04;
    constexpr uint8_t kMessageAvailable = 0x10;
    constexpr uint8_t kEventSummary = 0x20;
    uint8_t status = 0;
    if (!errors_.empty()) status |= kErrorAvailable;
    if (unsent_ > 0) status |= kMessageAvailable;
    if (eventStatus_ & eventEnable_) status |= kEventSummary;
    return status;
}

}  // namespace server
