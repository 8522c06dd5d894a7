// Savestate container: round trips through every writer, header reasons, framing rules, and
// refusals that leave the running machine untouched.
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <algorithm>

#include "runtime/dirty_ram.h"
#include "runtime/icache.h"
#include "runtime/mod_memory.h"
#include "state/boot_state.h"
#include "state_fixture.h"
#include "support/files.h"
#include "support/scratch_dir.h"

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
            EXPECT_FALSE(std::filesystem::exists(dir.file("a.pst.tmp")));
            state = testsupport::read_bytes(dir.file("a.pst"));
        }
        scramble(cpu, 100 + writer);
        ASSERT_NE(capture(cpu), before);
        ASSERT_EQ(load(state, &cpu), 1);
        EXPECT_TRUE(capture(cpu) == before);
    }
}

TEST_F(BootState, CarriesTheDirtyPageBitmapAndTheModMemoryWindow) {
    dirty_ram_mark_executable_range(0x00120000u, 0x3000u);
    ASSERT_NE(psx_mod_memory_alloc(8, 4), 0u);
    const std::vector<uint8_t> state = save_compressed(cpu);
    std::vector<uint32_t> ids;
    for (const Record& r : split(state)) ids.push_back(r.id);
    EXPECT_NE(std::find(ids.begin(), ids.end(), uint32_t(BS_SEC_DIRTY_BITMAP)), ids.end());
    EXPECT_NE(std::find(ids.begin(), ids.end(), uint32_t(BS_SEC_MOD_MEMORY)), ids.end());
    dirty_ram_reset_for_boot();
    ASSERT_EQ(dirty_ram_is_dirty(0x00121000u), 0);
    ASSERT_EQ(load(state, &cpu), 1);
    EXPECT_EQ(dirty_ram_is_dirty(0x00121000u), 1);
    EXPECT_EQ(dirty_ram_is_dirty(0x00130000u), 0);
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
    // The temporary name is taken by a folder, so the save cannot even start.
    std::filesystem::create_directory(path + ".tmp");
    scramble(cpu, 3);
    EXPECT_EQ(boot_state_save(&cpu, kIntegrity, kEntry, path.c_str()), 0);
    EXPECT_EQ(testsupport::read_bytes(path), old);
    EXPECT_EQ(boot_state_save(&cpu, kIntegrity, kEntry, (std::string(1100, 'a')).c_str()), 0);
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
    const std::vector<uint16_t> pixels(16, 0x7FFF);
    gr_vram_transfer_in(0, 10, 16, 1, pixels.data());
    gpu_vram_dirty_mark_rows(10, 1);
    const uint8_t* before = buffer;
    ASSERT_EQ(boot_state_capture_raw(&cpu, kIntegrity, kEntry, &buffer, &capacity, &size), 1);
    EXPECT_EQ(buffer, before) << "a steady capture reuses its buffer";
    EXPECT_EQ(boot_state_last_vram_dirty_rows(), 1u);
    EXPECT_EQ(boot_state_last_vram_incremental(), 1);
    const std::vector<uint8_t> state(buffer, buffer + size);
    std::free(buffer);
    for (const Record& r : split(state)) {
        if (r.id == BS_SEC_VRAM) {
            EXPECT_EQ(r.payload, read_vram());
        }
    }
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
