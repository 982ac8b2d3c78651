#pragma once
// One fuzz call per export of scopelink and scopekit: each draws its 32-bit
// arguments, records and buffers from the input and makes the call. Buffers
// have exactly the size the export is documented to use, between canaries
// that are checked when the call returns; records carry out-of-domain
// fields; a pointer is null now and then.
//
// Behind the fuzz driver, a read that brings fewer bytes than the export uses
// is a failed transfer: while the driver's plan cuts every read below that,
// the exports that read the instrument must give their failure result and
// leave their buffers as a failed read leaves them.

#include <cairo.h>

#include <cstdint>
#include <span>
#include <string_view>

#include "scope/driver.h"

#include "fuzz/support/fuzz_input.h"

namespace scope::fuzz {

class FuzzDriver;

struct CallContext {
    FuzzInput &in;
    cairo_t *cairo;  // the device context of the drawing calls, on a small image surface
    // The driver table the fuzzer attached: scopelinkSetDriver's call puts it
    // back after trying another one.
    const ScopeDriver *driver;
    // True while no open can succeed; then the memory reads must leave their
    // buffers as they were. Null where the fuzzer cannot tell.
    const bool *noUnitOpens = nullptr;
    // The fuzz driver behind `driver`, whose plan may cut every read short;
    // null for any other driver.
    const FuzzDriver *fuzzDriver = nullptr;
};

// What an export gives when no unit can be opened: 0, its documented failure
// result, or a result that does not tell (1 whatever happened, or no device
// call at all).
enum class Unopened { Zero, Unchecked };

struct ExportCall {
    std::string_view name;
    // Makes the call and gives its result (a pointer's or a double's bits).
    uint64_t (*call)(CallContext &);
    Unopened unopened;
};

std::span<const ExportCall> exportCalls();

// A cairo context on an image surface of the input's choice of size, for
// the drawing exports; owns both.
class ImageContext {
public:
    explicit ImageContext(FuzzInput &in);
    ~ImageContext();
    ImageContext(const ImageContext &) = delete;
    ImageContext &operator=(const ImageContext &) = delete;
    cairo_t *get() const { return context_; }

private:
    cairo_surface_t *surface_;
    cairo_t *context_;
};

}  // namespace scope::fuzz
