// Savestate container: round trips through every writer, header reasons, framing rules, and
// refusals that leave the running machine untouched.
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <algorithm>

#include "runtime/atomic_write.h"
#include "runtime/bios/bios_registry.h"
#include "runtime/bios/kernel_bless.h"
#include "runtime/clock/clock.h"
#include "runtime/exceptions/exception_internal.h"
#include "runtime/interpreter/diag/pc_table_preload.h"
#include "runtime/interpreter/dispatcher.h"
#include "runtime/memory/dirty_ram.h"
#include "runtime/memory/icache.h"
#include "runtime/memory/mod_memory.h"
#include "runtime/trace/fntrace.h"
#include "state/savestates/boot_state.h"
#include "state_fixture.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace boot_state_test {

namespace {

using namespace statetest;

int accept_all(uint32_t) { return 1; }
int refuse_all(uint32_t) { return 0; }

std::vector<uint8_t> save_compressed(const CPUState& cpu) {
    uint8_t* bytes = nullptr;
    size_t size = 0;
    EXPECT_EQ(boot_state_save_buffer(&cpu, kIntegrity, kEntry, &bytes, &size), 1);
    std::vector<uint8_t> out(bytes, bytes + size);
    std::free(bytes);
    return out;
}

int load(const std::vector<uint8_t>& state, CPUState* cpu) {
    return boot_state_load_buffer(state.data(), state.size(), kIntegrity, kEntry, cpu);
}

using BootState = Machine;

TEST_F(BootState, EveryWriterRoundTripsTheMachine) {
    for (int writer = 0; writer < 3; ++writer) {
        SCOPED_TRACE(writer);
        scramble(cpu, 1 + writer);
        const MachineImage before = capture(cpu);
        std::vector<uint8_t> state;
        testsupport::ScratchDir dir("bootstate");
        if (writer == 0) state = save_raw(cpu);
        if (writer == 1) state = save_compressed(cpu);
        if (writer == 2) {
            ASSERT_EQ(boot_state_save(&cpu, kIntegrity, kEntry, dir.file("a.pst").c_str()), 1);
            state = testsupport::read_bytes(dir.file("a.pst"));
            for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
                EXPECT_EQ(e.path().filename(), "a.pst") << "no temporary stays";
            }
        }
        scramble(cpu, 100 + writer);
        ASSERT_NE(capture(cpu), before);
        ASSERT_EQ(load(state, &cpu), 1);
        EXPECT_TRUE(capture(cpu) == before);
    }
}

// A state of the game proper loaded while this run is still in its boot: the boot's activity is
// summed up as the game's start does it, once; a run whose game already started keeps its table.
TEST_F(BootState, AGameStateLoadedDuringTheBootClosesThePreloadRecord) {
    fntrace_restore_game_started(1);
    const std::vector<uint8_t> state = save_compressed(cpu);
    fntrace_restore_game_started(0);
    dirty_ram_pc_table_preload_reset();
    g_dirty_ram_pc_table[3] = PsxInterpAddressEntry{0x00000A00u, 5, 50, 2, 0, 0, 0};
    ASSERT_EQ(load(state, &cpu), 1);
    PsxInterpPreloadRecord record{};
    dirty_ram_pc_table_preload(&record);
    EXPECT_EQ(record.closed, 1);
    EXPECT_EQ(record.hits[0], 5u) << "the boot's dispatches below 64 KiB";
    EXPECT_EQ(g_dirty_ram_pc_table[3].hits, 0u);
    EXPECT_EQ(fntrace_is_game_started(), 1);

    g_dirty_ram_pc_table[3].hits = 4;
    ASSERT_EQ(load(state, &cpu), 1);
    EXPECT_EQ(g_dirty_ram_pc_table[3].hits, 4u) << "the game had started: nothing is summed again";
    g_dirty_ram_pc_table[3] = PsxInterpAddressEntry{};
    dirty_ram_pc_table_preload_reset();
    fntrace_restore_game_started(0);
}

TEST_F(BootState, CarriesTheDirtyPageBitmapAndTheModMemoryWindow) {
    for (const Record& r : split(save_compressed(cpu))) EXPECT_NE(r.id, uint32_t(BS_SEC_MOD_MEMORY)) << "empty windows";
    dirty_ram_mark_executable_range(0x00120000u, 0x3000u);
    ASSERT_NE(psx_mod_memory_alloc(8, 4), 0u);
    const std::vector<uint8_t> state = save_compressed(cpu);
    std::vector<uint32_t> ids;
    for (const Record& r : split(state)) ids.push_back(r.id);
    EXPECT_NE(std::find(ids.begin(), ids.end(), uint32_t(BS_SEC_DIRTY_BITMAP)), ids.end());
    EXPECT_NE(std::find(ids.begin(), ids.end(), uint32_t(BS_SEC_MOD_MEMORY)), ids.end());
    for (const Record& r : split(save_raw(cpu))) {
        if (r.id == BS_SEC_MOD_MEMORY) { EXPECT_EQ(r.payload.size(), 16u + 8u) << "header and the 8 bytes in use"; }
    }
    dirty_ram_reset_for_boot();
    ASSERT_FALSE(dirty_ram_page_marked(0x00121000u));
    ASSERT_EQ(load(state, &cpu), 1);
    EXPECT_TRUE(dirty_ram_page_marked(0x00121000u));
    EXPECT_FALSE(dirty_ram_page_marked(0x00130000u));
}

// The header's layout word carries the mod memory in use: a state made with 4 KiB of mod RAM does
// not load where only 2 KiB were allocated, and the refused load changes nothing.
TEST_F(BootState, ModMemoryOfAnotherLayoutRefusesTheState) {
    ASSERT_NE(psx_mod_memory_alloc(0x1000, 1), 0u);
    psx_write_word(0x9F000000u, 0x12345678u);
    const std::vector<uint8_t> state = save_compressed(cpu);
    const uint32_t mod_cookie = psx_mod_memory_layout_cookie();
    ASSERT_NE(mod_cookie, 0u);

    ASSERT_EQ(psx_mod_memory_reset_session(), 1);
    const uint32_t empty_cookie = boot_state_layout_cookie();
    EXPECT_EQ(pst_load_u32(&state[32]), empty_cookie ^ mod_cookie) << "the windows' cookie is folded in";
    ASSERT_NE(psx_mod_memory_alloc(0x800, 1), 0u);
    EXPECT_NE(boot_state_layout_cookie(), empty_cookie);
    psx_write_word(0x9F000000u, 0xAAAAAAAAu);
    const MachineImage before = capture(cpu);
    char reason[256];
    EXPECT_EQ(boot_state_check_buffer(state.data(), state.size(), kIntegrity, kEntry, reason, sizeof reason), 0);
    EXPECT_STREQ(reason, "enhancement_memory_layout_or_execution_profile_or_host_provider");
    EXPECT_EQ(load(state, &cpu), 0);
    EXPECT_TRUE(capture(cpu) == before);
    EXPECT_EQ(psx_read_word(0x9F000000u), 0xAAAAAAAAu);

    ASSERT_NE(psx_mod_memory_alloc(0x800, 1), 0u);
    ASSERT_EQ(load(state, &cpu), 1) << "allocated alike again";
    EXPECT_EQ(psx_read_word(0x9F000000u), 0x12345678u);
}

// A kernel body judged clean before a load is compared again with the RAM the load brought.
TEST_F(BootState, LoadedRamSendsKernelBodiesBackToBeChecked) {
    static const PsxBiosKernelBody kBody[] = {{0x1000, 0x1000, 0x1800}};
    static PsxBiosImage image = {};
    image.kbless_ram_lo = 0x1000;
    image.kbless_ram_hi = 0x2000;
    image.kbless_rom_off = 0x10000;
    static const PsxBiosBackend backend = {&image, nullptr, nullptr, kBody, 1, nullptr, 0, nullptr};
    ASSERT_EQ(psx_bios_activate(&backend), 1);
    psx_kernel_bless_reset_for_boot();
    uint8_t* ram = memory_get_ram_ptr();
    const uint8_t* rom = memory_get_bios_rom_ptr() + 0x10000;
    std::memcpy(ram + 0x1000, rom, 0x800);
    ram[0x1400] = uint8_t(rom[0x400] ^ 0xFF);  // a patched body, written behind the stores' back
    const std::vector<uint8_t> patched = save_compressed(cpu);

    ram[0x1400] = rom[0x400];
    psx_kernel_bless_resync_after_restore();
    ASSERT_EQ(psx_kernel_bless_dispatchable(0x1000), 1) << "the body matches the ROM";
    ASSERT_EQ(load(patched, &cpu), 1);
    EXPECT_EQ(psx_kernel_bless_dispatchable(0x1000), 0) << "the loaded body differs from the ROM";

    ram[0x1400] = rom[0x400];
    const std::vector<uint8_t> restored = save_compressed(cpu);
    ASSERT_EQ(load(restored, &cpu), 1);
    EXPECT_EQ(psx_kernel_bless_dispatchable(0x1000), 1) << "a differing verdict is dropped as well";
}

// A load advances every overlay page generation: a unit loaded before it never matches afterwards.
TEST_F(BootState, LoadAdvancesOverlayPageGenerations) {
    const std::vector<uint8_t> state = save_compressed(cpu);
    const uint32_t before = overlay_watch_pagegen_sum(0x20000, 0x3000);
    ASSERT_EQ(load(state, &cpu), 1);
    EXPECT_EQ(overlay_watch_pagegen_sum(0x20000, 0x3000), before + 3);
}

TEST_F(BootState, CompressesOnlyLongSectionsAndOnlyInCompressingWriters) {
    for (const Record& r : split(save_compressed(cpu))) {
        const bool long_section = r.id == BS_SEC_RAM || r.id == BS_SEC_VRAM || r.id == BS_SEC_CPU;
        const bool short_section = r.id == BS_SEC_INTERRUPTS || r.id == BS_SEC_CYCLES || r.id == BS_SEC_GAME_STARTED;
        if (long_section) {
            EXPECT_EQ(r.encoding, 1u) << r.id;
        }
        if (short_section) {
            EXPECT_EQ(r.encoding, 0u) << r.id;
        }
    }
    for (const Record& r : split(save_raw(cpu))) EXPECT_EQ(r.encoding, 0u) << r.id;
}

TEST_F(BootState, HeaderMismatchesAreJoinedInCheckOrder) {
    const std::vector<uint8_t> state = save_raw(cpu);
    char reason[256];
    EXPECT_EQ(boot_state_check_buffer(state.data(), state.size(), kIntegrity + 1, kEntry + 4, reason, sizeof reason), 0);
    EXPECT_STREQ(reason, "bios=1234ABCD(want 1234ABCE),entry=80010000(want 80010004)");

    std::vector<uint8_t> v19 = state;
    pst_store_u32(&v19[4], 19);
    EXPECT_EQ(boot_state_check_buffer(v19.data(), v19.size(), kIntegrity, kEntry, reason, sizeof reason), 0);
    EXPECT_STREQ(reason, "version=19(want 17..18)");

    EXPECT_EQ(boot_state_check_buffer(state.data(), 35, kIntegrity, kEntry, reason, sizeof reason), 0);
    EXPECT_STREQ(reason, "missing_or_truncated");
    EXPECT_EQ(boot_state_check_buffer(state.data(), state.size(), kIntegrity, kEntry, nullptr, 0), 1);
}

TEST_F(BootState, StateOfTheOtherRamSizeNamesBothSizes) {
    const std::vector<uint8_t> small = save_raw(cpu);
    boot_machine(true);
    char reason[256];
    EXPECT_EQ(boot_state_check_buffer(small.data(), small.size(), kIntegrity, kEntry, reason, sizeof reason), 0);
    EXPECT_STREQ(reason, "main_ram=2MiB(want 8MiB)");
    boot_machine(false);
}

// Each alteration must be refused, and the machine must stay exactly as it was.
TEST_F(BootState, RefusedStatesLeaveTheMachineUntouched) {
    scramble(cpu, 7);
    const std::vector<uint8_t> good = save_raw(cpu);
    const std::vector<Record> records = split(good);
    scramble(cpu, 8);
    const MachineImage running = capture(cpu);

    auto with = [&](auto change) {
        std::vector<Record> r = records;
        change(r);
        return join(good, r);
    };
    auto find = [](std::vector<Record>& r, uint32_t id) -> Record& {
        for (Record& x : r) {
            if (x.id == id) return x;
        }
        return r.front();
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> state;
    } cases[] = {
        {"bytes after the last section", [&] { auto s = good; s.push_back(0); return s; }()},
        {"count ends before the last record", [&] { auto s = good; pst_store_u32(&s[28], uint32_t(records.size() - 1)); return s; }()},
        {"truncated", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"version 18 without a mod snapshot", [&] { auto s = good; pst_store_u32(&s[4], 18); return s; }()},
        {"record with id 20", with([](std::vector<Record>& r) { r.push_back({20, 0, {1, 2, 3, 4}}); })},
        {"record with id 25", with([](std::vector<Record>& r) { r.push_back({25, 0, {1, 2, 3, 4}}); })},
        {"duplicate section", with([&](std::vector<Record>& r) { r.push_back(find(r, BS_SEC_CYCLES)); })},
        {"missing section", with([](std::vector<Record>& r) { r.erase(r.begin() + 3); })},
        {"wrong RAM size", with([&](std::vector<Record>& r) { find(r, BS_SEC_RAM).payload.resize(4096); })},
        {"game-started flag 2", with([&](std::vector<Record>& r) { find(r, BS_SEC_GAME_STARTED).payload[0] = 2; })},
        {"delayed load into r0", with([&](std::vector<Record>& r) {
             Record& c = find(r, BS_SEC_CPU);
             pst_store_u32(&c.payload[580], 0);
             pst_store_u32(&c.payload[588], 1);
         })},
        {"load register 33", with([&](std::vector<Record>& r) { find(r, BS_SEC_CPU).payload[575] = 33; })},
        {"unknown encoding", with([&](std::vector<Record>& r) { find(r, BS_SEC_TIMERS).encoding = 2; })},
        {"zlib announcing the wrong length", with([&](std::vector<Record>& r) {
             Record& c = find(r, BS_SEC_SCRATCHPAD);
             std::vector<uint8_t> packed(compressBound(1024) + 4);
             uLongf n = packed.size() - 4;
             compress2(packed.data() + 4, &n, c.payload.data(), 1024, 1);
             pst_store_u32(packed.data(), 1023);
             packed.resize(n + 4);
             c = {c.id, 1, packed};
         })},
        {"zlib past 64 MiB", with([&](std::vector<Record>& r) {
             Record& c = find(r, BS_SEC_SCRATCHPAD);
             c = {c.id, 1, {0, 0, 0, 5, 0x78, 0x01}};
         })},
        {"reference raster section", with([](std::vector<Record>& r) { r.push_back({27, 0, std::vector<uint8_t>(240)}); })},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(load(c.state, &cpu), 0) << c.name;
        EXPECT_TRUE(capture(cpu) == running) << c.name;
    }
    EXPECT_EQ(boot_state_load_buffer_checked(good.data(), good.size(), kIntegrity, kEntry, &cpu, refuse_all), 0);
    EXPECT_TRUE(capture(cpu) == running) << "a refused resume PC applies nothing";
    EXPECT_EQ(boot_state_load_buffer_checked(good.data(), good.size(), kIntegrity, kEntry, &cpu, accept_all), 1);
}

// Small sections holding values no clock or drive can reach: each would wedge the machine after
// the load (no interrupt, no vertical blank, no CD read), so the whole state is refused.
TEST_F(BootState, RefusesSectionsThatWouldWedgeTheMachine) {
    psx_cycle_count = 5'000'000;
    const std::vector<uint8_t> good = save_raw(cpu);
    const std::vector<Record> records = split(good);
    scramble(cpu, 9);
    psx_cycle_count = 7'000'000;
    irq_set_cooldown(7'000'100);
    auto with = [&](uint32_t id, auto change) {
        std::vector<Record> r = records;
        for (Record& x : r) {
            if (x.id == id) change(x.payload);
        }
        return join(good, r);
    };
    constexpr size_t kCooldownAt = 32;  // in the interrupt timing section
    constexpr size_t kIrqFlagsAt = 4;   // in the drive's section
    struct Case {
        const char* name;
        std::vector<uint8_t> state;
        bool accepted;
    } cases[] = {
        {"cooldown 2^40 cycles ahead", with(BS_SEC_INTERRUPT_TIMING, [](std::vector<uint8_t>& p) {
             pst_store_u64(&p[kCooldownAt], 5'000'000 + (uint64_t(1) << 40));
         }), false},
        {"cooldown at the end of the clock", with(BS_SEC_INTERRUPT_TIMING, [](std::vector<uint8_t>& p) {
             pst_store_u64(&p[kCooldownAt], ~uint64_t(0));
         }), false},
        {"cooldown 8,192 cycles ahead", with(BS_SEC_INTERRUPT_TIMING, [](std::vector<uint8_t>& p) {
             pst_store_u64(&p[kCooldownAt], 5'000'000 + 8192);
         }), true},
        {"cooldown already over", with(BS_SEC_INTERRUPT_TIMING, [](std::vector<uint8_t>& p) {
             pst_store_u64(&p[kCooldownAt], 1000);
         }), true},
        {"cycle count near 2^64", with(BS_SEC_CYCLES, [](std::vector<uint8_t>& p) {
             pst_store_u64(p.data(), ~uint64_t(0) - 100'000);
         }), false},
        {"cycle count 2^63", with(BS_SEC_CYCLES, [](std::vector<uint8_t>& p) {
             pst_store_u64(p.data(), uint64_t(1) << 63);
         }), false},
        {"drive irq flags 0xA3", with(BS_SEC_CDROM, [](std::vector<uint8_t>& p) { p[kIrqFlagsAt] = 0xA3; }), false},
        {"drive irq flags 0x07", with(BS_SEC_CDROM, [](std::vector<uint8_t>& p) { p[kIrqFlagsAt] = 0x07; }), false},
        {"drive irq flags 0x06", with(BS_SEC_CDROM, [](std::vector<uint8_t>& p) { p[kIrqFlagsAt] = 0x06; }), false},
        {"drive irq flags INT5", with(BS_SEC_CDROM, [](std::vector<uint8_t>& p) { p[kIrqFlagsAt] = 0x05; }), true},
    };
    for (const Case& c : cases) {
        const MachineImage running = capture(cpu);
        const uint64_t cycles = psx_get_cycle_count(), cooldown = irq_cooldown();
        if (c.accepted) {
            EXPECT_EQ(load(c.state, &cpu), 1) << c.name;
            continue;
        }
        EXPECT_EQ(load(c.state, &cpu), 0) << c.name;
        EXPECT_TRUE(capture(cpu) == running) << c.name;
        EXPECT_EQ(psx_get_cycle_count(), cycles) << c.name;
        EXPECT_EQ(irq_cooldown(), cooldown) << c.name;
    }
}

TEST_F(BootState, SkipsUnknownIdsAndTakesTheShortInterruptForm) {
    std::vector<Record> records = split(save_raw(cpu));
    records.insert(records.begin() + 2, Record{0, 0, {9, 9}});
    records.push_back({32, 0, {1}});
    records.push_back({77, 0, {}});
    for (Record& r : records) {
        if (r.id == BS_SEC_INTERRUPTS) r.payload.resize(8);
        if (r.id == BS_SEC_ICACHE) r.payload.resize(PSX_ICACHE_SNAPSHOT_TAGS_BYTES);
    }
    const std::vector<uint8_t> state = join(save_raw(cpu), records);
    ASSERT_EQ(load(state, &cpu), 1);
    EXPECT_EQ(interrupts_get_cycles_since_vblank(), 0u);
}

TEST_F(BootState, PeeksTheStoredPcOfEveryEncoding) {
    cpu.pc = 0x80012344u;
    uint32_t pc = 0;
    const std::vector<uint8_t> raw = save_raw(cpu);
    ASSERT_EQ(boot_state_peek_cpu_pc_buffer(raw.data(), raw.size(), &pc), 1);
    EXPECT_EQ(pc, 0x80012344u);
    pc = 0;
    const std::vector<uint8_t> packed = save_compressed(cpu);
    ASSERT_EQ(boot_state_peek_cpu_pc_buffer(packed.data(), packed.size(), &pc), 1);
    EXPECT_EQ(pc, 0x80012344u);
    EXPECT_EQ(boot_state_peek_cpu_pc_buffer(packed.data(), 60, &pc), 0);
}

TEST_F(BootState, FailedFileSaveKeepsTheOldFile) {
    testsupport::ScratchDir dir("bootstate");
    const std::string path = dir.file("slot.pst");
    ASSERT_EQ(boot_state_save(&cpu, kIntegrity, kEntry, path.c_str()), 1);
    const std::vector<uint8_t> old = testsupport::read_bytes(path);
    // The disk fills while the state is written.
    atomic_write_set_fault([](const char*) { return 1; });
    scramble(cpu, 3);
    EXPECT_EQ(boot_state_save(&cpu, kIntegrity, kEntry, path.c_str()), 0);
    atomic_write_set_fault(nullptr);
    EXPECT_EQ(testsupport::read_bytes(path), old);
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        EXPECT_EQ(e.path().filename(), "slot.pst") << "no temporary stays";
    }
    EXPECT_EQ(boot_state_save(&cpu, kIntegrity, kEntry, (std::string(1100, 'a')).c_str()), 0);
}

// Another instance saving the same slot writes its own temporary: a save never opens, truncates or
// renames a temporary it did not make, whatever its name.
TEST_F(BootState, FileSaveLeavesTheTemporariesOfOtherWritersAlone) {
    testsupport::ScratchDir dir("bootstate");
    const std::string path = dir.file("slot.pst");
    const std::vector<std::string> others = {path + ".tmp", path + ".psxzorv-" + std::to_string(getppid()) + ".tmp",
                                             path + ".psxzorv-" + std::to_string(getpid()) + ".tmp"};
    for (const std::string& other : others) ASSERT_TRUE(testsupport::write_text(other, "another save, half written"));
    ASSERT_EQ(boot_state_save(&cpu, kIntegrity, kEntry, path.c_str()), 1);
    for (const std::string& other : others) {
        EXPECT_EQ(testsupport::read_text(other), "another save, half written") << other;
    }
    CPUState loaded = cpu;
    scramble(loaded, 9);
    EXPECT_EQ(load(testsupport::read_bytes(path), &loaded), 1);
}

TEST_F(BootState, FileSaveWritesThroughALinkKeepsTheModeAndRefusesAProtectedFile) {
    testsupport::ScratchDir dir("bootstate");
    const std::string target = dir.file("kept.pst");
    const std::string link = dir.file("slot.pst");
    std::filesystem::create_symlink("kept.pst", link);
    ASSERT_EQ(boot_state_save(&cpu, kIntegrity, kEntry, link.c_str()), 1);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    ASSERT_TRUE(std::filesystem::exists(target));
    const std::vector<uint8_t> first = testsupport::read_bytes(target);

    chmod(target.c_str(), 0640);
    scramble(cpu, 5);
    ASSERT_EQ(boot_state_save(&cpu, kIntegrity, kEntry, link.c_str()), 1);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_NE(testsupport::read_bytes(target), first);
    struct stat st = {};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_FALSE(std::filesystem::exists(target + ".tmp"));

    const std::vector<uint8_t> second = testsupport::read_bytes(target);
    chmod(target.c_str(), 0444);
    scramble(cpu, 6);
    EXPECT_EQ(boot_state_save(&cpu, kIntegrity, kEntry, link.c_str()), 0);
    EXPECT_EQ(testsupport::read_bytes(target), second);
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
}

TEST_F(BootState, CaptureHookSavesOnceAtTheFirstTrigger) {
    testsupport::ScratchDir dir("bootstate");
    const std::string path = dir.file("boot.pst");
    boot_state_trigger_capture(&cpu);
    boot_state_set_capture(path.c_str(), kIntegrity, kEntry);
    boot_state_trigger_capture(&cpu);
    ASSERT_TRUE(std::filesystem::exists(path));
    std::filesystem::remove(path);
    boot_state_trigger_capture(&cpu);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(BootState, RawCapturesCopyOnlyDirtyVramRowsIntoTheMirror) {
    gpu_vram_dirty_set_tracking(1);
    uint8_t* buffer = nullptr;
    size_t capacity = 0, size = 0;
    ASSERT_EQ(boot_state_capture_raw(&cpu, kIntegrity, kEntry, &buffer, &capacity, &size), 1);
    EXPECT_EQ(capacity % 65536, 0u);
    const std::vector<uint8_t> captured = read_vram();
    const std::vector<uint16_t> pixels(16, 0x7FFF);
    gr_vram_transfer_in(0, 10, 16, 1, pixels.data());
    gpu_vram_dirty_mark_rows(10, 1);
    // A change that no dirty row announces stays out: only the marked row is copied.
    gpu_get_vram_ptr()[20 * GPU_VRAM_WIDTH] ^= 0x7FFF;
    std::vector<uint8_t> expected = read_vram();
    std::copy_n(captured.begin() + 20 * GPU_VRAM_WIDTH * 2, GPU_VRAM_WIDTH * 2,
                expected.begin() + 20 * GPU_VRAM_WIDTH * 2);
    const uint8_t* before = buffer;
    ASSERT_EQ(boot_state_capture_raw(&cpu, kIntegrity, kEntry, &buffer, &capacity, &size), 1);
    EXPECT_EQ(buffer, before) << "a steady capture reuses its buffer";
    const std::vector<uint8_t> state(buffer, buffer + size);
    std::free(buffer);
    int vram_sections = 0;
    for (const Record& r : split(state)) {
        if (r.id == BS_SEC_VRAM) {
            ++vram_sections;
            EXPECT_EQ(r.payload, expected);
        }
    }
    EXPECT_EQ(vram_sections, 1);
    uint8_t* lone = reinterpret_cast<uint8_t*>(1);
    capacity = 0;
    EXPECT_EQ(boot_state_capture_raw(&cpu, kIntegrity, kEntry, &lone, &capacity, &size), 0);
    gpu_vram_dirty_set_tracking(0);
}

}  // namespace

namespace {

using namespace statetest;

// Every prefix length class and a spread of single bit flips: each state either loads or is
// refused with the machine unchanged.
TEST_F(Machine, TruncatedAndBitFlippedStatesNeverHalfLoad) {
    scramble(cpu, 5);
    uint8_t* bytes = nullptr;
    size_t size = 0;
    ASSERT_EQ(boot_state_save_buffer(&cpu, kIntegrity, kEntry, &bytes, &size), 1);
    const std::vector<uint8_t> good(bytes, bytes + size);
    std::free(bytes);
    scramble(cpu, 6);
    MachineImage running = capture(cpu);
    auto attempt = [&](const std::vector<uint8_t>& state, const char* what, size_t at) {
        if (boot_state_load_buffer(state.data(), state.size(), kIntegrity, kEntry, &cpu) == 1) {
            running = capture(cpu);
        } else {
            ASSERT_TRUE(capture(cpu) == running) << what << " at " << at;
        }
    };
    for (size_t keep = 0; keep < good.size(); keep += 1 + keep / 3) {
        ASSERT_NO_FATAL_FAILURE(attempt(std::vector<uint8_t>(good.begin(), good.begin() + long(keep)), "truncated", keep));
    }
    uint32_t x = 99;
    for (int i = 0; i < 300; ++i) {
        std::vector<uint8_t> flipped = good;
        // Half the flips land in the header and the first records, where the checks are.
        x = x * 1664525u + 1013904223u;
        const size_t at = (i & 1) ? (x >> 8) % 2048 : (x >> 8) % good.size();
        flipped[at] ^= uint8_t(1u << (x & 7));
        ASSERT_NO_FATAL_FAILURE(attempt(flipped, "bit flip", at));
    }
}

}  // namespace

}  // namespace boot_state_test
