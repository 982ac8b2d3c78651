// A byte string as a program of up to 64 export calls of scopelink and
// scopekit behind a driver whose answers and faults the same bytes choose.
// After every call no device handle may be left open, and while no open can
// succeed an export that reports a unit it cannot open must give 0 (and a
// memory read must leave its buffers alone).

#include "fuzz/support/export_calls.h"
#include "fuzz/support/fuzz_driver.h"
#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/fuzz_target.h"
#include "fuzz/support/guarded_buffer.h"

namespace {

// An operation byte at or above this changes the driver's plan instead.
constexpr uint8_t kFirstPlanChange = 0xF0;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    using namespace scope::fuzz;
    FuzzInput in(data, size);
    FuzzDriver driver;
    driver.setPlan(DriverPlan::from(in));
    driver.attach();
    const ImageContext image(in);
    bool noUnitOpens = driver.opensAlwaysFail();
    CallContext context{in, image.get(), driver.table(), &noUnitOpens, &driver};
    const auto calls = exportCalls();
    for (int n = 0; n < kMaxCalls && !in.exhausted(); ++n) {
        const uint8_t operation = in.byte();
        if (operation >= kFirstPlanChange) {
            driver.setPlan(DriverPlan::from(in));
            noUnitOpens = driver.opensAlwaysFail();
            continue;
        }
        const ExportCall &call = calls[operation % calls.size()];
        const uint64_t result = call.call(context);
        driver.checkNoOpenHandles(call.name.data());
        if (driver.opensAlwaysFail() && call.unopened == Unopened::Zero && result != 0)
            fail("a unit that cannot be opened reported as success", call.name.data());
    }
    return 0;
}
