// The frames draw text through cairo and fontconfig, whose process-wide
// caches the suite releases when it ends, so that LeakSanitizer reports only
// real leaks.
#include <gtest/gtest.h>

#include "apps/demo_pictures.h"

namespace {

class ReleaseFontCaches : public ::testing::Environment {
public:
    void TearDown() override { demo::releaseFontCaches(); }
};

[[maybe_unused]] ::testing::Environment *const kReleaseFontCaches =
    ::testing::AddGlobalTestEnvironment(new ReleaseFontCaches);

}  // namespace
