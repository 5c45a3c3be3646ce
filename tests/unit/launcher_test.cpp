#include "platform/launcher.h"

#include <gtest/gtest.h>

#include "platform/files.h"
#include "support/test_support.h"

namespace kelbrin {
namespace {

// xdg-open would take these for its own options (--help prints its usage and succeeds).
TEST(Launcher, NeverHandsOnATextItCouldReadAsAnOption) {
    test::TempDir bin;
    test::LauncherStandIn launcher(bin.path);
    for (const char* text : {"--help", "-", "--manual"}) {
        EXPECT_THROW(open_with_desktop(text), FileError) << text;
        EXPECT_THROW(open_with_desktop_waiting(text), FileError) << text;
    }
    EXPECT_FALSE(launcher.launched());
    open_with_desktop("/tmp/-n");
    EXPECT_EQ(launcher.next_launch(), std::vector<std::string>{"/tmp/-n"});
}

}  // namespace
}  // namespace kelbrin
