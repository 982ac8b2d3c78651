/*
 * Turns a unit index into a device path and carries vendor requests and bulk transfers to the
 * driver table in use. Opens, transfers and closes take a DriverUse of their own, which nests in
 * the one an export already holds, so they reach the same table. Bulk transfers call the driver on
 * the calling thread, while vendor requests go through the platform's worker with the table lent
 * to it. The transfer-size and link-mode helpers sit on top and open and close their own handle.
 */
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

uint32_t pipeTransfer(Handle handle, uint32_t code, uint32_t pipe, void *data, uint32_t size) {
    if (!handle) return 0;
    std::array<uint8_t, 4> pipeNumber{};
    putLe32(pipeNumber, 0, pipe);
    uint32_t bytesReturned = 0;
    const DriverUse use;
    const ScopeDriver &table = use.table();
    return table.control(table.context, handle, code, pipeNumber.data(), pipeNumber.size(), data,
                         size, &bytesReturned)
               ? 1u
               : 0u;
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
    const DriverUse use;
    const ScopeDriver &table = use.table();
    return table.open(table.context, path.data());
}

Handle openUnit(uint16_t unit) { return openDevice(deviceName(unit)); }

void closeDevice(Handle handle) {
    if (!handle) return;
    const DriverUse use;
    const ScopeDriver &table = use.table();
    table.close(table.context, handle);
}

uint32_t vendorRequest(Handle handle, uint8_t request, uint16_t value, Direction direction,
                       void *data, uint32_t length) {
    if (!handle) return 0;
    std::array<uint8_t, kVendorBlockSize> block{};
    block[0] = static_cast<uint8_t>(direction);
    block[1] = kRequestTypeVendor;
    block[2] = kRecipientDevice;
    // Bytes 3 and 5 stay zero. The length is not put in the block; the driver gets it as the data
    // size.
    block[4] = request;
    putLe16(block, 6, value);
    const DriverUse use;
    // The job points into this stack frame and at the table that `use` keeps counted, so the
    // worker must be done with it before this function returns.
    RequestJob job{&use.table(), handle, SCOPE_IOCTL_VENDOR_REQUEST, block.data(),
                   static_cast<uint32_t>(block.size()), data, length, 0, 0};
    if (!platform::runOnWorker(runRequestJob, &job)) return 0;
    return job.result;
}

uint32_t bulkWrite(Handle handle, std::span<const uint8_t> packet) {
    // The cast is needed because both pipe directions share one mutable data pointer.
    return pipeTransfer(handle, SCOPE_IOCTL_BULK_WRITE, kPipeOut, const_cast<uint8_t *>(packet.data()),
                        static_cast<uint32_t>(packet.size()));
}

uint32_t bulkRead(Handle handle, std::span<uint8_t> buffer) {
    return pipeTransfer(handle, SCOPE_IOCTL_BULK_READ, kPipeIn, buffer.data(),
                        static_cast<uint32_t>(buffer.size()));
}

uint8_t queryTransferSize(uint16_t unit) {
    Handle handle = openUnit(unit);
    if (!handle) return 0;
    std::array<uint8_t, kVendorBlockSize> answer{};
    const uint32_t answered = vendorRequest(handle, kRequestTransferSize, 0,
                                            Direction::DeviceToHost, answer.data(), answer.size());
    closeDevice(handle);
    // Whatever a failed request left in the buffer is no answer: fall back to 64-byte reads.
    return answered ? answer[0] : 0;
}

// Any nonzero answer byte selects 512; a zero byte, a failed request and a unit that does not open
// all give 64.
uint32_t transferSize(uint16_t unit) { return queryTransferSize(unit) ? 512u : 64u; }

uint8_t selectLinkMode(uint16_t unit, LinkMode mode) {
    const auto code = static_cast<std::size_t>(mode);
    // Checked before the subtraction below, where code 0 would wrap to a huge index. Mode3 takes
    // entry 2, so the block starts 0F 09 09 09.
    if (code < 1 || code > kLinkModePattern.size()) return 0;  // no pattern: nothing is sent
    Handle handle = openUnit(unit);
    if (!handle) return 0;
    std::array<uint8_t, kVendorBlockSize> block{};
    const uint8_t pattern = kLinkModePattern[code - 1];
    block[0] = 0x0F;
    block[1] = block[2] = block[3] = pattern;
    vendorRequest(handle, kRequestLinkMode, 0, Direction::HostToDevice, block.data(), block.size());
    vendorRequest(handle, kRequestTransferSize, 0, Direction::DeviceToHost, block.data(),
                  block.size());
    closeDevice(handle);
    return block[0];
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
