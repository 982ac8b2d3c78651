// cairo and fontconfig keep process-wide caches, and fontconfig's never
// becomes unreachable on its own; the suites that draw text release both when
// they end, as the demo does, so that LeakSanitizer reports only real leaks.
#include <gtest/gtest.h>

#include "apps/screen/pictures.h"

namespace {

class ReleaseFontCaches : public ::testing::Environment {
public:
    void TearDown() override { demo::releaseFontCaches(); }
};

[[maybe_unused]] ::testing::Environment *const kReleaseFontCaches =
    ::testing::AddGlobalTestEnvironment(new ReleaseFontCaches);

}  // namespace
