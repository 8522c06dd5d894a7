// The product's overlay services record: once the front end has handed in the upper areas'
// services, every slot but 7 is filled, as units index it blindly.
#include <gtest/gtest.h>

#include "frontend/overlay/overlay_services_start.h"
#include "gpu/gte/gte.h"
#include "gpu/pgxp/pgxp_cpu.h"
#include "runtime/overlay/overlay_services.h"

namespace overlay_services_start_test {

TEST(OverlayServicesStart, EverySlotButSevenIsFilled) {
    overlay_services_start();
    const OverlayLoaderCallbacks* table = overlay_loader_callbacks();
    for (int i = 0; i < OVERLAY_CALLBACK_SLOTS; ++i) {
        if (i == 7) EXPECT_EQ(table->slot[i], nullptr);
        else EXPECT_NE(table->slot[i], nullptr) << "slot " << i;
    }
    EXPECT_EQ(table->slot[4], reinterpret_cast<const void*>(gte_execute));
    EXPECT_EQ(table->slot[43], &pgxp_hooks_table);
    const InterpPgxpHooks* hooks = static_cast<const InterpPgxpHooks*>(table->slot[43]);
    EXPECT_EQ(reinterpret_cast<const void*>(hooks->load), reinterpret_cast<const void*>(psx_pgxp_load));
}

}  // namespace overlay_services_start_test
