/*
 * Carries the driver's open, control, close and sleep calls to the simulated units. The
 * constructor fills a table of function pointers whose thunks cast the context back to the
 * simulator and forward the call, and each forwarded call takes the one mutex. Opening turns a
 * device path into a numbered handle bound to the unit and its current plug generation. A control
 * looks that handle up, lets the fault plans step in and then goes to the unit by its I/O control
 * code. Sleeping moves the simulated clock without waiting.
 */
#include "sim/simulator.h"

#include <cstring>
#include <optional>
#include <string>

namespace scope::sim {
namespace {

constexpr char kPathPrefix[] = "\\\\.\\ORVEX-";
constexpr uint32_t kPipeOut = 0;
constexpr uint32_t kPipeIn = 1;

// The unit a device path names, or -1.
int unitOfPath(const char *path) {
    if (!path) return -1;
    // sizeof counts the terminating zero, which must not take part in the comparison.
    const std::size_t prefix = sizeof kPathPrefix - 1;
    if (std::strncmp(path, kPathPrefix, prefix) != 0) return -1;
    const char digit = path[prefix];
    // Exactly one digit may follow the prefix. With four units, "3" is accepted while "4" and "01"
    // are refused; the scheme holds for at most ten units.
    if (digit < '0' || digit >= '0' + SCOPESIM_UNIT_COUNT || path[prefix + 1] != '\0') return -1;
    return digit - '0';
}

bool pipeIs(const void *input, uint32_t inputSize, uint32_t pipe) {
    if (!input || inputSize != 4) return false;
    const auto *bytes = static_cast<const uint8_t *>(input);
    // Put together byte by byte, low byte first, so the input needs no alignment: 01 00 00 00 is
    // pipe 1. The top byte is widened to unsigned before the shift to keep it out of the sign bit.
    const uint32_t value = static_cast<uint32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16) |
                           static_cast<uint32_t>(bytes[3]) << 24;
    return value == pipe;
}

const char *controlName(uint32_t code) {
    switch (code) {
    case SCOPE_IOCTL_VENDOR_REQUEST: return "vendor request";
    case SCOPE_IOCTL_BULK_WRITE: return "bulk write";
    case SCOPE_IOCTL_BULK_READ: return "bulk read";
    default: return "unknown control";
    }
}

constexpr uint8_t kFlashWrite = 0xF0;
constexpr uint8_t kFlashRead = 0xF1;

// For a flash chunk request, whether it reads; nothing for any other control.
std::optional<bool> flashReads(uint32_t code, const void *input, uint32_t inputSize) {
    // The request code is byte 4 of the vendor block, so at least five bytes must be present
    // before it is read.
    if (code != SCOPE_IOCTL_VENDOR_REQUEST || !input || inputSize < 5) return std::nullopt;
    const uint8_t request = static_cast<const uint8_t *>(input)[4];
    if (request != kFlashWrite && request != kFlashRead) return std::nullopt;
    return request == kFlashRead;
}

}  // namespace

Simulator::Simulator() {
    // The table stores the simulator's own address, which is why the class can't be copied.
    table_.context = this;
    table_.open = openThunk;
    table_.control = controlThunk;
    table_.close = closeThunk;
    table_.sleep = sleepThunk;
    for (uint32_t unit = 0; unit < SCOPESIM_UNIT_COUNT; ++unit) {
        units_[unit] = std::make_unique<Unit>(static_cast<uint8_t>(unit), environment_);
    }
    units_[0]->plug(true);
    // Plugging in unit 0 has just logged a line; clearing it lets a new simulator start with an
    // empty log.
    environment_.log.clear();
}

void *Simulator::openThunk(void *context, const char *path) {
    return static_cast<Simulator *>(context)->open(path);
}

int Simulator::controlThunk(void *context, void *handle, uint32_t code, const void *input,
                            uint32_t inputSize, void *output, uint32_t outputSize,
                            uint32_t *bytesReturned) {
    return static_cast<Simulator *>(context)->control(handle, code, input, inputSize, output,
                                                      outputSize, bytesReturned);
}

void Simulator::closeThunk(void *context, void *handle) {
    static_cast<Simulator *>(context)->close(handle);
}

void Simulator::sleepThunk(void *context, uint32_t milliseconds) {
    static_cast<Simulator *>(context)->sleep(milliseconds);
}

void *Simulator::open(const char *path) {
    std::lock_guard lock(mutex_);
    const int unit = unitOfPath(path);
    if (unit < 0) {
        environment_.log.add(std::string("open ") + (path ? path : "(null)") + ": no such device");
        return nullptr;
    }
    Unit &target = *units_[static_cast<std::size_t>(unit)];
    if (!target.plugged) {
        target.note("open: not plugged in");
        return nullptr;
    }
    // Handles are running numbers, not addresses, and are not handed out again. A stale one is
    // simply missing from the map.
    const uintptr_t id = nextHandle_++;
    handles_[id] = OpenHandle{static_cast<uint32_t>(unit), target.generation};
    return reinterpret_cast<void *>(id);
}

int Simulator::control(void *handle, uint32_t code, const void *input, uint32_t inputSize,
                       void *output, uint32_t outputSize, uint32_t *bytesReturned) {
    std::lock_guard lock(mutex_);
    uint32_t returned = 0;
    // Set before the first early return, so failed calls report zero bytes.
    if (bytesReturned) *bytesReturned = 0;
    const auto found = handles_.find(reinterpret_cast<uintptr_t>(handle));
    if (found == handles_.end()) {
        environment_.log.add(std::string(controlName(code)) + " on a handle that is not open");
        return 0;
    }
    const OpenHandle &open = found->second;
    Unit &unit = *units_[open.unit];
    // Testing `plugged` alone would let an old handle work again after unplugging and replugging;
    // the generation has grown by then and gives it away.
    if (!unit.plugged || unit.generation != open.generation) {
        unit.note(std::string(controlName(code)) + " on a removed device");
        return 0;
    }
    // Asked only after the handle has passed, so calls on closed or removed devices use up no
    // fault plan.
    if (unit.faults.failNext(code)) {
        // Flash chunks are placed by a counter in the unit, not by an address in the request, so
        // the unit has to hear of a chunk that failed before reaching it.
        if (const auto reads = flashReads(code, input, inputSize)) unit.flashRequestFailed(*reads);
        unit.note(std::string(controlName(code)) + " failed (injected)");
        return 0;
    }
    auto *out = static_cast<uint8_t *>(output);
    // A null buffer is accepted only with size 0 and then becomes an empty span.
    if (!out && outputSize > 0) return 0;
    const std::span<uint8_t> buffer(out, out ? outputSize : 0);
    bool ok = false;
    switch (code) {
    case SCOPE_IOCTL_VENDOR_REQUEST:
        ok = input && unit.vendorRequest(std::span(static_cast<const uint8_t *>(input), inputSize),
                                         buffer, returned);
        break;
    case SCOPE_IOCTL_BULK_WRITE:
        // The input names just the pipe; the bytes to send come in the output buffer.
        if (!pipeIs(input, inputSize, kPipeOut)) {
            unit.note("bulk write not addressed to pipe 0");
            break;
        }
        ok = unit.bulkWrite(buffer);
        returned = ok ? outputSize : 0;
        break;
    case SCOPE_IOCTL_BULK_READ:
        if (!pipeIs(input, inputSize, kPipeIn)) {
            unit.note("bulk read not addressed to pipe 1");
            break;
        }
        // The limit is fetched even if the unit turns out to have nothing to send, so such a read
        // also moves the short-read plans on.
        ok = unit.bulkRead(buffer, unit.faults.nextReadLimit(), returned);
        break;
    default: unit.note("unknown I/O control"); break;
    }
    if (bytesReturned) *bytesReturned = ok ? returned : 0;
    return ok ? 1 : 0;
}

void Simulator::close(void *handle) {
    std::lock_guard lock(mutex_);
    // Only the map is consulted, so handles of a removed unit can still be closed.
    if (handles_.erase(reinterpret_cast<uintptr_t>(handle)) == 0) {
        environment_.log.add("close of a handle that is not open");
    }
}

void Simulator::sleep(uint32_t milliseconds) {
    std::lock_guard lock(mutex_);
    // The cast comes before the multiplication: 5000 ms are 5,000,000,000 ns, which would wrap in
    // 32 bits.
    environment_.advanceClock(static_cast<Nanoseconds>(milliseconds) * 1000000);
    environment_.log.add("sleep " + std::to_string(milliseconds) + " ms");
}

void Simulator::clearFaults() {
    std::lock_guard lock(mutex_);
    for (auto &unit : units_) unit->faults = Faults{};
}

uint32_t Simulator::openHandles() const {
    std::lock_guard lock(mutex_);
    return static_cast<uint32_t>(handles_.size());
}

}  // namespace scope::sim
