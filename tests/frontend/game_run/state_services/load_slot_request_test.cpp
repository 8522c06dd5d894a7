// The start-up's PSX_LOAD_SLOT request: its outcome is recorded for the readiness report, and a
// recorded failure becomes the report's error.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "frontend/frame_loop/telemetry/startup_receipt.h"
#include "frontend/game_run/state_services/savestate_start.h"
#include "state/netplay.h"
#include "state/savestates/savestate_requests.h"
#include "state/savestates/savestate_slots.h"
#include "runtime/cpu_state.h"
#include "support/scratch_dir.h"

namespace load_slot_request_test {

namespace {

class LoadSlotRequest : public testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        startup_receipt_reset();
        savestate_requests_reset_for_test();
        savestate_slots_reset_for_test();
        psx_netplay_set_active_for_test(0);
    }
};

// The readiness receipt's error after one start-up request with PSX_LOAD_SLOT `value`; "" when
// nothing was published.
std::string receipt_error_after_request(const char* value, std::string* err) {
    testsupport::ScratchDir dir("load-slot-outcome");
    const std::string receipt = dir.file("ready.json");
    testsupport::ScopedEnv file("PSX_OPENXR_READY_FILE", receipt.c_str());
    testsupport::ScopedEnv slot("PSX_LOAD_SLOT", value);
    startup_receipt_reset();
    testing::internal::CaptureStderr();
    savestate_stage_load_slot();
    *err = testing::internal::GetCapturedStderr();
    startup_receipt_tick(1);
    std::ifstream in(receipt);
    std::stringstream text;
    text << in.rdbuf();
    const std::string json = text.str();
    const std::string key = "\"error\":\"";
    const size_t at = json.find(key);
    if (at == std::string::npos) return "";
    return json.substr(at + key.size(), json.find('"', at + key.size()) - at - key.size());
}

TEST_F(LoadSlotRequest, TheOutcomeIsTheReceiptsError) {
    struct Case {
        const char* value;
        int netplay;
        const char* name;
        const char* line;
    } cases[] = {
        {"12", 0, "state_load_request_invalid", "psxzorv: PSX_LOAD_SLOT=12 ignored (expected 0..11)\n"},
        {"3x", 0, "state_load_request_invalid", "psxzorv: PSX_LOAD_SLOT=3x ignored (expected 0..11)\n"},
        {"4", 1, "state_load_unavailable_netplay",
         "psxzorv: PSX_LOAD_SLOT=4 ignored (use the save-state menu after netplay starts)\n"},
        // No slot store is configured, so the request is refused.
        {"5", 0, "state_load_request_refused", "psxzorv: PSX_LOAD_SLOT=5 could not be staged\n"},
    };
    for (const Case& c : cases) {
        psx_netplay_set_active_for_test(c.netplay);
        std::string err;
        EXPECT_EQ(receipt_error_after_request(c.value, &err), c.name) << c.value;
        EXPECT_NE(err.find(c.line), std::string::npos) << c.value << ": " << err;
    }
    psx_netplay_set_active_for_test(0);
    for (const char* nothing : {"", static_cast<const char*>(nullptr)}) {
        std::string err;
        EXPECT_EQ(receipt_error_after_request(nothing, &err), "") << "no request, no receipt";
    }
}

TEST_F(LoadSlotRequest, TheRequestIdIsNeverZero) {
    struct Case {
        uint64_t id, next;
    } cases[] = {{0, 1}, {1, 2}, {UINT64_MAX - 1, UINT64_MAX}, {UINT64_MAX, 1}};
    for (const Case& c : cases) EXPECT_EQ(openxr_ready_next_request_id(c.id), c.next) << c.id;
}

TEST_F(LoadSlotRequest, ARecordedFailureIsTheReceiptsError) {
    testsupport::ScratchDir dir("load-slot-receipt");
    const std::string receipt = dir.file("ready.json");
    testsupport::ScopedEnv file("PSX_OPENXR_READY_FILE", receipt.c_str());
    testsupport::ScopedEnv slot("PSX_LOAD_SLOT", "6");
    psx_netplay_set_active_for_test(1);
    testing::internal::CaptureStderr();
    savestate_stage_load_slot();
    testing::internal::GetCapturedStderr();
    psx_netplay_set_active_for_test(0);
    startup_receipt_tick(9);
    std::ifstream in(receipt);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str().rfind("{\"schema\":2,\"ready\":0,\"error\":\"state_load_unavailable_netplay\",\"frame\":9,", 0),
              0u)
        << text.str();

    // An accepted request (no name) publishes nothing: the load itself decides.
    startup_receipt_reset();
    std::filesystem::remove(receipt);
    openxr_ready_record_load_request(2, nullptr);
    startup_receipt_tick(10);
    EXPECT_FALSE(std::filesystem::exists(receipt));
}

// A staged load is tracked through the savestate status: a save, or a load of another slot, does
// not complete it; its own failed load publishes "state_load_failed".
TEST_F(LoadSlotRequest, AStagedLoadThatFailsPublishesTheLoadFailure) {
    testsupport::ScratchDir dir("load-slot-failure");
    const std::string receipt = dir.file("ready.json");
    testsupport::ScopedEnv file("PSX_OPENXR_READY_FILE", receipt.c_str());
    testsupport::ScopedEnv slot("PSX_LOAD_SLOT", "2");
    savestate_configure(dir.file("states").c_str(), 0x1234u, 0x80010000u, "scph1001", 0);
    testing::internal::CaptureStdout();
    savestate_stage_load_slot();
    testing::internal::GetCapturedStdout();
    startup_receipt_tick(1);
    EXPECT_FALSE(std::filesystem::exists(receipt)) << "the load has not run yet";

    CPUState cpu{};
    cpu.pc = 0x80010000u;
    testing::internal::CaptureStderr();
    savestate_poll(&cpu, cpu.pc);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_NE(err.find("LOAD FAILED slot 2"), std::string::npos) << err;
    startup_receipt_tick(2);
    std::ifstream in(receipt);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str().rfind("{\"schema\":2,\"ready\":0,\"error\":\"state_load_failed\",\"frame\":2,", 0), 0u)
        << text.str();
}

}  // namespace

}  // namespace load_slot_request_test
