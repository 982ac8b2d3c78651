#include "fuzz/support/fuzz_driver.h"

#include <algorithm>

#include "fuzz/support/guarded_buffer.h"
#include "scope/scopelink.h"

namespace scope::fuzz {
namespace {

constexpr uint32_t kVendorBlockSize = 10;
constexpr uint8_t kDeviceToHost = 1;

bool isAnswered(uint32_t code, const void *input, uint32_t inputSize) {
    if (code == SCOPE_IOCTL_BULK_READ) return true;
    if (code != SCOPE_IOCTL_VENDOR_REQUEST || inputSize < kVendorBlockSize || !input) return false;
    return static_cast<const uint8_t *>(input)[0] == kDeviceToHost;
}

}  // namespace

DriverPlan DriverPlan::from(FuzzInput &in) {
    DriverPlan plan;
    const auto faults = in.byte();
    if (faults & 0x01) {
        // Every open failing (a unit unplugged from the start) a quarter of the time.
        const uint8_t opens = in.byte();
        plan.failingOpens = opens < 0x40 ? 0xFF : opens;
    }
    if (faults & 0x02) plan.failControlAt = 1u + in.byte();
    if (faults & 0x04) plan.unplugAfterReads = 1u + in.byte();
    plan.shape = static_cast<ReadShape>((faults >> 3) % 5);
    if (plan.shape == ReadShape::Short || plan.shape == ReadShape::Mixed) plan.shortBytes = in.slot();
    plan.fill = static_cast<AnswerFill>((faults >> 6) % 3);
    plan.constant = in.byte();
    plan.seed = in.u32();
    return plan;
}

FuzzDriver::FuzzDriver() {
    table_.context = this;
    table_.open = openThunk;
    table_.control = controlThunk;
    table_.close = closeThunk;
    table_.sleep = sleepThunk;
}

FuzzDriver::~FuzzDriver() { scopelinkSetDriver(nullptr); }

void FuzzDriver::attach() const { scopelinkSetDriver(&table_); }

void FuzzDriver::setPlan(const DriverPlan &plan) {
    plan_ = plan;
    random_ = SplitMix(plan.seed);
    controlsSincePlan_ = 0;
    readsSincePlan_ = 0;
}

std::optional<uint32_t> FuzzDriver::readLimit() const {
    switch (plan_.shape) {
    case ReadShape::Short: return plan_.shortBytes;
    case ReadShape::Empty: return 0;
    case ReadShape::Full:
    case ReadShape::Oversized:
    case ReadShape::Mixed: break;
    }
    return std::nullopt;
}

const FuzzDriver *FuzzDriver::of(const ScopeDriver *table) {
    if (!table || table->open != openThunk) return nullptr;
    return static_cast<const FuzzDriver *>(table->context);
}

void FuzzDriver::checkNoOpenHandles(const char *call) const {
    if (!live_.empty()) fail("device handle left open", call);
}

void *FuzzDriver::openThunk(void *context, const char *path) {
    return static_cast<FuzzDriver *>(context)->open(path);
}
int FuzzDriver::controlThunk(void *context, void *handle, uint32_t code, const void *input,
                             uint32_t inputSize, void *output, uint32_t outputSize,
                             uint32_t *bytesReturned) {
    return static_cast<FuzzDriver *>(context)->control(handle, code, input, inputSize, output,
                                                       outputSize, bytesReturned);
}
void FuzzDriver::closeThunk(void *context, void *handle) {
    static_cast<FuzzDriver *>(context)->close(handle);
}
void FuzzDriver::sleepThunk(void *, uint32_t) {}

bool FuzzDriver::unplugged() const {
    return plan_.unplugAfterReads != 0 && readsSincePlan_ >= plan_.unplugAfterReads;
}

void *FuzzDriver::open(const char *path) {
    if (!path) fail("open with a null path", "open");
    const auto number = opens_++;
    if (unplugged() || (uint32_t{plan_.failingOpens} >> (number % 8)) & 1u) return nullptr;
    const uintptr_t handle = nextHandle_;
    nextHandle_ += 0x10;
    live_.insert(handle);
    return reinterpret_cast<void *>(handle);
}

void FuzzDriver::close(void *handle) {
    if (live_.erase(reinterpret_cast<uintptr_t>(handle)) != 1) fail("close of a handle not open", "close");
}

ReadShape FuzzDriver::shapeOfThisRead() {
    if (plan_.shape != ReadShape::Mixed) return plan_.shape;
    return static_cast<ReadShape>(random_.byte() % 4);
}

uint32_t FuzzDriver::answer(uint8_t *output, uint32_t outputSize) {
    const ReadShape shape = shapeOfThisRead();
    uint32_t count = outputSize;
    if (shape == ReadShape::Short) count = std::min(plan_.shortBytes, outputSize);
    if (shape == ReadShape::Empty) count = 0;
    for (uint32_t i = 0; i < count; ++i) {
        switch (plan_.fill) {
        case AnswerFill::Random: output[i] = random_.byte(); break;
        case AnswerFill::Zeros: output[i] = 0; break;
        case AnswerFill::Constant: output[i] = plan_.constant; break;
        }
    }
    // A driver that claims more than the buffer holds: only the claim grows.
    if (shape == ReadShape::Oversized) return outputSize + 1u + plan_.shortBytes % 4096u;
    return count;
}

int FuzzDriver::control(void *handle, uint32_t code, const void *input, uint32_t inputSize,
                        void *output, uint32_t outputSize, uint32_t *bytesReturned) {
    if (live_.count(reinterpret_cast<uintptr_t>(handle)) != 1) fail("control on a handle not open", "control");
    if (!bytesReturned) fail("control without a place for the byte count", "control");
    if (outputSize && !output) fail("control with a null buffer of nonzero size", "control");
    *bytesReturned = 0;
    const uint32_t number = ++controlsSincePlan_;
    if (unplugged() || number == plan_.failControlAt) return 0;
    if (code == SCOPE_IOCTL_BULK_READ) ++readsSincePlan_;
    if (!isAnswered(code, input, inputSize)) {
        *bytesReturned = outputSize;  // a write or an outgoing request: all of it went
        return 1;
    }
    *bytesReturned = answer(static_cast<uint8_t *>(output), outputSize);
    return 1;
}

}  // namespace scope::fuzz
