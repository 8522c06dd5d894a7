// Mod text commands and counters.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "mods/runtime/mod_counters.h"

namespace mod_counters_test {

namespace {

struct Counters : ::testing::Test {
    void SetUp() override {
        psx::mod_command_registry().clear();
        PSXZorvV4::mod_counters_clear_for_tests();
    }
    void TearDown() override { SetUp(); }
};

int echo(const char* args, char* out, int size) {
    std::snprintf(out, size_t(size), "echo:%s", args);
    return 7;
}
int fill(const char*, char* out, int size) {
    std::memset(out, 'x', size_t(size));
    return 1;
}

TEST_F(Counters, CommandNamesAndSlots) {
    EXPECT_EQ(psx_mod_register_command(std::string(63, 'n').c_str(), echo), 1);
    EXPECT_EQ(psx_mod_register_command(std::string(64, 'n').c_str(), echo), 0);
    EXPECT_EQ(psx_mod_register_command("", echo), 0);
    EXPECT_EQ(psx_mod_register_command("x", nullptr), 0);
    for (int i = 1; i < 16; ++i) EXPECT_EQ(psx_mod_register_command(("c" + std::to_string(i)).c_str(), echo), 1);
    EXPECT_EQ(psx_mod_register_command("seventeenth", echo), 0);
    EXPECT_EQ(psx_mod_register_command("c3", fill), 1) << "re-registering replaces";
    char out[8];
    EXPECT_EQ(psx_mod_run_command("c3", nullptr, out, sizeof out), 1);
    EXPECT_EQ(std::string(out), "xxxxxxx") << "the last byte is always a terminator";
}

TEST_F(Counters, RunningCommands) {
    psx_mod_register_command("echo", echo);
    char out[32] = "stale";
    EXPECT_EQ(psx_mod_run_command("echo", "hi", out, sizeof out), 7);
    EXPECT_STREQ(out, "echo:hi");
    EXPECT_EQ(psx_mod_run_command("missing", "hi", out, sizeof out), -1);
    EXPECT_STREQ(out, "");
    out[0] = 'k';
    EXPECT_EQ(psx_mod_run_command("echo", "hi", out, 0), -1);
    EXPECT_EQ(out[0], 'k');
}

TEST_F(Counters, NamesAreCopiedAndMatchedByText) {
    std::string name = "mod.test.counter";
    psx_mod_counter_add(name.c_str(), 2);
    const std::string same = "mod.test.counter";
    psx_mod_counter_add(same.c_str(), 3);
    name.assign("overwritten text");  // the caller's buffer changes; the counter keeps its name
    const char* names[4];
    uint64_t counts[4], frames[4], overflow = 9;
    ASSERT_EQ(psx_mod_counters_snapshot(names, counts, frames, 4, &overflow), 1);
    EXPECT_STREQ(names[0], "mod.test.counter");
    EXPECT_EQ(counts[0], 5u);
    EXPECT_EQ(overflow, 0u);
    psx_mod_counter_add(nullptr, 1);
    psx_mod_counter_add("", 1);
    EXPECT_EQ(psx_mod_counters_snapshot(nullptr, nullptr, nullptr, 0, nullptr), 1);
}

TEST_F(Counters, FullTableAddsToOverflow) {
    for (int i = 0; i < 128; ++i) psx_mod_counter_add(("c" + std::to_string(i)).c_str(), 1);
    psx_mod_counter_add("one more", 5);
    psx_mod_counter_add("c0", 1);
    const char* names[2];
    uint64_t counts[2], frames[2], overflow = 0;
    EXPECT_EQ(psx_mod_counters_snapshot(names, counts, frames, 2, &overflow), 128);
    EXPECT_EQ(overflow, 5u);
    EXPECT_EQ(counts[0], 2u);
}

}  // namespace

}  // namespace mod_counters_test
