#pragma once
// The simulator behind the kit's fault-injecting adapter, which records every
// transfer and makes one chosen transfer fail, or answer short or empty: the
// ground the fault matrix stands on.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "scope/driver.h"
#include "scope/sim.h"
#include "tests/kit/faulting_driver.h"

namespace scope::robustness {

// A failed control; a read that reports success with half of its bytes, with
// none, or with its first byte alone.
enum class FaultKind { Fail, Short, Empty, OneByte };

// One transfer (I/O control) as the driver saw it.
struct Transfer {
    uint32_t code = 0;
    uint32_t unit = 0;
    uint8_t request = 0;        // vendor requests
    bool deviceToHost = false;  // vendor reads and bulk reads
    uint8_t command = 0;        // bulk writes: packet byte 0
    uint32_t size = 0;          // the data length the library gave

    bool isVendor() const { return code == SCOPE_IOCTL_VENDOR_REQUEST; }
    bool isBulkWrite() const { return code == SCOPE_IOCTL_BULK_WRITE; }
    bool isBulkRead() const { return code == SCOPE_IOCTL_BULK_READ; }
    bool isRead() const { return deviceToHost; }
    // The link-mode select (0xB3) and the transfer-size query (0xB2).
    bool isLinkPlumbing() const { return isVendor() && (request == 0xB2 || request == 0xB3); }
    // Two transfers of one shape differ at most in their data.
    bool sameShape(const Transfer &other) const;
    // A name part: "vendorB2in10", "write06", "read512".
    std::string label() const;
};

struct Fault {
    std::size_t transfer = 0;  // 0-based, counted from arm()
    FaultKind kind = FaultKind::Fail;
};

class FaultingSimDriver {
public:
    // Creates a simulator and attaches the table; the destructor detaches it
    // and destroys the simulator.
    FaultingSimDriver();
    ~FaultingSimDriver();
    FaultingSimDriver(const FaultingSimDriver &) = delete;
    FaultingSimDriver &operator=(const FaultingSimDriver &) = delete;

    ScopeSim *sim() const { return sim_; }
    const ScopeDriver *table() const { return faults_.table(); }

    // Forgets the transfers so far and starts counting again; with a fault,
    // that transfer of the new count gets it.
    void arm(std::optional<Fault> fault = std::nullopt);
    std::vector<Transfer> transfers() const;
    // Whether the armed fault has been applied.
    bool faultApplied() const;
    std::size_t opens() const;
    std::size_t closes() const;
    std::size_t openHandles() const;

    // The byte count a read with the fault delivers of `size`; a failed one
    // delivers none.
    static uint32_t deliveredSize(FaultKind kind, uint32_t size);

private:
    // Records the transfer and gives it the armed fault when its turn comes.
    test::Verdict apply(const test::Event &control);
    // Arms the simulator's own fault injection for the control about to be
    // passed on; gives false where the adapter has to cut the answer itself.
    bool armSimulator(const Transfer &transfer, FaultKind kind);

    ScopeSim *sim_;
    test::FaultingDriver faults_;
    mutable std::mutex mutex_;
    std::vector<Transfer> transfers_;
    std::optional<Fault> fault_;
    bool applied_ = false;
};

}  // namespace scope::robustness
