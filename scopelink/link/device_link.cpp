#include "scopelink/link/device_link.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "common/bytes.h"
#include "common/instrument.h"
#include "scope/scopelink.h"
#include "scopelink/link/platform/platform.h"

namespace scope::link {
namespace {

constexpr char kNamePrefix[] = "ORVEX";
constexpr char kPathPrefix[] = "\\\\.\\";
constexpr std::size_t kPathBufferSize = 64;

constexpr uint32_t kPipeOut = 0;
constexpr uint32_t kPipeIn = 1;

constexpr uint8_t kRequestTypeVendor = 2;
constexpr uint8_t kRecipientDevice = 0;

// Bytes 1 to 3 of the 0xB3 block for link modes 1 to 6 (byte 0 is always 0x0F).
constexpr std::array<uint8_t, 6> kLinkModePattern{0x03, 0x0A, 0x09, 0x01, 0x02, 0x08};

// Only byte 0 of the 0xB2 answer is used; how long the answer is beyond it is
// the firmware's affair.
constexpr uint32_t kTransferSizeAnswerUsed = 1;

// What one driver call did: its flag and the byte count it reported.
struct Moved {
    bool succeeded = false;
    uint32_t bytes = 0;

    // Whether a device-to-host call brought the `used` bytes its caller takes.
    bool delivered(uint32_t used) const { return succeeded && bytes >= used; }
};

struct RequestJob {
    const ScopeDriver *driver;  // the table the requesting export holds in use
    Handle handle;
    uint32_t code;
    const uint8_t *input;
    uint32_t inputSize;
    void *data;
    uint32_t dataSize;
    uint32_t bytesReturned;
    uint32_t result;
};

// The loan comes before the callback: without it, a DriverUse made on a separate worker thread
// would enter whichever table is attached by then, not the one the waiting export holds.
void runRequestJob(void *arg) {
    auto &job = *static_cast<RequestJob *>(arg);
    const LentDriver lent(*job.driver);
    const int ok = job.driver->control(job.driver->context, job.handle, job.code, job.input,
                                       job.inputSize, job.data, job.dataSize, &job.bytesReturned);
    job.result = ok ? 1u : 0u;
}

Moved issueVendorRequest(Handle handle, uint8_t request, uint16_t value, Direction direction,
                         void *data, uint32_t length) {
    if (!handle) return {};
    std::array<uint8_t, kVendorBlockSize> block{};
    block[0] = static_cast<uint8_t>(direction);
    block[1] = kRequestTypeVendor;
    block[2] = kRecipientDevice;
    block[4] = request;
    putLe16(block, 6, value);
    const DriverUse use{DriverUse::insideExport};
    RequestJob job{&use.table(),
                   handle,
                   SCOPE_IOCTL_VENDOR_REQUEST,
                   block.data(),
                   static_cast<uint32_t>(block.size()),
                   data,
                   length,
                   0,
                   0};
    if (!platform::runOnWorker(runRequestJob, &job)) return {};
    return {job.result != 0, job.bytesReturned};
}

Moved pipeTransfer(Handle handle, uint32_t code, uint32_t pipe, void *data, uint32_t size) {
    if (!handle) return {};
    std::array<uint8_t, 4> pipeNumber{};
    putLe32(pipeNumber, 0, pipe);
    uint32_t bytesReturned = 0;
    const DriverUse use{DriverUse::insideExport};
    const ScopeDriver &table = use.table();
    const int ok = table.control(table.context, handle, code, pipeNumber.data(), pipeNumber.size(),
                                 data, size, &bytesReturned);
    return {ok != 0, bytesReturned};
}

// Byte 0 of a 0xB2 answer read into `answer`; 0 when none arrived.
uint8_t askTransferSize(Handle handle, std::span<uint8_t, kVendorBlockSize> answer) {
    const Moved moved = issueVendorRequest(handle, kRequestTransferSize, 0, Direction::DeviceToHost,
                                           answer.data(), answer.size());
    // Whatever a failed or empty request left in the buffer is no answer.
    return moved.delivered(kTransferSizeAnswerUsed) ? answer[0] : 0;
}

}  // namespace

std::string deviceName(uint16_t unit) {
    // Unit 3 gives "ORVEX-3". A refused index gives the empty name, which openDevice answers with
    // nullptr without calling the driver.
    if (unit >= instrument::kUnitCount) return {};
    return std::string(kNamePrefix) + "-" + static_cast<char>('0' + unit);
}

Handle openDevice(const std::string &name) {
    if (name.empty()) return nullptr;
    std::array<char, kPathBufferSize> path{};
    std::snprintf(path.data(), path.size(), "%s%s", kPathPrefix, name.c_str());
    const DriverUse use{DriverUse::insideExport};
    const ScopeDriver &table = use.table();
    return table.open(table.context, path.data());
}

Handle openUnit(uint16_t unit) { return openDevice(deviceName(unit)); }

void closeDevice(Handle handle) {
    if (!handle) return;
    const DriverUse use{DriverUse::insideExport};
    const ScopeDriver &table = use.table();
    table.close(table.context, handle);
}

uint32_t vendorRequest(Handle handle, uint8_t request, uint16_t value, Direction direction,
                       void *data, uint32_t length) {
    const Moved moved = issueVendorRequest(handle, request, value, direction, data, length);
    const bool done =
        direction == Direction::DeviceToHost ? moved.delivered(length) : moved.succeeded;
    return done ? 1u : 0u;
}

uint32_t bulkWrite(Handle handle, std::span<const uint8_t> packet) {
    const Moved moved =
        pipeTransfer(handle, SCOPE_IOCTL_BULK_WRITE, kPipeOut, const_cast<uint8_t *>(packet.data()),
                     static_cast<uint32_t>(packet.size()));
    return moved.succeeded ? 1u : 0u;
}

uint32_t bulkRead(Handle handle, std::span<uint8_t> buffer, uint32_t used) {
    const Moved moved = pipeTransfer(handle, SCOPE_IOCTL_BULK_READ, kPipeIn, buffer.data(),
                                     static_cast<uint32_t>(buffer.size()));
    return moved.delivered(used) ? 1u : 0u;
}

uint8_t queryTransferSize(uint16_t unit) {
    Handle handle = openUnit(unit);
    if (!handle) return 0;
    std::array<uint8_t, kVendorBlockSize> answer{};
    const uint8_t size = askTransferSize(handle, answer);
    closeDevice(handle);
    return size;
}

// Any nonzero answer byte selects 512; a zero byte, a failed request and a unit that does not open
// all give 64.
uint32_t transferSize(uint16_t unit) { return queryTransferSize(unit) ? 512u : 64u; }

uint8_t selectLinkMode(uint16_t unit, LinkMode mode) {
    const auto code = static_cast<std::size_t>(mode);
    if (code < 1 || code > kLinkModePattern.size()) return 0;  // no pattern: nothing is sent
    Handle handle = openUnit(unit);
    if (!handle) return 0;
    std::array<uint8_t, kVendorBlockSize> block{};
    const uint8_t pattern = kLinkModePattern[code - 1];
    block[0] = 0x0F;
    block[1] = block[2] = block[3] = pattern;
    vendorRequest(handle, kRequestLinkMode, 0, Direction::HostToDevice, block.data(), block.size());
    const uint8_t size = askTransferSize(handle, block);
    closeDevice(handle);
    return size;
}

uint16_t searchDevice(uint16_t unit) {
    std::array<char, 16> name{};
    // Built here because deviceName refuses indexes past the unit count. The longest name,
    // "ORVEX-65535", takes 12 of the 16 bytes with its terminator.
    std::snprintf(name.data(), name.size(), "%s-%u", kNamePrefix, static_cast<unsigned>(unit));
    Handle handle = openDevice(name.data());
    if (!handle) return 0;
    closeDevice(handle);
    return 1;
}

}  // namespace scope::link

extern "C" SCOPE_API uint16_t SCOPE_CALL dsoSearchDevice(uint32_t unit) {
    const scope::link::DriverUse driverInUse;
    return scope::link::searchDevice(scope::low16(unit));
}
