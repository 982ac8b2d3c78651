/*
 * Turns bytes of the fuzz input into a plan of faults and plays that plan against the library
 * through a driver table. DriverPlan::from decodes the plan and setPlan installs it, after which
 * the adapter asks failsOpen and verdictFor about opens and controls. The open and control methods
 * stand in for the device behind them. The plan, its two counters and one random generator are
 * shared by these methods, so the order of calls decides which fault strikes where.
 */
#include "fuzz/support/fuzz_driver.h"

#include "fuzz/support/guarded_buffer.h"
#include "scope/scopelink.h"

namespace scope::fuzz {

DriverPlan DriverPlan::from(FuzzInput &in) {
    DriverPlan plan;
    const auto faults = in.byte();
    if (faults & 0x01) {
        // Every open failing (a unit unplugged from the start) a quarter of the time.
        const uint8_t opens = in.byte();
        plan.failingOpens = opens < 0x40 ? 0xFF : opens;
    }
    // Adding 1 keeps 0 free to mean no fault, so the range is 1 to 256.
    if (faults & 0x02) plan.failControlAt = 1u + in.byte();
    if (faults & 0x04) plan.unplugAfterReads = 1u + in.byte();
    // The shift leaves five bits, two of which also choose the fill below: 0x58 gives 11 % 5 = 1,
    // Short, and 0x58 >> 6 = 1, Zeros.
    plan.shape = static_cast<ReadShape>((faults >> 3) % 5);
    if (plan.shape == ReadShape::Short || plan.shape == ReadShape::Mixed)
        plan.shortBytes = in.slot();
    plan.fill = static_cast<AnswerFill>((faults >> 6) % 3);
    plan.constant = in.byte();
    plan.seed = in.u32();
    return plan;
}

FuzzDriver::FuzzDriver() : faults_(test::driverTable(*this)) {
    faults_.setOpenRule([this](const test::Event &open) { return failsOpen(open); });
    faults_.setControlRule([this](const test::Event &control) { return verdictFor(control); });
    faults_.setMisuseHandler([](const char *what) { fail(what, "driver"); });
}

// The call returns once no export uses the old table, so the members its callbacks reach are still
// alive until then.
FuzzDriver::~FuzzDriver() { scopelinkSetDriver(nullptr); }

void FuzzDriver::attach() const { scopelinkSetDriver(table()); }

void FuzzDriver::setPlan(const DriverPlan &plan) {
    plan_ = plan;
    random_ = SplitMix(plan.seed);
    // Both counts restart so the plan's limits are measured from here; nextHandle_ runs on, so
    // handles stay distinct across plans.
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

void FuzzDriver::checkNoOpenHandles(const char *call) const {
    if (faults_.openHandles() != 0) fail("device handle left open", call);
}

bool FuzzDriver::unplugged() const {
    return plan_.unplugAfterReads != 0 && readsSincePlan_ >= plan_.unplugAfterReads;
}

bool FuzzDriver::failsOpen(const test::Event &open) {
    const auto number = open.number - 1;
    // Open number 10 gives 9 % 8 = 1 and so tests bit 1 of the mask.
    return unplugged() || (uint32_t{plan_.failingOpens} >> (number % 8)) & 1u;
}

ReadShape FuzzDriver::shapeOfThisRead() {
    if (plan_.shape != ReadShape::Mixed) return plan_.shape;
    // Modulo 4 covers Full to Oversized and leaves out Mixed, which must stay last in the enum.
    return static_cast<ReadShape>(random_.byte() % 4);
}

test::Verdict FuzzDriver::verdictFor(const test::Event &control) {
    const uint32_t number = ++controlsSincePlan_;
    if (unplugged() || number == plan_.failControlAt) return test::Verdict::fail();
    // Counted after the unplugged check, so with a limit of 1 the first bulk read is still
    // answered and the next control fails.
    if (control.isBulkRead()) ++readsSincePlan_;
    if (!control.isRead()) return test::Verdict::pass();
    switch (shapeOfThisRead()) {
    case ReadShape::Short: return test::Verdict::keep(plan_.shortBytes);
    case ReadShape::Empty: return test::Verdict::keep(0);
    // A driver that claims more than the buffer holds: only the claim grows.
    case ReadShape::Oversized:
        return test::Verdict::claim(control.outputSize + 1u + plan_.shortBytes % 4096u);
    case ReadShape::Full:
    case ReadShape::Mixed: break;
    }
    return test::Verdict::pass();
}

void *FuzzDriver::open(const char *) {
    const uintptr_t handle = nextHandle_;
    nextHandle_ += 0x10;
    return reinterpret_cast<void *>(handle);
}

int FuzzDriver::control(const test::ControlCall &call) {
    *call.bytesReturned = call.outputSize;  // a write or an outgoing request: all of it went
    if (!test::isDeviceToHost(call)) return 1;
    auto *output = static_cast<uint8_t *>(call.output);
    for (uint32_t i = 0; i < call.outputSize; ++i) {
        switch (plan_.fill) {
        // Mixed shapes draw from this same generator, so the shape choices and answer bytes form
        // one sequence fixed by the seed.
        case AnswerFill::Random: output[i] = random_.byte(); break;
        case AnswerFill::Zeros: output[i] = 0; break;
        case AnswerFill::Constant: output[i] = plan_.constant; break;
        }
    }
    return 1;
}

}  // namespace scope::fuzz
