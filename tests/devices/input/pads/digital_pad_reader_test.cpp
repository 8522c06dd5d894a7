// The digital-pad reader: priming, presses shorter than a frame reported once each with a release
// frame between them, one mask per frame, and re-priming on a skipped frame, another pad or an
// implausible count.
#include <gtest/gtest.h>

#include <vector>

#include "devices/input/pads/digital_pad_reader.h"

namespace digital_pad_reader_test {

namespace {

constexpr uint32_t kCross = 14;
constexpr uint32_t kStart = 3;

// One read: the frame, presses the serial port counted since the previous step (per button), the
// held mask, and what the read gives.
struct Step {
    uint64_t frame;
    uint32_t cross_presses;
    uint32_t start_presses;
    uint32_t held;
    int result;
    uint16_t mask;  // looked at when the result is 1
};

struct Case {
    const char* name;
    uint16_t initial;
    std::vector<Step> steps;
};

TEST(DigitalPadReader, ReportsEveryPressOncePerFrame) {
    const uint16_t cross = 1u << kCross;
    const uint16_t start = 1u << kStart;
    const Case cases[] = {
        {"a held button", 0, {{1, 0, 0, 0, 0, 0}, {2, 1, 0, cross, 1, cross}, {3, 0, 0, cross, 1, cross},
                              {4, 0, 0, 0, 1, 0}}},
        {"two presses inside one frame: frames n and n+2", 0,
         {{1, 0, 0, 0, 0, 0}, {2, 2, 0, 0, 1, cross}, {3, 0, 0, 0, 1, 0}, {4, 0, 0, 0, 1, cross},
          {5, 0, 0, 0, 1, 0}}},
        {"a second press while held waits for a release frame", 0,
         {{1, 0, 0, 0, 0, 0}, {2, 1, 0, cross, 1, cross}, {3, 1, 0, cross, 1, 0}, {4, 0, 0, cross, 1, cross}}},
        {"two buttons at once", 0, {{1, 0, 0, 0, 0, 0}, {2, 1, 1, 0, 1, cross | start}, {3, 0, 0, 0, 1, 0}}},
        {"the same frame twice gives the same mask", 0,
         {{1, 0, 0, 0, 0, 0}, {2, 1, 0, 0, 1, cross}, {2, 0, 0, 0, 1, cross}, {3, 0, 0, 0, 1, 0}}},
        {"the initial result counts as last frame's", cross,
         {{1, 0, 0, cross, 0, 0}, {2, 0, 0, cross, 1, cross}, {3, 0, 0, 0, 1, 0}}},
        {"a skipped frame re-primes", 0, {{1, 0, 0, 0, 0, 0}, {3, 1, 0, 0, 0, 0}, {4, 0, 0, 0, 1, 0}}},
        {"a frame back re-primes", 0, {{5, 0, 0, 0, 0, 0}, {4, 0, 0, 0, 0, 0}, {5, 1, 0, 0, 1, cross}}},
        {"four presses are plausible", 0, {{1, 0, 0, 0, 0, 0}, {2, 4, 0, 0, 1, cross}}},
        {"five presses re-prime", 0, {{1, 0, 0, 0, 0, 0}, {2, 5, 0, 0, 0, 0}, {3, 0, 0, 0, 1, 0}}},
        {"pending presses over the limit re-prime", 0,
         {{1, 0, 0, 0, 0, 0}, {2, 4, 0, 0, 1, cross}, {3, 2, 0, 0, 0, 0}, {4, 1, 0, 0, 1, cross}}},
    };
    for (const Case& c : cases) {
        PSXResolvedDigitalPad pad{};
        pad.identity = 7;
        DEZEvuDigitalPadReader reader{};
        reader.struct_size = sizeof reader;
        int n = 0;
        for (const Step& s : c.steps) {
            pad.presses[kCross] += s.cross_presses;
            pad.presses[kStart] += s.start_presses;
            pad.pressed = s.held;
            uint16_t mask = 0xABCD;
            EXPECT_EQ(digital_pad_reader_read(&pad, &reader, s.frame, c.initial, &mask), s.result)
                << c.name << " step " << n;
            EXPECT_EQ(mask, s.result ? s.mask : 0xABCD) << c.name << " step " << n << ": written only on 1";
            ++n;
        }
    }
}

TEST(DigitalPadReader, AnotherPadIdentityRePrimes) {
    PSXResolvedDigitalPad pad{};
    pad.identity = 1;
    DEZEvuDigitalPadReader reader{};
    reader.struct_size = 152;
    uint16_t mask = 0;
    EXPECT_EQ(digital_pad_reader_read(&pad, &reader, 10, 0, &mask), 0);
    pad.identity = 2;
    pad.presses[kCross] = 100;  // the new pad's counters start elsewhere
    EXPECT_EQ(digital_pad_reader_read(&pad, &reader, 11, 0, &mask), 0);
    EXPECT_EQ(reader.identity, 2u);
    EXPECT_EQ(reader.last_presses[kCross], 100u);
    pad.presses[kCross] = 101;
    ASSERT_EQ(digital_pad_reader_read(&pad, &reader, 12, 0, &mask), 1);
    EXPECT_EQ(mask, 1u << kCross);
}

TEST(DigitalPadReader, RefusesRecordsOfAnotherSizeWithoutTouchingThem) {
    PSXResolvedDigitalPad pad{};
    pad.identity = 1;
    for (const uint32_t size : {0u, 151u, 153u}) {
        DEZEvuDigitalPadReader reader{};
        reader.struct_size = size;
        reader.last_result = 0x55;
        uint16_t mask = 0x1234;
        EXPECT_EQ(digital_pad_reader_read(&pad, &reader, 1, 0, &mask), 0) << size;
        EXPECT_EQ(reader.primed, 0u) << size;
        EXPECT_EQ(reader.last_result, 0x55u) << size;
        EXPECT_EQ(mask, 0x1234) << size;
    }
    DEZEvuDigitalPadReader reader{};
    reader.struct_size = 152;
    uint16_t mask = 0;
    EXPECT_EQ(digital_pad_reader_read(nullptr, &reader, 1, 0, &mask), 0);
    EXPECT_EQ(digital_pad_reader_read(&pad, nullptr, 1, 0, &mask), 0);
    EXPECT_EQ(digital_pad_reader_read(&pad, &reader, 1, 0, nullptr), 0);
    EXPECT_EQ(reader.primed, 0u);
}

}  // namespace

}  // namespace digital_pad_reader_test
