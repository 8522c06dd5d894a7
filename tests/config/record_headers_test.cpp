// The configuration records reach most of the program; the TOML library stays with their readers.
#include <gtest/gtest.h>

#include "config/game_toml/game_config.h"
#include "config/game_toml/game_config_widescreen.h"
#include "config/game_toml/runtime_defaults/runtime_config.h"
#include "config/settings/user_settings.h"
#include "frontend/startup/config_steps/game_run_values.h"
#include "frontend/startup/startup_state.h"

namespace record_headers_test {

#ifdef TOML11_VERSION_MAJOR
constexpr bool kTomlLibraryIncluded = true;
#else
constexpr bool kTomlLibraryIncluded = false;
#endif

TEST(ConfigRecordHeaders, LeaveTheTomlLibraryToTheReaders) { EXPECT_FALSE(kTomlLibraryIncluded); }

}  // namespace record_headers_test
