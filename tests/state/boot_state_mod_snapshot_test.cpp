// The mod snapshot section of the container: captured with the save, stamped into the layout word,
// required while providers are active, read after the machine and announced to observers.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/game_run/mod_state_start.h"
#include "mods/runtime/mod_snapshot.h"
#include "mods/runtime/runtime_mods.h"
#include "runtime/exceptions/exception_hooks.h"
#include "state/savestates/boot_state.h"
#include "state/savestates/mod_snapshot_hooks.h"
#include "state_fixture.h"

namespace boot_state_mod_snapshot_test {

namespace {

using namespace statetest;

// A mod runtime stand-in with one provider whose payload is "MSNPfake" and cookie 0x1234.
struct FakeMods {
    int ready = 1;
    uint32_t cookie = 0x1234;
    bool capture_fails = false;
    bool blob = true;
    std::vector<std::string> reads;
    int notices = 0;
} g_mods;

const std::string kBlob = "MSNPfake";

int ready() { return g_mods.ready; }
uint32_t cookie() { return g_mods.cookie; }
int cookie_matches(uint32_t stored) { return stored == g_mods.cookie ? 1 : 0; }
int capture_blob(uint8_t** blob, size_t* size) {
    if (g_mods.capture_fails) return 0;
    if (!g_mods.blob) return 1;
    *blob = static_cast<uint8_t*>(std::malloc(kBlob.size()));
    std::memcpy(*blob, kBlob.data(), kBlob.size());
    *size = kBlob.size();
    return 1;
}
int validate(const uint8_t* blob, size_t size) { return std::string(reinterpret_cast<const char*>(blob), size) == kBlob; }
int read(const uint8_t* blob, size_t size) {
    g_mods.reads.emplace_back(reinterpret_cast<const char*>(blob), size);
    return 1;
}
void notify(const uint8_t*, size_t) { ++g_mods.notices; }

const StateModSnapshotHooks kHooks = {ready, cookie, cookie_matches, capture_blob, validate, read, notify};

class ModSnapshotSection : public Machine {
protected:
    void SetUp() override {
        Machine::SetUp();
        g_mods = FakeMods{};
        state_set_mod_snapshot_hooks(&kHooks);
    }
    void TearDown() override {
        state_set_mod_snapshot_hooks(nullptr);
    }
    static const Record* section(const std::vector<Record>& records, uint32_t id) {
        for (const Record& r : records) {
            if (r.id == id) return &r;
        }
        return nullptr;
    }
};

TEST_F(ModSnapshotSection, SavedWithVersion18AndTheCookieInTheLayoutWord) {
    const std::vector<uint8_t> state = save_raw(cpu);
    EXPECT_EQ(pst_load_u32(&state[4]), BOOT_STATE_VERSION_MOD);
    EXPECT_EQ(pst_load_u32(&state[32]), boot_state_layout_cookie() ^ 0x1234u);
    const std::vector<Record> records = split(state);
    const Record* mod = section(records, BS_SEC_MOD_SNAPSHOT);
    ASSERT_NE(mod, nullptr);
    EXPECT_EQ(std::string(mod->payload.begin(), mod->payload.end()), kBlob);
    EXPECT_EQ(records.back().id, uint32_t(BS_SEC_MOD_SNAPSHOT)) << "written last";

    EXPECT_EQ(boot_state_load_buffer(state.data(), state.size(), kIntegrity, kEntry, &cpu), 1);
    EXPECT_EQ(g_mods.reads, std::vector<std::string>{kBlob});
    EXPECT_EQ(g_mods.notices, 1);
    EXPECT_EQ(boot_state_load_buffer_quiet(state.data(), state.size(), kIntegrity, kEntry, &cpu), 1);
    EXPECT_EQ(g_mods.reads.size(), 2u);
    EXPECT_EQ(g_mods.notices, 1) << "rollback loads tell no observer";
}

TEST_F(ModSnapshotSection, NoBlobMeansNoSectionAndVersion17) {
    g_mods.blob = false;
    g_mods.cookie = 0;
    const std::vector<uint8_t> state = save_raw(cpu);
    EXPECT_EQ(pst_load_u32(&state[4]), BOOT_STATE_VERSION);
    EXPECT_EQ(pst_load_u32(&state[32]), boot_state_layout_cookie());
    EXPECT_EQ(section(split(state), BS_SEC_MOD_SNAPSHOT), nullptr);
    EXPECT_EQ(boot_state_load_buffer(state.data(), state.size(), kIntegrity, kEntry, &cpu), 1);
    EXPECT_TRUE(g_mods.reads.empty());
}

TEST_F(ModSnapshotSection, ProvidersThatCannotCaptureStopTheSaveAndTheLoad) {
    const std::vector<uint8_t> state = save_raw(cpu);
    g_mods.ready = 0;
    uint8_t* bytes = nullptr;
    size_t size = 0;
    EXPECT_EQ(boot_state_save_buffer_raw(&cpu, kIntegrity, kEntry, &bytes, &size), 0);
    EXPECT_EQ(bytes, nullptr);
    EXPECT_EQ(boot_state_load_buffer(state.data(), state.size(), kIntegrity, kEntry, &cpu), 0);
    EXPECT_TRUE(g_mods.reads.empty());
    g_mods.ready = 1;
    g_mods.capture_fails = true;
    EXPECT_EQ(boot_state_save_buffer_raw(&cpu, kIntegrity, kEntry, &bytes, &size), 0);
}

TEST_F(ModSnapshotSection, StatesOfOtherProvidersAreRefusedBeforeAnythingIsApplied) {
    scramble(cpu, 3);
    const std::vector<uint8_t> with_mods = save_raw(cpu);
    g_mods.blob = false;
    g_mods.cookie = 0;
    const std::vector<uint8_t> without_mods = save_raw(cpu);
    g_mods = FakeMods{};
    scramble(cpu, 4);
    const MachineImage running = capture(cpu);

    char reason[256];
    g_mods.cookie = 0x9999;  // another set of providers now
    EXPECT_EQ(boot_state_check_buffer(with_mods.data(), with_mods.size(), kIntegrity, kEntry, reason, sizeof reason),
              0);
    EXPECT_STREQ(reason, "enhancement_memory_layout_or_execution_profile_or_host_provider");
    g_mods.cookie = 0x1234;

    // A layout word that matches but no section while providers are active.
    std::vector<uint8_t> stamped = without_mods;
    pst_store_u32(&stamped[32], boot_state_layout_cookie() ^ 0x1234u);
    std::vector<uint8_t> bad_blob = with_mods;
    std::vector<Record> records = split(with_mods);
    for (Record& r : records) {
        if (r.id == BS_SEC_MOD_SNAPSHOT) r.payload.back() ^= 1;
    }
    bad_blob = join(with_mods, records);
    for (const auto& [name, state] : {std::pair{"no mod section", stamped}, std::pair{"invalid blob", bad_blob}}) {
        EXPECT_EQ(boot_state_load_buffer(state.data(), state.size(), kIntegrity, kEntry, &cpu), 0) << name;
        EXPECT_TRUE(capture(cpu) == running) << name;
    }
    EXPECT_TRUE(g_mods.reads.empty());
    EXPECT_EQ(g_mods.notices, 0);
}

// The product's wiring: a provider of an active package travels with the state.
uint32_t g_counter = 0;
TEST_F(ModSnapshotSection, TheModRuntimesProvidersTravelWithTheState) {
    using namespace PSXZorvV4;
    const PsxExceptionHooks exception_hooks = *psx_exception_hooks();
    psx_mod_snapshot_reset_for_test();
    mod_state_register_runtime();
    ModPackage package;
    package.id = "counter.pkg";
    RuntimeMods& mods = runtime_mods();
    mods.initialized = true;
    mods.plan = ModResolution{};
    mods.plan.ok = true;
    mods.plan.packages.push_back(&package);
    const DEZEvuSnapshotProvider provider = {
        5,
        [] { return 4u; },
        [](uint8_t* out, uint32_t) {
            pst_store_u32(out, g_counter);
            return 1;
        },
        [](const uint8_t*, uint32_t size) { return size == 4 ? 1 : 0; },
        [](const uint8_t* payload, uint32_t) {
            g_counter = pst_load_u32(payload);
            return 1;
        },
        nullptr,
    };
    ASSERT_EQ(psx_mod_register_snapshot_provider("counter.pkg", &provider), 1);
    g_counter = 41;
    const std::vector<uint8_t> state = save_raw(cpu);
    g_counter = 99;
    EXPECT_EQ(boot_state_load_buffer(state.data(), state.size(), kIntegrity, kEntry, &cpu), 1);
    EXPECT_EQ(g_counter, 41u);
    EXPECT_NE(psx_exception_hooks()->mod_function_entry_active, nullptr);

    mods.plan.packages.clear();  // the package left the plan: its state no longer fits
    EXPECT_EQ(boot_state_load_buffer(state.data(), state.size(), kIntegrity, kEntry, &cpu), 0);
    mods.plan = ModResolution{};
    mods.initialized = false;
    psx_mod_snapshot_reset_for_test();
    psx_exception_set_hooks(&exception_hooks);
}

}  // namespace

}  // namespace boot_state_mod_snapshot_test
