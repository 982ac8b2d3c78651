#pragma once
// The command table: each header with its short and long forms, and the
// handlers of its command and query forms, run either on the client's own
// state (no library call) or on the worker that owns the instrument.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "apps/server/scope_unit.h"
#include "apps/server/scpi_parser.h"

namespace server {

class Session;
class ServerCore;

enum class WaveFormat : uint8_t { Byte = 0, Word = 1, Ascii = 4 };

// What each client chooses for itself: the waveform it reads and how.
struct ClientSettings {
    uint32_t waveformSource = 0;  // channel index
    WaveFormat format = WaveFormat::Byte;
    bool screenPoints = false;  // the 500 screen points instead of the record
    bool msbFirst = false;
    uint16_t fftWindow = 1;      // dsoFFT's window type: Hann
    bool measureScreen = false;  // measure what the screen shows, not the whole record
    bool operator==(const ClientSettings &) const = default;
};

// What one unit answers and the errors it queues. A deferred reply comes
// later through the call's `complete` (a capture that has to finish).
struct Reply {
    std::string response;
    bool responded = false;
    bool deferred = false;
    bool resetClient = false;  // *RST: the client's own choices too
    std::vector<scpi::QueuedError> errors;
    void answer(std::string text) {
        response = std::move(text);
        responded = true;
    }
    void fail(scpi::Error error, std::string detail = {}) {
        errors.push_back({error, std::move(detail)});
    }
};

struct Call {
    const scpi::ProgramUnit &unit;
    std::array<uint32_t, 2> suffixes{1, 1};  // of the header's numbered nodes, in order
    std::string_view leaf;                   // the header's last node as given
    Reply &reply;
    uint64_t client = 0;
    ClientSettings settings;  // the client's, a copy on the worker
    // On the client's side only:
    Session *session = nullptr;
    ServerCore *core = nullptr;
    // On the worker only:
    ScopeUnit *scope = nullptr;
    std::function<void(std::optional<scpi::QueuedError>)> complete{};
    // Queues an error for the client later, with no command waiting for it
    // (a continuous run that ends).
    std::function<void(scpi::QueuedError)> report{};
    std::string header{};  // for error texts: "CHANnel1:SCALe"
};

using Handler = void (*)(Call &);

enum class Place : uint8_t { Client, Worker };

struct CommandRow {
    std::string_view header;  // "CHANnel#:SCALe", "SYSTem:ERRor[:NEXT]", "MEASure:*"
    Handler command;          // null: no command form
    Handler query;            // null: no query form
    Place place;
};

std::span<const CommandRow> commandTable();

// The row a unit's header names, with the suffixes of its numbered nodes.
struct Match {
    const CommandRow *row = nullptr;
    std::array<uint32_t, 2> suffixes{1, 1};
};
Match findCommand(const scpi::ProgramUnit &unit);
// The row's header in its long form with the suffixes given: "CHANnel1:SCALe".
std::string headerName(const Match &match);

}  // namespace server
