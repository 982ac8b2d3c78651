/*
 * Stands between the library and a simulator: the library calls the table, the thunks turn the
 * context back into the object, and the object passes the call on to the simulator's own table.
 * Each control is described and numbered on the way. When its number is that of the armed fault,
 * the fault is applied once, either by arming the simulator just before the call or by cutting the
 * answer after it. One mutex guards the handle map, the record, the fault and the counters, and it
 * is released before the simulator is called.
 */
#include "tests/robustness/faulting_sim_driver.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "scope/scopelink.h"

namespace scope::robustness {
namespace {

// Offsets in the vendor-request block.
constexpr std::size_t kDirectionByte = 0;
constexpr std::size_t kRequestByte = 4;
constexpr std::size_t kBlockSize = 10;

// Looks at the last character alone, so a path ending in "-12" gives 2. A null or empty path, or
// one without a final digit, gives 0.
uint32_t unitOfPath(const char *path) {
    const std::size_t length = path ? std::strlen(path) : 0;
    if (length == 0) return 0;
    const char last = path[length - 1];
    return last >= '0' && last <= '9' ? static_cast<uint32_t>(last - '0') : 0;
}

Transfer describe(uint32_t code, uint32_t unit, const void *input, uint32_t inputSize,
                  const void *output, uint32_t outputSize) {
    Transfer transfer;
    transfer.code = code;
    transfer.unit = unit;
    transfer.size = outputSize;
    const auto *in = static_cast<const uint8_t *>(input);
    if (code == SCOPE_IOCTL_VENDOR_REQUEST && in && inputSize >= kBlockSize) {
        transfer.request = in[kRequestByte];
        transfer.deviceToHost = in[kDirectionByte] != 0;
    } else if (code == SCOPE_IOCTL_BULK_WRITE && output && outputSize > 0) {
        // A bulk write carries its packet in the output buffer, so the command byte is taken from
        // there and not from `input`.
        transfer.command = static_cast<const uint8_t *>(output)[0];
    } else if (code == SCOPE_IOCTL_BULK_READ) {
        transfer.deviceToHost = true;
    }
    return transfer;
}

}  // namespace

bool Transfer::sameShape(const Transfer &other) const {
    return code == other.code && unit == other.unit && request == other.request &&
           deviceToHost == other.deviceToHost && command == other.command && size == other.size;
}

std::string Transfer::label() const {
    char text[48];
    if (isVendor()) {
        std::snprintf(text, sizeof text, "vendor%02X%s%u", request, deviceToHost ? "in" : "out",
                      size);
    } else if (isBulkWrite()) {
        std::snprintf(text, sizeof text, "write%02X", command);
    } else if (isBulkRead()) {
        std::snprintf(text, sizeof text, "read%u", size);
    } else {
        std::snprintf(text, sizeof text, "control%06X", code);
    }
    return text;
}

// Halves round down: Short makes 256 of 512 and 0 of 1, where it equals Empty. OneByte of a
// zero-length read stays 0.
uint32_t FaultingSimDriver::deliveredSize(FaultKind kind, uint32_t size) {
    switch (kind) {
        case FaultKind::Fail:
        case FaultKind::Empty: return 0;
        case FaultKind::Short: return size / 2;
        case FaultKind::OneByte: return std::min(size, 1u);
    }
    return 0;
}

FaultingSimDriver::FaultingSimDriver() : sim_(scopesimCreate()), inner_(scopesimDriver(sim_)) {
    // The table holds `this` as its context, so the object has to stay at one address while the
    // table is attached.
    table_ = ScopeDriver{this, openThunk, controlThunk, closeThunk, sleepThunk};
    scopelinkSetDriver(&table_);
}

FaultingSimDriver::~FaultingSimDriver() {
    // The library lets go of the table first, since a call through it would reach the simulator
    // destroyed next.
    scopelinkSetDriver(nullptr);
    scopesimDestroy(sim_);
}

void FaultingSimDriver::arm(std::optional<Fault> fault) {
    std::lock_guard lock(mutex_);
    // The open and close counters and the handle map are kept, as handles may be open across
    // arm(). A fault with transfer 2 hits the third control from here.
    transfers_.clear();
    fault_ = fault;
    applied_ = false;
}

std::vector<Transfer> FaultingSimDriver::transfers() const {
    std::lock_guard lock(mutex_);
    return transfers_;
}

bool FaultingSimDriver::faultApplied() const {
    std::lock_guard lock(mutex_);
    return applied_;
}

std::size_t FaultingSimDriver::opens() const {
    std::lock_guard lock(mutex_);
    return opens_;
}

std::size_t FaultingSimDriver::closes() const {
    std::lock_guard lock(mutex_);
    return closes_;
}

std::size_t FaultingSimDriver::openHandles() const {
    std::lock_guard lock(mutex_);
    return units_.size();
}

void *FaultingSimDriver::openThunk(void *context, const char *path) {
    return static_cast<FaultingSimDriver *>(context)->open(path);
}

int FaultingSimDriver::controlThunk(void *context, void *handle, uint32_t code,
                                    const void *input, uint32_t inputSize, void *output,
                                    uint32_t outputSize, uint32_t *bytesReturned) {
    return static_cast<FaultingSimDriver *>(context)->control(handle, code, input, inputSize,
                                                              output, outputSize, bytesReturned);
}

void FaultingSimDriver::closeThunk(void *context, void *handle) {
    static_cast<FaultingSimDriver *>(context)->close(handle);
}

void FaultingSimDriver::sleepThunk(void *context, uint32_t milliseconds) {
    const auto *self = static_cast<FaultingSimDriver *>(context);
    self->inner_->sleep(self->inner_->context, milliseconds);
}

void *FaultingSimDriver::open(const char *path) {
    void *handle = inner_->open(inner_->context, path);
    // A refused open is neither counted nor entered in the map.
    if (!handle) return nullptr;
    std::lock_guard lock(mutex_);
    ++opens_;
    units_[handle] = unitOfPath(path);
    return handle;
}

void FaultingSimDriver::close(void *handle) {
    {
        std::lock_guard lock(mutex_);
        // The entry goes before the simulator closes the handle: once closed, its value could be
        // given to an open on another thread, and a late erase would drop that new entry. A handle
        // that is not in the map is passed on without being counted.
        if (units_.erase(handle)) ++closes_;
    }
    inner_->close(inner_->context, handle);
}

int FaultingSimDriver::control(void *handle, uint32_t code, const void *input,
                               uint32_t inputSize, void *output, uint32_t outputSize,
                               uint32_t *bytesReturned) {
    std::optional<FaultKind> kind;
    Transfer transfer;
    {
        std::lock_guard lock(mutex_);
        const auto found = units_.find(handle);
        const uint32_t unit = found == units_.end() ? 0 : found->second;
        transfer = describe(code, unit, input, inputSize, output, outputSize);
        // The size before the push is this transfer's 0-based number. `applied_` keeps the fault
        // to one transfer until the next arm().
        if (fault_ && !applied_ && fault_->transfer == transfers_.size()) {
            kind = fault_->kind;
            applied_ = true;
        }
        transfers_.push_back(transfer);
    }
    if (kind && !armSimulator(transfer, *kind)) {
        return cutVendorAnswer(handle, code, input, inputSize, output, outputSize,
                               bytesReturned, deliveredSize(*kind, outputSize));
    }
    return inner_->control(inner_->context, handle, code, input, inputSize, output, outputSize,
                           bytesReturned);
}

bool FaultingSimDriver::armSimulator(const Transfer &transfer, FaultKind kind) {
    switch (kind) {
        case FaultKind::Fail:
            // The simulator fails it as the instrument's driver would, a flash
            // chunk moving on all the same.
            scopesimFailControls(sim_, transfer.unit, 0, 0, 1);
            return true;
        case FaultKind::Short:
        case FaultKind::Empty:
        case FaultKind::OneByte:
            // Short answers of bulk reads are left to the simulator; for other transfers false
            // sends the caller to cutVendorAnswer().
            if (!transfer.isBulkRead()) return false;
            scopesimShortReads(sim_, transfer.unit, 0, 1, deliveredSize(kind, transfer.size));
            return true;
    }
    return true;
}

// A vendor read that reports success with only its first `keep` bytes.
int FaultingSimDriver::cutVendorAnswer(void *handle, uint32_t code, const void *input,
                                       uint32_t inputSize, void *output, uint32_t outputSize,
                                       uint32_t *bytesReturned, uint32_t keep) {
    // The full answer goes to a scratch buffer, so bytes past `keep` do not reach the caller. If
    // the control fails, `output` and `bytesReturned` stay as they were.
    std::vector<uint8_t> answer(outputSize);
    uint32_t returned = 0;
    const int ok = inner_->control(inner_->context, handle, code, input, inputSize,
                                   answer.data(), outputSize, &returned);
    if (!ok) return ok;
    // The cut is no longer than the real answer: with 5 to keep and 3 returned, 3 are reported.
    keep = std::min(keep, returned);
    if (output && keep > 0) std::memcpy(output, answer.data(), keep);
    if (bytesReturned) *bytesReturned = keep;
    return ok;
}

}  // namespace scope::robustness
