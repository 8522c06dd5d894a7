// Input-route files: PSXRTI1, PSXRTI2 and PSXRTI3 readings and every refusal text.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "state/input_routes/input_route_files.h"
#include "state/input_routes/input_route_v3.h"
#include "route_files.h"

namespace input_route_formats_test {

namespace {

using namespace routetest;

FILE* memory_file(const std::vector<uint8_t>& bytes) {
    FILE* file = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::rewind(file);
    return file;
}

struct V3Reading {
    const char* error = nullptr;
    std::unique_ptr<InputRouteV3Description> d{new InputRouteV3Description};
    std::vector<InputRouteStep> digital = std::vector<InputRouteStep>(kInputRouteAdmittedSteps);
    std::vector<InputDualshockStep> dualshock = std::vector<InputDualshockStep>(kInputRouteAdmittedSteps);
    std::vector<InputRouteTwoPortStep> two_port = std::vector<InputRouteTwoPortStep>(kInputRouteAdmittedSteps);
    std::vector<InputRouteCheckpoint> checkpoints = std::vector<InputRouteCheckpoint>(kInputRouteCheckpoints);
};

std::unique_ptr<V3Reading> read_v3(const std::vector<uint8_t>& bytes, bool offer_two_port = true) {
    auto r = std::make_unique<V3Reading>();
    FILE* file = memory_file(bytes);
    r->error = input_route_v3_read_impl_capacity(file, r->d.get(), r->digital.data(), r->dualshock.data(),
                                                 offer_two_port ? r->two_port.data() : nullptr,
                                                 r->checkpoints.data());
    std::fclose(file);
    return r;
}

std::vector<uint8_t> with_u32(std::vector<uint8_t> bytes, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(v >> (8 * i));
    return bytes;
}

std::vector<uint8_t> cp(uint32_t frame) {
    const uint8_t digest[32] = {};
    return checkpoint(frame, 0, digest, nullptr);
}

TEST(InputRouteFormats, Psxrti3Refusals) {
    const std::vector<uint16_t> w3 = {0xFFFF, 0xFFFE, 0xFFFF};
    std::vector<uint8_t> bad_pin = text(std::string(40, 'a'));
    bad_pin[3] = 'G';
    std::vector<uint8_t> digest_kind{3, 0, 0, 0};
    digest_kind.resize(36, 0);
    std::vector<Extension> partial = identity();
    partial.pop_back();
    std::vector<Extension> two_pins = identity();
    two_pins.push_back(identity()[0]);
    std::vector<Extension> markers(257);
    for (uint32_t i = 0; i < 257; ++i) markers[i] = {0x80000110, marker(i, 1)};
    std::vector<uint8_t> cp_reserved = cp(1);
    cp_reserved[4] = 1;
    std::vector<uint8_t> trailing = v3_file(8, w3);
    trailing.push_back(0);
    std::vector<uint8_t> short_record = v3_file(8, w3);
    short_record.pop_back();
    std::vector<uint8_t> short_header = v3_file(8, w3);
    short_header.resize(20);
    std::vector<uint8_t> two_reserved = v3_file(12, w3, {{0x201, layout({1, 1})}}, {0xFFFF, 0xFFFF, 0xFFFF});
    two_reserved[two_reserved.size() - 1] = 1;
    std::vector<uint8_t> two_sequence = v3_file(12, w3, {{0x201, layout({1, 1})}}, {0xFFFF, 0xFFFF, 0xFFFF});
    two_sequence[two_sequence.size() - 12] = 9;

    const struct {
        const char* want;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"short header", short_header},
        {"header identity", with_u32(v3_file(8, w3), 8, 4)},
        {"frame count", with_u32(v3_file(8, w3), 16, 0)},
        {"frame count", with_u32(v3_file(8, w3), 16, 4000001)},
        {"flags", with_u32(v3_file(8, w3), 20, 1)},
        {"extension size", with_u32(v3_file(8, w3), 24, 6)},
        {"file size", with_u32(v3_file(8, w3), 24, 4096)},
        {"short extension entry", with_u32(v3_file(8, w3, {{0x80000400, {1, 2, 3, 4}}}), 24, 4)},
        {"extension length", with_u32(v3_file(8, w3, {{0x80000400, {1, 2, 3, 4}}}), 32, 5)},
        {"duplicate port layout", v3_file(8, w3, {{0x201, layout({1})}, {0x201, layout({1})}})},
        {"port layout length", v3_file(8, w3, {{0x201, {1, 0, 0, 0}}})},
        {"port layout", v3_file(8, w3, {{0x201, {3, 0, 0, 0, 1}}})},
        {"port layout", v3_file(8, w3, {{0x201, {1, 0, 1, 0, 1}}})},
        {"port layout", v3_file(12, w3, {{0x201, {2, 0, 0, 0, 1}}})},
        {"port device", v3_file(8, w3, {{0x201, layout({3})}})},
        {"port record size", v3_file(8, w3, {{0x201, layout({2})}})},
        {"duplicate console events", v3_file(8, w3, {{0x202, events({})}, {0x202, events({})}})},
        {"console events length", v3_file(8, w3, {{0x202, {1, 0, 0, 0}}})},
        {"console event frame/reserved/order", v3_file(8, w3, {{0x202, events({{4, 2, 0}})}})},
        {"console event frame/reserved/order", v3_file(8, w3, {{0x202, events({{2, 2, 0}, {1, 2, 0}})}})},
        {"console event kind", v3_file(8, w3, {{0x202, events({{1, 5, 0}})}})},
        {"console event disc", v3_file(8, w3, {{0x202, events({{1, 2, 1}})}})},
        {"console event disc", v3_file(8, w3, {{0x202, events({{1, 4, 0}})}})},
        {"duplicate disc set", v3_file(8, w3, {{0x203, disc_set({{2, {}}})}, {0x203, disc_set({{2, {}}})}})},
        {"disc set length", v3_file(8, w3, {{0x203, disc_set({})}})},
        {"disc set kind/reserved", v3_file(8, w3, {{0x203, disc_set({{3, {}}})}})},
        {"duplicate capacity admission",
         v3_file(8, w3, {{0x204, {1, 0, 0, 0, 0, 0x09, 0x3D, 0}}, {0x204, {1, 0, 0, 0, 0, 0x09, 0x3D, 0}}})},
        {"capacity admission", v3_file(8, w3, {{0x204, {1, 0, 0, 0, 0, 0, 0, 0}}})},
        {"duplicate identity tag", v3_file(8, w3, {{0x80000102, text("A")}, {0x80000102, text("B")}})},
        {"identity text length", v3_file(8, w3, {{0x80000102, text(std::string(128, 'A'))}})},
        {"identity text byte", v3_file(8, w3, {{0x80000104, {'a', 0x7F}}})},
        {"pin length", v3_file(8, w3, {{0x80000101, text(std::string(39, 'a'))}})},
        {"pin hex", v3_file(8, w3, {{0x80000101, bad_pin}})},
        {"disc digest length", v3_file(8, w3, {{0x80000103, {2, 0, 0, 0}}})},
        {"disc digest kind", v3_file(8, w3, {{0x80000103, digest_kind}})},
        {"boot mode", v3_file(8, w3, {{0x80000105, text("fast")}})},
        {"duplicate identity tag", v3_file(8, w3, two_pins)},
        {"marker length", v3_file(8, w3, {{0x80000110, {1, 0, 0, 0}}})},
        {"marker kind", v3_file(8, w3, {{0x80000110, marker(1, 3)}})},
        {"marker frame", v3_file(8, w3, {{0x80000110, marker(4, 1)}})},
        {"marker order", v3_file(8, w3, {{0x80000110, marker(2, 1)}, {0x80000110, marker(2, 2)}})},
        {"checkpoint length", v3_file(8, w3, {{0x80000110, marker(1, 1)}, {0x80000111, {1, 0, 0, 0}}})},
        {"checkpoint reserved", v3_file(8, w3, {{0x80000110, marker(1, 1)}, {0x80000111, cp_reserved}})},
        {"checkpoint frame", v3_file(8, w3, {{0x80000111, cp(5)}})},
        {"checkpoint order", v3_file(8, w3, {{0x80000111, cp(2)}, {0x80000111, cp(1)}})},
        {"unsupported identity/marker tag", v3_file(8, w3, {{0x80000150, {1}}})},
        {"unsupported mandatory extension tag", v3_file(8, w3, {{0x301, {1}}})},
        {"extension padding", v3_file(8, w3, {{0x80000400, {1, 2, 3}, 7}})},
        {"long route lacks capacity admission", with_u32(v3_file(8, w3), 16, 1000001)},
        {"declared port layout not supported", v3_file(16, w3, {{0x201, layout({2, 1})}})},
        {"record size", v3_file(16, w3)},
        {"console events require disc set", v3_file(8, w3, {{0x202, events({{1, 2, 0}})}})},
        {"console event disc index",
         v3_file(8, w3, {{0x202, events({{1, 4, 2}})}, {0x203, disc_set({{2, {}}})}})},
        {"partial identity", v3_file(8, w3, partial)},
        {"checkpoint without marker", v3_file(8, w3, {{0x80000110, marker(1, 1)}, {0x80000111, cp(2)}})},
        {"short record", short_record},
        {"trailing bytes/read error", trailing},
        {"two-port record reserved", two_reserved},
        {"two-port record sequence", two_sequence},
    };
    for (const auto& c : cases) {
        std::unique_ptr<V3Reading> r = read_v3(c.bytes);
        ASSERT_NE(r->error, nullptr) << c.want;
        EXPECT_STREQ(r->error, c.want);
        EXPECT_EQ(r->d->frames, 0u) << "description zeroed after " << c.want;
    }
    EXPECT_STREQ(read_v3(v3_file(8, std::vector<uint16_t>(300, 0xFFFF), markers))->error, "marker capacity");
}

TEST(InputRouteFormats, Psxrti3RecordsOfEachLayout) {
    std::unique_ptr<V3Reading> digital = read_v3(v3_file(8, {0xFFFF, 0xFFFF, 0xFFBF}));
    ASSERT_EQ(digital->error, nullptr);
    EXPECT_EQ(digital->d->steps, 2u);
    EXPECT_EQ(digital->digital[0].count, 2u);
    EXPECT_EQ(digital->digital[1].buttons, 0xFFBF);

    std::unique_ptr<V3Reading> ds = read_v3(v3_file(12, {0xFFFF, 0xFFFE}, {{0x201, layout({2})}}));
    ASSERT_EQ(ds->error, nullptr);
    EXPECT_TRUE(input_route_v3_is_dualshock(*ds->d));
    EXPECT_EQ(ds->dualshock[1].buttons, 0xFFFE);
    EXPECT_EQ(ds->dualshock[1].sticks[0], 0x80);

    const auto two_bytes = v3_file(12, {0xFFFF, 0xFFFF, 0xFFFE}, {{0x201, layout({1, 1})}}, {0xFFF0, 0xFFF0, 0xFFF0});
    std::unique_ptr<V3Reading> two = read_v3(two_bytes);
    ASSERT_EQ(two->error, nullptr);
    EXPECT_EQ(two->d->port_count, 2u);
    EXPECT_EQ(two->d->steps, 2u);
    EXPECT_EQ(two->two_port[0].count, 2u);
    EXPECT_EQ(two->two_port[0].port2, 0xFFF0);
    EXPECT_EQ(two->two_port[1].port1, 0xFFFE);
    EXPECT_STREQ(read_v3(two_bytes, false)->error, "declared port layout not supported");

    // A reader that offers no array of the route's kind refuses it.
    FILE* file = memory_file(v3_file(12, {0xFFFF}));
    auto d = std::make_unique<InputRouteV3Description>();
    std::vector<InputRouteCheckpoint> cps(kInputRouteCheckpoints);
    std::vector<InputRouteStep> steps(16);
    EXPECT_STREQ(input_route_v3_read_impl_capacity(file, d.get(), steps.data(), nullptr, nullptr, cps.data()),
                 "DualShock records not admitted");
    std::fclose(file);
}

TEST(InputRouteFormats, Psxrti3ExtensionsAreDescribed) {
    const uint8_t digest[32] = {1, 2, 3};
    std::vector<Extension> ext = identity("SCUS-94900", "scph5501", "hle-boot");
    ext.push_back({0x80000400, {9, 9, 9}});  // optional, unknown: skipped
    ext.push_back({0x80000110, marker(0, 1)});
    ext.push_back({0x80000110, marker(2, 2)});
    ext.push_back({0x80000111, checkpoint(2, 12345, digest, nullptr)});
    ext.push_back({0x80000308, {1}});
    ext.push_back({0x202, events({{1, 2, 0}, {1, 4, 2}, {2, 3, 2}})});
    ext.push_back({0x203, disc_set({{1, {7}}, {2, {8}}})});
    std::unique_ptr<V3Reading> r = read_v3(v3_file(8, {0xFFFF, 0xFFFF, 0xFFFF}, ext));
    ASSERT_EQ(r->error, nullptr);
    const InputRouteV3Description& d = *r->d;
    EXPECT_EQ(d.identity.present, 1);
    EXPECT_STREQ(d.identity.serial, "SCUS-94900");
    EXPECT_STREQ(d.identity.bios, "scph5501");
    EXPECT_STREQ(d.identity.boot_mode, "hle-boot");
    EXPECT_EQ(d.identity.digest_kind, 2);
    ASSERT_EQ(d.marker_count, 2u);
    EXPECT_EQ(d.markers[1].frame, 2u);
    EXPECT_EQ(d.markers[1].kind, 2);
    ASSERT_EQ(d.checkpoint_count, 1u);
    EXPECT_EQ(r->checkpoints[0].cycle, 12345u);
    EXPECT_EQ(r->checkpoints[0].ram_sha256[2], 3);
    ASSERT_EQ(d.event_count, 3u);
    EXPECT_EQ(d.events[1].kind, 4);
    EXPECT_EQ(d.events[1].disc, 2);
    ASSERT_EQ(d.disc_count, 2u);
    EXPECT_EQ(d.discs[0].kind, 1);
    EXPECT_EQ(d.discs[1].digest[0], 8);
}

// 70,000 changing inputs need the capacity admission.
TEST(InputRouteFormats, StepCapacity) {
    std::vector<uint16_t> words(70000);
    for (size_t i = 0; i < words.size(); ++i) words[i] = uint16_t(i & 1 ? 0xFFFF : 0xFFFE);
    EXPECT_STREQ(read_v3(v3_file(8, words))->error, "step capacity");
    std::unique_ptr<V3Reading> admitted = read_v3(v3_file(8, words, {{0x204, {1, 0, 0, 0, 0, 0x09, 0x3D, 0}}}));
    ASSERT_EQ(admitted->error, nullptr);
    EXPECT_EQ(admitted->d->steps, 70000u);
    EXPECT_EQ(admitted->d->capacity_admitted, 1);

    FILE* file = memory_file(v12_file(1, words));
    std::vector<InputRouteStep> steps(kInputRouteReaderSteps);
    uint32_t count = 0, frames = 0;
    EXPECT_STREQ(input_route_read(file, steps.data(), &count, &frames), "step capacity");
    std::fclose(file);
}

TEST(InputRouteFormats, Psxrti1And2) {
    std::vector<InputRouteStep> steps(kInputRouteReaderSteps);
    std::vector<InputDualshockStep> ds(kInputRouteReaderSteps);
    uint32_t count = 0, frames = 0;
    FILE* file = memory_file(v12_file(1, {0xFFFF, 0xFFFF, 0xFFEF}));
    ASSERT_EQ(input_route_read(file, steps.data(), &count, &frames), nullptr);
    std::fclose(file);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(frames, 3u);

    std::vector<uint8_t> bad_sequence = v12_file(1, {1, 2});
    bad_sequence[24 + 8] = 5;
    std::vector<uint8_t> analog = v12_file(2, {1});
    analog[24 + 10] = 2;
    std::vector<uint8_t> trailing = v12_file(2, {1});
    trailing.push_back(1);
    const struct {
        int generation;
        const char* want;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {1, "short header", {'P', 'S', 'X'}},
        {1, "header identity", with_u32(v12_file(1, {1}), 12, 12)},
        {1, "frame count", with_u32(v12_file(1, {1}), 20, 1)},
        {1, "frame count", with_u32(v12_file(1, {1}), 16, 1000001)},
        {1, "short record", with_u32(v12_file(1, {1}), 16, 2)},
        {1, "record sequence/reserved", bad_sequence},
        {2, "header identity", v12_file(1, {1})},
        {2, "frame count/reserved", with_u32(v12_file(2, {1}), 20, 1)},
        {2, "record sequence/button/reserved", analog},
        {2, "trailing bytes/read error", trailing},
    };
    for (const auto& c : cases) {
        FILE* f = memory_file(c.bytes);
        const char* error = c.generation == 1 ? input_route_read(f, steps.data(), &count, &frames)
                                              : input_dualshock_route_read(f, ds.data(), &count, &frames);
        std::fclose(f);
        ASSERT_NE(error, nullptr) << c.want;
        EXPECT_STREQ(error, c.want);
        EXPECT_EQ(count, 0u);
    }
}

}  // namespace

}  // namespace input_route_formats_test
