#pragma once
// The attached driver table: every transfer and pause of the library goes here.
//
// An export holds the table in use for its whole run with a DriverUse at the
// top of its body, so all its opens, controls, closes and pauses reach one
// table, and attaching another table waits until no export uses the old one.

#include <cstdint>

#include "scope/driver.h"

namespace scope::link {

struct DriverSlot;
struct ThreadDriverUse;

// Holds the attached table in use on the calling thread for the object's
// lifetime. The outermost use on a thread takes the table attached at that
// moment (a few atomic operations, no wait); uses nested in it (an export
// called by an export or from a driver callback, a transfer inside an export)
// share it and touch no shared state.
class DriverUse {
public:
    // The use of one transfer or pause, which runs inside its export's use.
    // Builds with assertions check that the calling thread holds one: an
    // export that reached the driver without its own would be split by a
    // driver swap between two transfers. Without assertions it is a use like
    // any other.
    struct InsideExport {};
    static constexpr InsideExport insideExport{};

    // An export's use, first in its body.
    DriverUse() noexcept;
    explicit DriverUse(InsideExport) noexcept;
    ~DriverUse();
    DriverUse(const DriverUse &) = delete;
    DriverUse &operator=(const DriverUse &) = delete;

    const ScopeDriver &table() const noexcept { return table_; }

private:
    ThreadDriverUse &thread_;
    const ScopeDriver &table_;
};

// Lends the calling thread a table that another thread holds in use, for the
// object's lifetime: the worker of a vendor request runs its callbacks, and
// whatever exports they call, with the table of the export it serves. Where
// the job runs on the export's own thread the loan stands in for the
// export's use until it ends and restores it then; the export's use keeps
// the table counted meanwhile.
class LentDriver {
public:
    explicit LentDriver(const ScopeDriver &table) noexcept;
    ~LentDriver();
    LentDriver(const LentDriver &) = delete;
    LentDriver &operator=(const LentDriver &) = delete;

private:
    const ScopeDriver *savedTable_;
    DriverSlot *savedSlot_;
    uint32_t savedDepth_;
};

// Attaches a copy of the table (nullptr: the platform default) and returns
// once no export uses the table it replaces. Refused, false and nothing
// changed, on a thread that holds a table in use: it would wait for itself.
bool attachDriver(const ScopeDriver *table);

// Pauses through the table in use: its sleep callback, or a real pause.
void pause(uint32_t milliseconds);

}  // namespace scope::link
