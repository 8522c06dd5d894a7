// Overlay services record: its fixed slots, what upper areas may hand in, and the bad-entry
// report of a running unit.
#include <gtest/gtest.h>

#include "runtime/exec_state.h"
#include "runtime/exceptions/exception.h"
#include "runtime/memory/memory.h"
#include "runtime/overlay/overlay_services.h"

namespace overlay_services_test {

TEST(OverlayServices, FixedSlotsAndRepeatedFilling) {
    const OverlayLoaderCallbacks* first = overlay_loader_callbacks();
    const OverlayLoaderCallbacks copy = *first;
    const OverlayLoaderCallbacks* second = overlay_loader_callbacks();
    EXPECT_EQ(first, second);
    for (int i = 0; i < OVERLAY_CALLBACK_SLOTS; ++i) EXPECT_EQ(copy.slot[i], second->slot[i]) << "slot " << i;
    EXPECT_EQ(second->slot[7], nullptr);
    EXPECT_EQ(second->slot[0], reinterpret_cast<const void*>(overlay_dispatch_call_probed));
    EXPECT_EQ(second->slot[3], reinterpret_cast<const void*>(overlay_cpu_charge));
    EXPECT_EQ(second->slot[5], reinterpret_cast<const void*>(psx_syscall));
    EXPECT_EQ(second->slot[9], &g_psx_call_bail);
    EXPECT_EQ(second->slot[16], reinterpret_cast<const void*>(psx_native_bad_entry));
    EXPECT_EQ(second->slot[46], &g_debug_last_store_pc);
}

TEST(OverlayServices, UpperAreasFillOnlyTheirOwnSlots) {
    static int marker;
    EXPECT_FALSE(overlay_services_provide(7, &marker));
    EXPECT_FALSE(overlay_services_provide(3, &marker)) << "the runtime's own slot";
    EXPECT_FALSE(overlay_services_provide(59, &marker));
    EXPECT_FALSE(overlay_services_provide(-1, &marker));
    const void* before = overlay_loader_callbacks()->slot[58];
    ASSERT_TRUE(overlay_services_provide(58, &marker));
    EXPECT_EQ(overlay_loader_callbacks()->slot[58], &marker);
    EXPECT_NE(overlay_loader_callbacks()->slot[3], &marker);
    overlay_services_provide(58, before);
}

TEST(OverlayServices, BadEntryIsRaisedOnceAndCounted) {
    uint64_t count_before = 0;
    overlay_loader_bad_entry_stats(nullptr, nullptr, &count_before);
    overlay_services_take_bad_entry();
    psx_native_bad_entry(nullptr, 0x80012340u, 7);
    uint32_t address = 0;
    uint32_t code = 0;
    uint64_t count = 0;
    overlay_loader_bad_entry_stats(&address, &code, &count);
    EXPECT_EQ(address, 0x80012340u);
    EXPECT_EQ(code, 7u);
    EXPECT_EQ(count, count_before + 1);
    EXPECT_TRUE(overlay_services_take_bad_entry());
    EXPECT_FALSE(overlay_services_take_bad_entry());
}

}  // namespace overlay_services_test
