// Input-route session: admission and its refusals, the identity report, playback into the pads,
// console events, markers with RAM checkpoints, and the boundary checkpoint record.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "devices/sio/sio.h"
#include "route_files.h"
#include "runtime/clock/clock.h"
#include "runtime/memory/memory.h"
#include "runtime/sha256.h"
#include "state/savestates/disc_digest.h"
#include "state/input_routes/input_route_observer.h"
#include "state/input_routes/input_route_session.h"
#include "support/scratch_dir.h"

namespace input_route_session_test {

namespace {

using namespace routetest;
using testsupport::ScopedEnv;

constexpr uint32_t kRam = 2u << 20;

std::vector<int> s_events;
int s_fail_at = -1;

int test_executor(int kind, int disc, const char*, char* reason, size_t size) {
    s_events.push_back(kind * 10 + disc);
    if (int(s_events.size()) - 1 == s_fail_at) {
        std::snprintf(reason, size, "drive said no");
        return 0;
    }
    return 1;
}

uint64_t fnv_page(const uint8_t* p) {
    uint64_t h = 0xCBF29CE484222325ull;
    for (int i = 0; i < 4096; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
    return h;
}

class InputRouteSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        input_route_session_reset();
        input_route_observer_reset();
        s_events.clear();
        s_fail_at = -1;
        saved_ram_ = g_psx_ram;
        saved_size_ = g_psx_ram_size;
        saved_cycles_ = psx_cycle_count;
        ram_.assign(kRam, 0);
        g_psx_ram = ram_.data();
        g_psx_ram_size = kRam;
    }
    void TearDown() override {
        input_route_session_reset();
        input_route_observer_reset();
        g_psx_ram = saved_ram_;
        g_psx_ram_size = saved_size_;
        psx_cycle_count = saved_cycles_;
    }

    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) {
        return write_file(dir_.file(name), bytes);
    }

    // A checkpoint of the current RAM and cycle count.
    std::vector<uint8_t> checkpoint_now(uint32_t frame) {
        uint8_t digest[32];
        psx_sha256_compute(ram_.data(), kRam, digest);
        std::vector<uint64_t> pages(512);
        for (int i = 0; i < 512; ++i) pages[i] = fnv_page(ram_.data() + i * 4096);
        return checkpoint(frame, psx_cycle_count, digest, pages.data());
    }

    std::vector<uint8_t> ram_;
    uint8_t* saved_ram_ = nullptr;
    uint32_t saved_size_ = 0;
    uint64_t saved_cycles_ = 0;
    testsupport::ScratchDir dir_{"route_session"};
    ScopedEnv exit_after_{"PSX_INPUT_ROUTE_EXIT_AFTER_MARKERS", nullptr};
    ScopedEnv capture_{"PSX_INPUT_ROUTE_CAPTURE_DIR", nullptr};
    ScopedEnv mode_model_{"PSX_INPUT_ROUTE_MODE_MODEL", nullptr};
    ScopedEnv axis_model_{"PSX_INPUT_ROUTE_AXIS_MODEL", nullptr};
};

TEST_F(InputRouteSessionTest, AdmissionRefusals) {
    const std::string disc = write("disc.iso", std::vector<uint8_t>(100, 7));
    const std::vector<uint16_t> w = {0xFFFF, 0xFFFF};
    std::vector<uint8_t> analog = v12_file(2, w);
    analog[24 + 10] = 1;
    const struct {
        const char* want;
        std::string path;
        bool executor;
    } cases[] = {
        {"cannot open", dir_.file("missing.rti"), false},
        {"short header", write("short.rti", {'P', 'S'}), false},
        {"unsupported route format", write("other.rti", v12_file(9, {0xFFFF})), false},
        {"frame count", write("zero.rti", v12_file(1, {})), false},
        {"physical Analog press is not qualified", write("analog.rti", analog), false},
        {"console event executor not configured",
         write("noexec.rti", v3_file(8, w, {{0x202, events({{1, 2, 0}})}, {0x203, disc_set({{2, {}}})}})), false},
        {"console reset event not supported",
         write("reset.rti", v3_file(8, w, {{0x202, events({{1, 1, 0}})}, {0x203, disc_set({{2, {}}})}})), true},
        {"console event disc roster count",
         write("count.rti", v3_file(8, w, {{0x203, disc_set({{2, {}}, {2, {}}})}})), true},
        {"console event disc roster digest", write("digest.rti", v3_file(8, w, {{0x203, disc_set({{2, {}}})}})),
         true},
    };
    const char* roster[] = {disc.c_str()};
    ASSERT_EQ(input_route_session_set_disc_roster(roster, 1), 1);
    for (const auto& c : cases) {
        input_route_session_set_event_executor(c.executor ? test_executor : nullptr);
        testing::internal::CaptureStderr();
        EXPECT_EQ(input_route_session_admit(c.path.c_str()), 0) << c.want;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, "input route rejected: " + std::string(c.want) + " (" + c.path + ")\n");
        EXPECT_EQ(input_route_session_armed(), 0);
        EXPECT_EQ(input_route_session_release_override(), -1);
    }
}

TEST_F(InputRouteSessionTest, AnalogPressQualifiedByModeModel) {
    std::vector<uint8_t> analog = v12_file(2, {0xFFFF});
    analog[24 + 10] = 1;
    mode_model_.set("nymashock-1.29.0");
    testing::internal::CaptureStdout();
    EXPECT_EQ(input_route_session_admit(write("analog.rti", analog).c_str()), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "input_route_preloaded: start_frame=0 frames=1 steps=1 format=PSXRTI2 product=release\n");
}

TEST_F(InputRouteSessionTest, DigitalRoutePlaysThenHoldsNeutral) {
    const std::string path = write("route.rti", v12_file(1, {0xFFEF, 0xFFEF, 0xBFFF}));
    testing::internal::CaptureStdout();
    ASSERT_EQ(input_route_session_admit(path.c_str()), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(input_route_session_armed(), 1);
    EXPECT_EQ(input_route_session_boundary(), -1);  // no markers or events
    EXPECT_EQ(input_route_session_release_override(), 0xFFEF);
    EXPECT_EQ(input_route_session_release_override(), 0xFFEF);
    EXPECT_EQ(input_route_session_release_override(), 0xBFFF);
    EXPECT_EQ(input_route_session_release_override(), 0xFFFF);
    EXPECT_EQ(input_route_session_release_override(), 0xFFFF);
    EXPECT_EQ(input_route_session_release_dualshock(0xFFFF), 0);
    uint16_t port2 = 0;
    EXPECT_EQ(input_route_session_release_port2(&port2), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(input_route_session_admit(path.c_str()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "input route rejected: a route is already armed (" + path + ")\n");
}

TEST_F(InputRouteSessionTest, DualshockRouteDrivesSticksThroughTheAxisModel) {
    std::vector<uint8_t> bytes = v12_file(2, {0xFFFE, 0xFFFF});
    const uint8_t sticks[4] = {0, 129, 255, 0x80};  // b0..b3 of frame 1
    std::memcpy(&bytes[24 + 6], sticks, 4);
    testing::internal::CaptureStdout();
    ASSERT_EQ(input_route_session_admit(write("ds.rti", bytes).c_str()), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(sio_get_pad_config_capable(0), 1);
    const int word = input_route_session_release_override();
    EXPECT_EQ(word, 0xFFFE);
    ASSERT_EQ(input_route_session_release_dualshock(word), 1);
    uint8_t s[4];
    sio_get_pad_sticks(0, s);
    // s0 = b1, s1 = b0, s2 = b3, s3 = b2, each scaled: 129 -> 128, 255 -> 254.
    EXPECT_EQ(s[0], 128);
    EXPECT_EQ(s[1], 0);
    EXPECT_EQ(s[2], 0x80);
    EXPECT_EQ(s[3], 254);
    EXPECT_EQ(sio_get_pad_buttons_slot(0), 0xFFFE);

    axis_model_.set("octoshock-byte");
    ASSERT_EQ(input_route_session_release_dualshock(word), 1);
    sio_get_pad_sticks(0, s);
    EXPECT_EQ(s[0], 129);
    EXPECT_EQ(s[3], 255);
    // Past the end: released with centred sticks.
    input_route_session_release_override();
    EXPECT_EQ(input_route_session_release_override(), 0xFFFF);
    input_route_session_release_dualshock(0xFFFF);
    sio_get_pad_sticks(0, s);
    EXPECT_EQ(s[0], 0x80);
    EXPECT_EQ(s[3], 0x80);
}

TEST_F(InputRouteSessionTest, TwoPortRouteOwnsBothPorts) {
    const auto bytes = v3_file(12, {0xFFFE, 0xFFFD}, {{0x201, layout({1, 1})}}, {0xEFFF, 0xDFFF});
    testing::internal::CaptureStdout();
    ASSERT_EQ(input_route_session_admit(write("two.rti", bytes).c_str()), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "input_route_preloaded: start_frame=0 frames=2 steps=2 format=PSXRTI3 product=release\n"
              "input_route_extension: identity=absent markers=0 checkpoints=0\n");
    EXPECT_EQ(input_route_session_owns_ports(), 1);
    EXPECT_EQ(input_route_session_port_count(), 2);
    EXPECT_EQ(input_route_session_preserves_ports_on_refresh(), 1);
    uint16_t port2 = 0;
    EXPECT_EQ(input_route_session_release_override(), 0xFFFE);
    ASSERT_EQ(input_route_session_release_port2(&port2), 1);
    EXPECT_EQ(port2, 0xEFFF);
    EXPECT_EQ(input_route_session_release_override(), 0xFFFD);
    input_route_session_release_port2(&port2);
    EXPECT_EQ(port2, 0xDFFF);
    EXPECT_EQ(input_route_session_release_override(), 0xFFFF);
    input_route_session_release_port2(&port2);
    EXPECT_EQ(port2, 0xFFFF);
}

TEST_F(InputRouteSessionTest, TwoPortCaptureIsRefused) {
    capture_.set(dir_.path().string().c_str());
    const std::string path =
        write("two.rti", v3_file(12, {0xFFFF}, {{0x201, layout({1, 1})}}, {0xFFFF}));
    testing::internal::CaptureStderr();
    EXPECT_EQ(input_route_session_admit(path.c_str()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "input route rejected: two-port release capture is not supported (" + path + ")\n");
}

// Markers recorded from a run match on playback; an altered RAM byte ends with status 3.
TEST_F(InputRouteSessionTest, MarkersCheckRamAtTheirBoundary) {
    exit_after_.set("1");
    ram_[5 * 4096 + 3] = 0x5A;
    psx_cycle_count = 777;
    const std::vector<uint8_t> cp = checkpoint_now(2);
    const std::vector<Extension> ext = {{0x80000110, marker(0, 1)}, {0x80000110, marker(2, 2)}, {0x80000111, cp}};
    const std::string path = write("markers.rti", v3_file(8, {0xFFFF, 0xFFFF, 0xFFFF}, ext));

    for (const bool altered : {false, true}) {
        input_route_session_reset();
        testing::internal::CaptureStdout();
        ASSERT_EQ(input_route_session_admit(path.c_str()), 1);
        EXPECT_EQ(input_route_session_boundary(), -1);  // frame 0: the unrecorded menu marker
        input_route_session_release_override();
        EXPECT_EQ(input_route_session_boundary(), -1);  // frame 1: nothing due
        input_route_session_release_override();
        if (altered) {
            for (int page : {1, 9, 40}) ram_[page * 4096] ^= 1;
        }
        const int status = input_route_session_boundary();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("input_route_marker: frame=0 kind=menu cycle=777 ram_sha256="), std::string::npos);
        EXPECT_NE(out.find("checkpoint=unrecorded"), std::string::npos);
        if (!altered) {
            EXPECT_EQ(status, 0);
            EXPECT_NE(out.find("kind=gameplay cycle=777"), std::string::npos);
            EXPECT_NE(out.find("checkpoint=match\ninput_route_markers_complete: markers=2 result=match\n"),
                      std::string::npos);
        } else {
            EXPECT_EQ(status, 3);
            EXPECT_NE(out.find("differing_pages=0x001000,0x009000,0x028000 (3)\n"), std::string::npos) << out;
            EXPECT_NE(out.find("result=mismatch"), std::string::npos);
            for (int page : {1, 9, 40}) ram_[page * 4096] ^= 1;
        }
    }
}

TEST_F(InputRouteSessionTest, ManyDifferingPagesAreCut) {
    exit_after_.set("1");
    const std::vector<uint8_t> cp = checkpoint_now(0);
    const std::string path = write("m.rti", v3_file(8, {0xFFFF}, {{0x80000110, marker(0, 2)}, {0x80000111, cp}}));
    testing::internal::CaptureStdout();
    ASSERT_EQ(input_route_session_admit(path.c_str()), 1);
    for (int page = 0; page < 20; ++page) ram_[page * 4096 + 1] = 1;
    EXPECT_EQ(input_route_session_boundary(), 3);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(",0x00F000,... (20)\n"), std::string::npos) << out;
}

TEST_F(InputRouteSessionTest, ConsoleEventsRunInOrderAndAFailureDisarms) {
    const std::string disc = write("d1.bin", std::vector<uint8_t>(64, 1));
    uint8_t kind = 0, digest[32];
    ASSERT_EQ(disc_digest_path(disc.c_str(), &kind, digest, 0), nullptr);
    const char* roster[] = {disc.c_str()};
    ASSERT_EQ(input_route_session_set_disc_roster(roster, 1), 1);
    input_route_session_set_event_executor(test_executor);
    const std::vector<Extension> ext = {{0x202, events({{1, 2, 0}, {1, 4, 1}, {2, 3, 1}})},
                                        {0x203, disc_set({{kind, std::vector<uint8_t>(digest, digest + 32)}})}};
    const std::string path = write("events.rti", v3_file(8, {0xFFFF, 0xFFFF, 0xFFFF}, ext));

    testing::internal::CaptureStdout();
    ASSERT_EQ(input_route_session_admit(path.c_str()), 1);
    testing::internal::GetCapturedStdout();
    uint32_t frame = 9, index = 9;
    EXPECT_EQ(input_route_session_boundary(), -1);
    EXPECT_TRUE(s_events.empty());
    ASSERT_EQ(input_route_session_event_position(&frame, &index), 1);
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(input_route_session_boundary(), -1);
    EXPECT_EQ(s_events, (std::vector<int>{20, 41}));
    s_fail_at = 2;
    testing::internal::CaptureStderr();
    EXPECT_EQ(input_route_session_boundary(), 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "input route event failed: frame=2 kind=3 disc=1 reason=drive said no\n");
    EXPECT_EQ(input_route_session_armed(), 0);
    EXPECT_EQ(input_route_session_release_override(), -1);
    EXPECT_EQ(input_route_session_boundary(), -1);
}

TEST_F(InputRouteSessionTest, DiscChangedAfterAdmissionFailsTheSelection) {
    const std::string disc = write("d1.bin", std::vector<uint8_t>(64, 1));
    uint8_t kind = 0, digest[32];
    ASSERT_EQ(disc_digest_path(disc.c_str(), &kind, digest, 0), nullptr);
    const char* roster[] = {disc.c_str()};
    input_route_session_set_disc_roster(roster, 1);
    input_route_session_set_event_executor(test_executor);
    const std::vector<Extension> ext = {{0x202, events({{0, 4, 1}})},
                                        {0x203, disc_set({{kind, std::vector<uint8_t>(digest, digest + 32)}})}};
    testing::internal::CaptureStdout();
    ASSERT_EQ(input_route_session_admit(write("e.rti", v3_file(8, {0xFFFF}, ext)).c_str()), 1);
    testing::internal::GetCapturedStdout();
    write("d1.bin", std::vector<uint8_t>(64, 2));
    testing::internal::CaptureStderr();
    EXPECT_EQ(input_route_session_boundary(), 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "input route event failed: frame=0 kind=4 disc=1 reason=disc changed after admission\n");
    EXPECT_TRUE(s_events.empty());
}

TEST_F(InputRouteSessionTest, IdentityIsReportedAgainstTheProduct) {
    const std::string disc = write("game.iso", std::vector<uint8_t>(32, 3));
    input_route_session_set_product("SLUS-00001", disc.c_str(), "/bios/SCPH1001.BIN");
    testing::internal::CaptureStdout();
    ASSERT_EQ(input_route_session_admit(write("plain.rti", v3_file(8, {0xFFFF})).c_str()), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(input_route_session_verify_identity(0, 0), 1);

    input_route_session_reset();
    input_route_session_set_product("SLUS-00001", disc.c_str(), "/bios/SCPH1001.BIN");
    testing::internal::CaptureStdout();
    ASSERT_EQ(input_route_session_admit(write("id.rti", v3_file(8, {0xFFFF}, identity("SLUS-00002"))).c_str()), 1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("identity=present"), std::string::npos);
    testing::internal::CaptureStderr();
    EXPECT_EQ(input_route_session_verify_identity(1, 1), 0);
    uint8_t mine[32];
    ASSERT_EQ(sha256_file(disc.c_str(), mine), 1);
    char hex[65];
    psx_sha256_hex(mine, hex);
    std::string ab;
    for (int i = 0; i < 32; ++i) ab += "ab";
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "psxzorv: input route refused: it was recorded on a different product\n"
              "  pin        route=" + std::string(40, 'a') +
                  "  product=(none: built outside a psxzorv git checkout)\n"
                  "  disc       route=SLUS-00002  product=SLUS-00001\n"
                  "  boot       route=lle  product=hle\n"
                  "  disc hash  route=" + ab + "  product=" + hex +
                  "\n");

    InputRouteIdentity id;
    char reason[128] = {};
    ASSERT_EQ(input_route_session_identity(&id, 0, 1, reason, sizeof reason), 1);
    EXPECT_STREQ(id.serial, "SLUS-00001");
    EXPECT_STREQ(id.bios, "SCPH1001");
    EXPECT_STREQ(id.boot_mode, "hle-boot");
    EXPECT_EQ(std::string(id.pin), std::string(40, '0'));
    EXPECT_EQ(id.digest_kind, 2);
    EXPECT_EQ(std::memcmp(id.digest, mine, 32), 0);
    input_route_session_set_product("", disc.c_str(), "x.bin");
    EXPECT_EQ(input_route_session_identity(&id, 0, 0, reason, sizeof reason), 0);
    EXPECT_STREQ(reason, "a disc with a boot serial and a BIOS file are required");
}

TEST_F(InputRouteSessionTest, RosterLimits) {
    const char* nine[9] = {"a", "b", "c", "d", "e", "f", "g", "h", "i"};
    EXPECT_EQ(input_route_session_set_disc_roster(nine, 9), 0);
    const char* empty[2] = {"a", ""};
    EXPECT_EQ(input_route_session_set_disc_roster(empty, 2), 0);
    EXPECT_EQ(input_route_session_set_disc_roster(nullptr, 1), 0);
    EXPECT_EQ(input_route_session_set_disc_roster(nullptr, 0), 1);
    EXPECT_EQ(input_route_session_set_disc_roster(nine, 8), 1);
}

TEST_F(InputRouteSessionTest, RecordingIsRefused) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(input_route_session_record_begin("/tmp/x.rti"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "input route recording refused: recording needs the diagnostic product (/tmp/x.rti)\n");
    char buffer[64];
    EXPECT_EQ(input_route_session_record_status(buffer, sizeof buffer), 17);
    EXPECT_STREQ(buffer, "\"recording\":false");
}

TEST_F(InputRouteSessionTest, CheckpointRecordRoundTrip) {
    InputRouteSessionCheckpoint record{};
    ASSERT_EQ(input_route_session_checkpoint_get(&record), 1);
    EXPECT_EQ(record.words[6], 1u);  // all markers matched
    EXPECT_EQ(input_route_session_checkpoint_validate(&record), 1);
    InputRouteSessionCheckpoint wrong = record;
    wrong.words[2] = 1;  // armed differs
    EXPECT_EQ(input_route_session_checkpoint_validate(&wrong), 0);
    wrong = record;
    wrong.words[5] = 1;  // more events than the route has
    EXPECT_EQ(input_route_session_checkpoint_restore(&wrong, nullptr, 0), 0);
    EXPECT_EQ(input_route_session_checkpoint_restore(&record, "x\n", 2), 0);  // one line for no event
    EXPECT_EQ(input_route_session_checkpoint_restore(&record, nullptr, 0), 1);
    EXPECT_EQ(input_route_session_checkpoint_flush(), 1);
    testing::internal::CaptureStdout();
    ASSERT_EQ(input_route_session_admit(write("r.rti", v12_file(1, {0xFFFF})).c_str()), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(input_route_session_checkpoint_get(&record), 0);
}

// Under a full audit each console event leaves a receipt line before the next input.
int receipt_executor(int kind, int disc, const char*, char* reason, size_t size) {
    const InputRouteDriveState before{0, 1, 1000, 1}, after{1, 0, 1000, 1};
    std::snprintf(reason, size, "tab\there");
    return input_route_session_event_receipt(kind, disc, 1, 7, 99, &before, &after, "a\"b.bin", 1, reason);
}

TEST_F(InputRouteSessionTest, EventReceiptsUnderAFullAudit) {
    const std::string disc = write("d1.bin", std::vector<uint8_t>(64, 1));
    const char* roster[] = {disc.c_str()};
    input_route_session_set_disc_roster(roster, 1);
    input_route_session_set_event_executor(receipt_executor);
    uint8_t kind = 0, digest[32];
    ASSERT_EQ(disc_digest_path(disc.c_str(), &kind, digest, 0), nullptr);
    const std::vector<Extension> ext = {{0x202, events({{1, 2, 0}})},
                                        {0x203, disc_set({{kind, std::vector<uint8_t>(digest, digest + 32)}})}};
    testing::internal::CaptureStdout();
    ASSERT_EQ(input_route_session_admit(write("e.rti", v3_file(8, {0xFFFF, 0xFFFF}, ext)).c_str()), 1);
    testing::internal::GetCapturedStdout();
    const InputRouteDriveState state{};
    // No full audit: nothing is written and the receipt counts as done.
    EXPECT_EQ(input_route_session_event_receipt(2, 0, 1, 5, 99, &state, &state, "", 0, ""), 1);
    ScopedEnv audit("PSX_INPUT_ROUTE_FULL_AUDIT", "1");
    capture_.set(dir_.path().string().c_str());
    EXPECT_EQ(input_route_session_event_receipt(2, 0, 1, 5, 99, &state, &state, "", 0, ""), 0);  // no boundary yet
    EXPECT_EQ(input_route_session_boundary(), -1);
    EXPECT_EQ(input_route_session_boundary(), -1);
    EXPECT_EQ(input_route_session_event_receipt(2, 0, 1, 5, 99, &state, &state, "", 0, ""), 0);  // none pending
    FILE* f = std::fopen(dir_.file("disc-events.jsonl").c_str(), "r");
    ASSERT_NE(f, nullptr);
    char line[1024] = {};
    ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
    std::fclose(f);
    EXPECT_STREQ(line,
                 "{\"source_input_frame\":2,\"route_boundary\":1,\"runtime_frame\":7,\"phase\":\"before_next_input\","
                 "\"ordinal\":0,\"event\":2,\"disc_index\":0,\"cycle\":99,\"result\":1,\"tray_open_before\":0,"
                 "\"tray_open_after\":1,\"media_ready_after\":0,\"actual_sectors\":1000,\"actual_tracks\":1,"
                 "\"actual_source_available\":1,\"actual_bin_path\":\"a\\\"b.bin\",\"reason\":\"tab\\u0009here\"}\n");
}

}  // namespace

}  // namespace input_route_session_test
