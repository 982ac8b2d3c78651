#pragma once
// The simulator behind a driver table that records every transfer and makes
// one chosen transfer fail, or answer short or empty: the ground the fault
// matrix and the soak program stand on.

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "scope/driver.h"
#include "scope/sim.h"

namespace scope::robustness {

// A failed control; a read that reports success with half of its bytes, with
// none, or with its first byte alone.
enum class FaultKind { Fail, Short, Empty, OneByte };

// One transfer (I/O control) as the driver saw it.
struct Transfer {
    uint32_t code = 0;
    uint32_t unit = 0;
    uint8_t request = 0;   // vendor requests
    bool deviceToHost = false;  // vendor reads and bulk reads
    uint8_t command = 0;   // bulk writes: packet byte 0
    uint32_t size = 0;     // the data length the library gave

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
    const ScopeDriver *table() const { return &table_; }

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
    static void *openThunk(void *context, const char *path);
    static int controlThunk(void *context, void *handle, uint32_t code, const void *input,
                            uint32_t inputSize, void *output, uint32_t outputSize,
                            uint32_t *bytesReturned);
    static void closeThunk(void *context, void *handle);
    static void sleepThunk(void *context, uint32_t milliseconds);

    void *open(const char *path);
    int control(void *handle, uint32_t code, const void *input, uint32_t inputSize, void *output,
                uint32_t outputSize, uint32_t *bytesReturned);
    void close(void *handle);
    // Arms the simulator's own fault injection for the control about to be
    // passed on; gives false where the wrapper has to cut the answer itself.
    bool armSimulator(const Transfer &transfer, FaultKind kind);
    int cutVendorAnswer(void *handle, uint32_t code, const void *input, uint32_t inputSize,
                        void *output, uint32_t outputSize, uint32_t *bytesReturned,
                        uint32_t keep);

    ScopeSim *sim_;
    const ScopeDriver *inner_;
    ScopeDriver table_{};
    mutable std::mutex mutex_;
    std::map<void *, uint32_t> units_;  // open handles and their units
    std::vector<Transfer> transfers_;
    std::optional<Fault> fault_;
    bool applied_ = false;
    std::size_t opens_ = 0;
    std::size_t closes_ = 0;
};

}  // namespace scope::robustness
