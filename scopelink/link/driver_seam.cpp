#include "scopelink/link/driver_seam.h"

#include <atomic>
#include <cassert>

#include "scopelink/link/no_device.h"
#include "scopelink/link/platform/platform.h"

// Attaching copies the new table into the slot that is not attached, publishes
// that slot, and waits until the old slot counts no user. An export counts
// itself in the attached slot and checks that the slot is still the attached
// one afterwards; if an attach came in between it takes itself back out and
// tries again. Both sides write one atomic and then read the other one
// (users, then attached; attached, then users), all sequentially consistent,
// so an export that saw the old slot still attached is counted before the
// attacher looks at the count and keeps it waiting until it leaves. An export
// only reads a slot's table after such a check, so an attach never writes a
// table that is read: the slot it fills was emptied of users by the attach
// before it, and no export reads it until it is published again.
namespace scope::link {

struct DriverSlot {
    ScopeDriver table{};  // all null until a table is first attached: the platform default
    std::atomic<uint32_t> users{0};
};

struct ThreadDriverUse {
    const ScopeDriver *table = nullptr;
    DriverSlot *slot = nullptr;  // null while the table is lent by another thread
    uint32_t depth = 0;          // nested uses on this thread
};

namespace {

// Constant-initialised, so a driver attached while other libraries start up
// is never overwritten by a later initialisation.
constinit DriverSlot slots[2];
constinit std::atomic<DriverSlot *> attachedSlot{&slots[0]};
constinit std::atomic<bool> attaching{false};
constinit thread_local ThreadDriverUse threadUse;

const ScopeDriver &tableOf(const DriverSlot &slot) {
    return slot.table.open ? slot.table : platform::defaultDriver();
}

DriverSlot &enterAttachedSlot() {
    for (;;) {
        DriverSlot *slot = attachedSlot.load(std::memory_order_relaxed);  // checked below
        slot->users.fetch_add(1, std::memory_order_seq_cst);
        if (attachedSlot.load(std::memory_order_seq_cst) == slot) return *slot;
        // Replaced meanwhile; nothing of the slot was read, so no ordering is needed.
        slot->users.fetch_sub(1, std::memory_order_relaxed);
    }
}

const ScopeDriver &useOnThisThread(ThreadDriverUse &use) {
    if (use.depth++ == 0) {
        DriverSlot &slot = enterAttachedSlot();
        use.slot = &slot;
        use.table = &tableOf(slot);
    }
    return *use.table;
}

const ScopeDriver &useInsideExport(ThreadDriverUse &use) {
    assert(use.depth != 0 && "a transfer or pause outside its export's DriverUse");
    return useOnThisThread(use);
}

// Callbacks the table leaves out find no device and fail every control.
ScopeDriver completed(const ScopeDriver *table) {
    ScopeDriver chosen = table ? *table : platform::defaultDriver();
    if (!chosen.open) chosen.open = kNoDeviceDriver.open;
    if (!chosen.control) chosen.control = kNoDeviceDriver.control;
    if (!chosen.close) chosen.close = kNoDeviceDriver.close;
    return chosen;
}

void waitUntilUnused(const DriverSlot &slot) {
    // Acquire (in seq_cst): the last user's release makes all its callbacks
    // happen before the attach returns.
    for (uint32_t round = 0; slot.users.load(std::memory_order_seq_cst) != 0; ++round)
        platform::backOff(round);
}

class AttachingTurn {
public:
    AttachingTurn() noexcept {
        for (uint32_t round = 0; attaching.exchange(true, std::memory_order_acquire); ++round)
            platform::backOff(round);
    }
    ~AttachingTurn() { attaching.store(false, std::memory_order_release); }
    AttachingTurn(const AttachingTurn &) = delete;
    AttachingTurn &operator=(const AttachingTurn &) = delete;
};

}  // namespace

DriverUse::DriverUse() noexcept : thread_(threadUse), table_(useOnThisThread(thread_)) {}

DriverUse::DriverUse(InsideExport) noexcept
    : thread_(threadUse), table_(useInsideExport(thread_)) {}

DriverUse::~DriverUse() {
    if (--thread_.depth != 0) return;
    DriverSlot *slot = thread_.slot;
    thread_.slot = nullptr;
    thread_.table = nullptr;
    slot->users.fetch_sub(1, std::memory_order_release);
}

LentDriver::LentDriver(const ScopeDriver &table) noexcept
    : savedTable_(threadUse.table), savedSlot_(threadUse.slot), savedDepth_(threadUse.depth) {
    threadUse = {&table, nullptr, 1};
}

LentDriver::~LentDriver() { threadUse = {savedTable_, savedSlot_, savedDepth_}; }

bool attachDriver(const ScopeDriver *table) {
    if (threadUse.depth != 0) return false;
    const ScopeDriver chosen = completed(table);
    const AttachingTurn turn;
    DriverSlot &old = *attachedSlot.load(std::memory_order_relaxed);  // only attachers store it
    DriverSlot &next = &old == &slots[0] ? slots[1] : slots[0];
    next.table = chosen;
    attachedSlot.store(&next, std::memory_order_seq_cst);
    waitUntilUnused(old);
    return true;
}

void pause(uint32_t milliseconds) {
    const DriverUse use{DriverUse::insideExport};
    const ScopeDriver &table = use.table();
    if (table.sleep) {
        table.sleep(table.context, milliseconds);
    } else {
        platform::sleepFor(milliseconds);
    }
}

}  // namespace scope::link

extern "C" {

SCOPE_API void SCOPE_CALL scopelinkSetDriver(const ScopeDriver *table) {
    scope::link::attachDriver(table);
}

SCOPE_API void SCOPE_CALL scopelinkSleep(uint32_t milliseconds) {
    const scope::link::DriverUse driverInUse;
    scope::link::pause(milliseconds);
}
}
