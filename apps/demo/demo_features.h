#pragma once
// The demo's averaging, persistence, math and references: the extra
// captures they need, what they add to the pictures, and the files they
// write beside the CSV (.npz, the setup used).

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "apps/screen/averaging.h"
#include "apps/screen/export_metadata.h"
#include "apps/screen/options.h"
#include "apps/screen/persistence.h"
#include "apps/screen/pictures.h"

namespace demo {

// Captures for the average and the persistence: the average's count, the
// decay's frames, 16 for infinite persistence; at least 1.
uint32_t capturesWanted(const Options &o);

struct FeatureCapture {
    // The records the demo reports: the average when averaging, else the
    // first capture as read.
    std::vector<uint16_t> ch1, ch2;
    std::array<Averager, SCOPE_CHANNEL_COUNT> averagers;
    std::shared_ptr<Persistence> persistence;
    uint32_t captures = 0;
};

// Reads one more capture into both buffers (of the record's length); false
// when it fails.
using CaptureOnce = std::function<bool(std::vector<uint16_t> &, std::vector<uint16_t> &)>;

// Starts from the capture already read and takes the rest; false in
// `complete` when one of them failed.
FeatureCapture takeFeatureCaptures(const Options &o, std::vector<uint16_t> ch1,
                                   std::vector<uint16_t> ch2, const CaptureOnce &more,
                                   bool &complete);

// The persistence, references and math over the screen, and their lines in
// the settings text.
void addOverlays(PictureContent &content, const Options &o, const FeatureCapture &capture);

// "features: average 16 of 16, persistence 8 frames, CH1-CH2 1 V/div"; empty
// when none is on.
std::string featureStatus(const Options &o, const FeatureCapture &capture);

// What the exports say of the capture.
ExportInfo exportInfo(const Options &o, std::optional<double> rate,
                      std::chrono::system_clock::time_point capturedAt, uint32_t unit);

}  // namespace demo
