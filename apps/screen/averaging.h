#pragma once
// The average of a channel's last N captures. Until N captures are in it is
// their plain mean; from then on each new capture weighs 1/N and the older
// ones fade geometrically, which follows a changing signal as a moving mean
// of N would without keeping N records.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "apps/screen/features.h"
#include "apps/screen/options.h"

namespace demo {

class Averager {
public:
    explicit Averager(uint32_t count = kAverageOff);

    // 1 (off) or 2 to 256; a new count starts over.
    void setCount(uint32_t count);
    uint32_t count() const { return count_; }
    // Captures in the average, at most count().
    uint32_t taken() const { return taken_; }
    void reset();

    // Adds a record of samples 0 to 255 (words above 255 count as 255) and
    // gives the average as whole samples for the display calls. A record of
    // another length than the last starts over. Off, it gives the record.
    std::span<const uint16_t> add(std::span<const uint16_t> record);
    // The average as it is, not rounded (for measurements and exports).
    std::span<const double> mean() const { return mean_; }

private:
    uint32_t count_;
    uint32_t taken_ = 0;
    std::vector<double> mean_;
    std::vector<uint16_t> rounded_;
};

// Whether two settings give records that may be averaged together: the same
// ranges, coupling, positions, timebase, channels, record length and
// trigger. Any other change (a probe, the math) leaves the average.
bool sameAcquisition(const Options &a, const Options &b);

// "average 5 of 16"; empty when averaging is off.
std::string averagingStatus(const Averager &averager);

}  // namespace demo
