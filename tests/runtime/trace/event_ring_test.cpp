// Machine event ring: record fields, the execution mode and wrap-around.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/coherence/overlay_loader.h"
#include "runtime/exceptions/interrupts.h"
#include "runtime/interpreter/dispatcher.h"
#include "runtime/trace/event_ring.h"

namespace event_ring_test {

namespace {

TEST(EventRing, RecordsStateAndCutsDetailToEightBits) {
    i_stat = 0x5;
    i_mask = 0x4;
    event_ring_record_aux(3, 300, 0xDEAD);
    g_dirty_interp_active = 1;
    event_ring_record(1, 2);
    g_dirty_interp_active = 0;
    uint64_t total = 0;
    const EventRingEntry* ring = event_ring_entries(&total);
    ASSERT_EQ(total, 2u);
    EXPECT_EQ(ring[0].detail, 44);
    EXPECT_EQ(ring[0].aux, 0xDEADu);
    EXPECT_EQ(ring[0].istat, 5u);
    EXPECT_EQ(ring[0].imask, 4u);
    EXPECT_EQ(ring[0].mode, 1);
    EXPECT_EQ(ring[1].mode, 3);
    EXPECT_EQ(ring[1].aux, 0u);
    EXPECT_EQ(ring[1].seq, 1u);
}

// The mode is the overlay unit's while one runs, else the interpreter's while it is active, else
// translated code's; the unit's entry is the record's ovl.
TEST(EventRing, RecordsTheOverlayUnitInProgressAndTheMode) {
    struct Case {
        uint32_t unit;  // entry of the unit in progress, 0 for none
        uint8_t interp;
        uint8_t mode;
        const char* name;
    };
    const Case cases[] = {
        {0, 0, 1, "STATIC"},
        {0, 1, 3, "INTERP"},
        {0x80100000, 0, 2, "NATIVE_OVERLAY"},
        {0x80100040, 1, 2, "NATIVE_OVERLAY"},
    };
    for (const Case& c : cases) {
        event_ring_clear();
        overlay_loader_set_native_nesting(c.unit != 0 ? 1 : 0, c.unit);
        g_dirty_interp_active = c.interp;
        event_ring_record(7, 1);
        g_dirty_interp_active = 0;
        overlay_loader_set_native_nesting(0, 0);
        uint64_t total = 0;
        const EventRingEntry& e = event_ring_entries(&total)[0];
        EXPECT_EQ(e.ovl, c.unit) << c.name;
        EXPECT_EQ(e.mode, c.mode) << c.name;
        std::vector<char> text(4096);
        event_ring_dump_json(text.data(), int(text.size()), 1);
        EXPECT_NE(std::string(text.data()).find(std::string("\"mode\":\"") + c.name + "\""), std::string::npos)
            << text.data();
    }
    event_ring_clear();
}

TEST(EventRing, OldestRecordIsOverwrittenAfterTheRingFills) {
    for (uint32_t i = 0; i < EVENT_RING_SIZE + 1; ++i) event_ring_record(9, i);
    uint64_t total = 0;
    const EventRingEntry* ring = event_ring_entries(&total);
    EXPECT_EQ(total, uint64_t(EVENT_RING_SIZE) + 1);
    EXPECT_EQ(ring[0].seq, uint64_t(EVENT_RING_SIZE));
    EXPECT_EQ(ring[1].seq, 1u);
}

size_t occurrences(const std::string& text, const std::string& piece) {
    size_t n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

// The stream dump holds the ring's records oldest first; the JSON tail holds the newest of them.
TEST(EventRing, DumpsHoldTheNewestRecordsOldestFirst) {
    EXPECT_EQ(event_ring_dump_stream(nullptr), -1);
    event_ring_clear();
    for (uint32_t i = 0; i < EVENT_RING_SIZE + 1; ++i) event_ring_record(uint16_t(i % 12), i);
    EXPECT_EQ(event_ring_dump_file(nullptr), EVENT_RING_SIZE);
    std::ifstream in("event_ring.json");
    std::stringstream file;
    file << in.rdbuf();
    const std::string text = file.str();
    EXPECT_EQ(text.rfind("[{\"seq\":1,\"cycle\":", 0), 0u);
    EXPECT_EQ(occurrences(text, "{\"seq\":"), size_t(EVENT_RING_SIZE));
    EXPECT_EQ(text.substr(text.size() - 3), "}]\n");
    // Kinds 0 and 11 have no name of their own.
    EXPECT_EQ(occurrences(text, "\"kind\":\"NONE\""), size_t(2 * (EVENT_RING_SIZE / 12)));
    std::filesystem::remove("event_ring.json");

    struct Case {
        int n;
        size_t records;
        const char* first;
    };
    const Case cases[] = {
        {0, 256, "{\"total\":65537,\"events\":[{\"seq\":65281,"},
        {-3, 256, "{\"total\":65537,\"events\":[{\"seq\":65281,"},
        {2, 2, "{\"total\":65537,\"events\":[{\"seq\":65535,"},
        {100000, EVENT_RING_SIZE, "{\"total\":65537,\"events\":[{\"seq\":1,"},
    };
    std::vector<char> buffer(size_t(EVENT_RING_SIZE) * 300);
    for (const Case& c : cases) {
        const int length = event_ring_dump_json(buffer.data(), int(buffer.size()), c.n);
        const std::string tail(buffer.data());
        EXPECT_EQ(size_t(length), tail.size()) << c.n;
        EXPECT_EQ(tail.rfind(c.first, 0), 0u) << c.n;
        EXPECT_EQ(occurrences(tail, "{\"seq\":"), c.records) << c.n;
        EXPECT_EQ(tail.substr(tail.size() - 2), "]}") << c.n;
    }
    event_ring_clear();
    EXPECT_EQ(event_ring_dump_json(buffer.data(), int(buffer.size()), 5), int(std::strlen("{\"total\":0,\"events\":[]}")));
}

}  // namespace

}  // namespace event_ring_test
