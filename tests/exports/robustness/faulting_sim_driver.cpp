/*
 * Puts a simulator behind a fault-injecting driver table and attaches that table to the link
 * library for the object's lifetime. Each control reaches apply, which records its shape and
 * decides whether the armed fault falls on it. A fault is then either handed to the simulator or
 * returned as a verdict that cuts the answer. Call arm before each run, since it restarts the
 * count by which a fault finds its transfer; a mutex guards the record and the fault.
 */
#include "tests/exports/robustness/faulting_sim_driver.h"

#include <algorithm>
#include <cstdio>

#include "scope/scopelink.h"

namespace scope::robustness {
namespace {

Transfer shapeOf(const test::Event &control) {
    Transfer transfer;
    transfer.code = control.code;
    transfer.unit = control.unit;
    transfer.size = control.outputSize;
    // A vendor control with a shorter input block keeps request 0 and counts as host-to-device, so
    // it is not treated as a read.
    if (control.isVendor() && control.input.size() >= test::kVendorBlockSize) {
        transfer.request = control.request();
        transfer.deviceToHost = control.direction() != 0;
    } else if (control.isBulkWrite() && !control.output.empty()) {
        transfer.command = control.output[0];
    } else if (control.isBulkRead()) {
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
        // The size is left out here, so two writes that sameShape tells apart can share a label.
        std::snprintf(text, sizeof text, "write%02X", command);
    } else if (isBulkRead()) {
        std::snprintf(text, sizeof text, "read%u", size);
    } else {
        std::snprintf(text, sizeof text, "control%06X", code);
    }
    return text;
}

uint32_t FaultingSimDriver::deliveredSize(FaultKind kind, uint32_t size) {
    switch (kind) {
    case FaultKind::Fail:
    case FaultKind::Empty: return 0;
    // Rounds down: 512 bytes become 256, but 1 becomes 0, the same as Empty.
    case FaultKind::Short: return size / 2;
    case FaultKind::OneByte: return std::min(size, 1u);
    }
    return 0;
}

FaultingSimDriver::FaultingSimDriver() : sim_(scopesimCreate()), faults_(*scopesimDriver(sim_)) {
    // The rule is in place before the table is attached, so no control from the library goes
    // unrecorded.
    faults_.setControlRule([this](const test::Event &control) { return apply(control); });
    scopelinkSetDriver(faults_.table());
}

FaultingSimDriver::~FaultingSimDriver() {
    // Detach first, so that the library no longer holds a table that leads to the destroyed
    // simulator.
    scopelinkSetDriver(nullptr);
    scopesimDestroy(sim_);
}

void FaultingSimDriver::arm(std::optional<Fault> fault) {
    std::lock_guard lock(mutex_);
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

std::size_t FaultingSimDriver::opens() const { return faults_.opens(); }

std::size_t FaultingSimDriver::closes() const { return faults_.closes(); }

std::size_t FaultingSimDriver::openHandles() const { return faults_.openHandles(); }

test::Verdict FaultingSimDriver::apply(const test::Event &control) {
    const Transfer transfer = shapeOf(control);
    std::optional<FaultKind> kind;
    {
        std::lock_guard lock(mutex_);
        // The size before the push is this control's 0-based index: with fault 2 armed, the third
        // control matches. If the call makes fewer transfers, applied_ stays false.
        if (fault_ && !applied_ && fault_->transfer == transfers_.size()) {
            kind = fault_->kind;
            applied_ = true;
        }
        transfers_.push_back(transfer);
    }
    if (!kind || armSimulator(transfer, *kind)) return test::Verdict::pass();
    return test::Verdict::keep(deliveredSize(*kind, transfer.size));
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
        // A vendor read is cut by apply's verdict instead: Short on 10 bytes keeps 5.
        if (!transfer.isBulkRead()) return false;
        scopesimShortReads(sim_, transfer.unit, 0, 1, deliveredSize(kind, transfer.size));
        return true;
    }
    return true;
}

}  // namespace scope::robustness
