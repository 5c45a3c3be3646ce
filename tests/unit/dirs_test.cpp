#include "platform/dirs.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "journal/journal.h"
#include "platform/settings_store.h"
#include "support/test_support.h"

namespace kelbrin {
namespace {

#ifndef _WIN32
// A relative XDG_* folder would follow the working folder of whoever started the program: the
// base directory rules say to ignore it, so the window's settings and journal stay in one place.
TEST(UserFolders, RelativeXdgFoldersAreIgnoredForTheDefaults) {
    test::TempDir home;
    test::isolate_user_folders(home.path);
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    std::string old_runtime = runtime ? runtime : "";
    test::set_environment("HOME", "/home/someone");
    test::set_environment("XDG_CONFIG_HOME", "config");
    test::set_environment("XDG_DATA_HOME", "./data");
    test::set_environment("XDG_CACHE_HOME", "cache");
    test::unset_environment("TMPDIR");
    test::set_environment("XDG_RUNTIME_DIR", "run");
    EXPECT_EQ(user_config_dir(), "/home/someone/.config");
    EXPECT_EQ(store_value_path(), "/home/someone/.config/Ostvale/Kelbrin/value");
    EXPECT_EQ(user_data_dir(), "/home/someone/.local/share");
    EXPECT_EQ(journal_path(), "/home/someone/.local/share/Ostvale/Kelbrin/logs/Kelbrin.log");
    EXPECT_EQ(user_cache_dir(), "/home/someone/.cache");
    EXPECT_TRUE(user_temp_dir().value_or("").starts_with("/tmp/kelbrin-"));

    test::set_environment("XDG_CONFIG_HOME", "/c");
    test::set_environment("XDG_DATA_HOME", "/d");
    test::set_environment("XDG_CACHE_HOME", "/k");
    test::set_environment("XDG_RUNTIME_DIR", "/r");
    EXPECT_EQ(user_config_dir(), "/c");
    EXPECT_EQ(user_data_dir(), "/d");
    EXPECT_EQ(user_cache_dir(), "/k");
    EXPECT_EQ(user_temp_dir(), "/r");
    if (old_runtime.empty()) {
        test::unset_environment("XDG_RUNTIME_DIR");
    } else {
        test::set_environment("XDG_RUNTIME_DIR", old_runtime);
    }
}
#endif

}  // namespace
}  // namespace kelbrin
