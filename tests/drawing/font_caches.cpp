// cairo and fontconfig keep process-wide caches, and fontconfig's never
// becomes unreachable on its own; the suite releases both when it ends so
// that LeakSanitizer reports only what the backend itself leaves behind.
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

namespace scope::test {
namespace {

class ReleaseFontCaches : public ::testing::Environment {
public:
    void TearDown() override {
        cairo_debug_reset_static_data();
        FcFini();
    }
};

[[maybe_unused]] ::testing::Environment *const kReleaseFontCaches =
    ::testing::AddGlobalTestEnvironment(new ReleaseFontCaches);

}  // namespace
}  // namespace scope::test
