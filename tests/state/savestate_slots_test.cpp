// Savestate slot files: names, scopes, the cross-disc search, thumbnails, the one-time move into
// per-BIOS folders, and slot files that survive a killed save.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "gpu/software/sw_backend.h"
#include "runtime/atomic_write.h"
#include "state/savestates/hd_residency.h"
#include "state/savestates/savestate_requests.h"
#include "state/savestates/savestate_slot_writer.h"
#include "state/savestates/savestate_slots.h"
#include "state_fixture.h"
#include "support/bounded_run.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace savestate_slots_test {

namespace {

using namespace statetest;
namespace fs = std::filesystem;

const std::string kMods(64, 'a');

class Slots : public Machine {
protected:
    void SetUp() override {
        Machine::SetUp();
        savestate_slots_reset_for_test();
        savestate_requests_reset_for_test();
    }
    void TearDown() override {
        savestate_slots_reset_for_test();
        savestate_requests_reset_for_test();
        state_hd_residency_override_for_test(nullptr, nullptr);
        gr_set_backend(GR_BACKEND_SOFTWARE);
    }
    std::string name(int slot) {
        char path[SAVESTATE_PATH_BYTES];
        savestate_slot_path(slot, path, sizeof path);
        return path;
    }
    testsupport::ScratchDir dir{"slots"};
};

TEST_F(Slots, NamesCarryEntryDiscModsAndSlot) {
    const std::string root = dir.path().string();
    savestate_configure((root + "///").c_str(), kIntegrity, 0x80010000u, "scph1001", 0);
    EXPECT_EQ(std::string(savestate_root_dir()), root);
    const struct {
        int disc;
        const char* mods;
        int slot;
        std::string file;
    } cases[] = {
        {2, "", 3, "scph1001/state_80010000_disc2_slot03.pst"},
        {0, "", 11, "scph1001/state_80010000_slot11.pst"},
        {0, kMods.c_str(), 12, "scph1001/state_80010000_mods_" + kMods + "_quick.pst"},
    };
    for (const auto& c : cases) {
        savestate_set_disc_scope(c.disc);
        ASSERT_EQ(savestate_set_content_scope(c.mods), 1);
        EXPECT_EQ(name(c.slot), root + "/" + c.file);
    }
    EXPECT_EQ(name(13), "");
    for (const std::string& bad : {std::string(63, 'a'), std::string(64, 'A')}) {
        EXPECT_EQ(savestate_set_content_scope(bad.c_str()), 0);
        EXPECT_EQ(name(0), "") << "an invalid scope refuses every slot path";
        EXPECT_EQ(savestate_request_save(0), 0);
    }
    EXPECT_EQ(savestate_set_content_scope(""), 1);
    EXPECT_NE(name(0), "");
}

// A root folder too long to keep whole is not cut to the name of another folder: no slot path,
// no folder made, and a line that says why.
TEST_F(Slots, ARootTooLongToKeepLeavesTheSlotsOff) {
    // A path of `length` characters below the scratch folder, whatever the scratch folder's length.
    const auto path_of_length = [&](size_t length, char letter) {
        fs::path p = dir.path();
        while (p.string().size() + 1 + 200 + 1 + 1 < length) p /= std::string(200, letter);
        return (p / std::string(length - p.string().size() - 1, letter)).string();
    };
    const std::string root = path_of_length(520, 'r');
    ASSERT_EQ(root.size(), 520u);
    testing::internal::CaptureStderr();
    savestate_configure(root.c_str(), kIntegrity, 0x80010000u, "scph1001", 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "psxzorv: savestates are off: their folder is longer than 511 characters: " + root + "\n");
    EXPECT_STREQ(savestate_root_dir(), "");
    EXPECT_EQ(name(0), "");
    EXPECT_FALSE(fs::exists(root.substr(0, 511))) << "no folder of a cut name";
    // Trailing separators do not count: a root that fits without them is kept.
    const std::string fits = path_of_length(511, 'f');
    savestate_configure((fits + "//").c_str(), kIntegrity, 0x80010000u, "scph1001", 0);
    EXPECT_EQ(std::string(savestate_root_dir()), fits);
}

TEST_F(Slots, UnconfiguredStoreRefusesEveryPath) {
    EXPECT_EQ(name(0), "");
    char reason[64];
    EXPECT_EQ(savestate_slot_compatible(0, reason, sizeof reason), 0);
    EXPECT_STREQ(reason, "not_configured");
}

TEST_F(Slots, SlotOfAnotherDiscIsFoundAndTheNewerWins) {
    savestate_configure(dir.path().c_str(), kIntegrity, kEntry, "scph1001", 0);
    const int roster[] = {1, 2};
    savestate_set_disc_roster(roster, 2);
    auto put = [](int slot, int disc, const char* text, int age_s) {
        char path[SAVESTATE_PATH_BYTES];
        ASSERT_EQ(slot_file_path(slot, disc, "pst", path, sizeof path), 1);
        testsupport::write_text(path, text);
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(age_s));
    };
    savestate_set_disc_scope(2);
    put(5, 1, "x", 100);
    EXPECT_EQ(savestate_slot_disc(5), 1);
    EXPECT_EQ(savestate_slot_exists(5), 1);
    savestate_set_cross_disc(0);
    EXPECT_EQ(savestate_slot_disc(5), 0);
    savestate_set_cross_disc(1);
    put(5, 2, "", 0);
    EXPECT_EQ(savestate_slot_disc(5), 1) << "an empty file counts as no slot";
    put(5, 2, "y", 200);
    EXPECT_EQ(savestate_slot_disc(5), 2) << "the current disc's own file always wins";
}

TEST_F(Slots, ThumbnailsRoundTripAndRefuseOtherSizes) {
    savestate_configure(dir.path().c_str(), kIntegrity, kEntry, "scph1001", 0);
    ASSERT_EQ(savestate_capture_thumb(4), 1);
    std::vector<uint32_t> pixels(SAVESTATE_THUMB_W * SAVESTATE_THUMB_H, 0);
    ASSERT_EQ(savestate_read_thumb(4, pixels.data(), SAVESTATE_THUMB_W, SAVESTATE_THUMB_H), 1);
    for (uint32_t p : pixels) ASSERT_EQ(p >> 24, 0xFFu);
    EXPECT_EQ(savestate_read_thumb(4, pixels.data(), 160, SAVESTATE_THUMB_H), 0);

    char path[SAVESTATE_PATH_BYTES];
    slot_file_path(4, 0, "thumb", path, sizeof path);
    std::vector<uint8_t> bytes = testsupport::read_bytes(path);
    ASSERT_EQ(bytes.size(), 49164u);
    EXPECT_EQ(pst_load_u32(bytes.data()), SAVESTATE_THUMB_MAGIC);
    pst_store_u32(bytes.data() + 4, 160);
    testsupport::write_bytes(path, bytes);
    EXPECT_EQ(savestate_read_thumb(4, pixels.data(), SAVESTATE_THUMB_W, SAVESTATE_THUMB_H), 0);
}

// A renderer that draws on the graphics card: its VRAM is all red while the CPU copy stays black.
void red_card_vram_out(int, int, int w, int h, uint16_t* dst) {
    std::fill(dst, dst + static_cast<size_t>(w) * h, uint16_t{0x001F});
}

TEST_F(Slots, ThumbnailShowsTheRenderersPictureNotTheCpuCopy) {
    savestate_configure(dir.path().c_str(), kIntegrity, kEntry, "scph1001", 0);
    GpuBackend card = SW_BACKEND;
    card.vram_transfer_out = red_card_vram_out;
    gr_install_table(&card, GR_BACKEND_OPENGL);
    gpu_write_gp1(0x03000000u);  // display on
    ASSERT_EQ(savestate_capture_thumb(2), 1);
    gr_install_table(&SW_BACKEND, GR_BACKEND_SOFTWARE);
    std::vector<uint32_t> pixels(SAVESTATE_THUMB_W * SAVESTATE_THUMB_H, 0);
    ASSERT_EQ(savestate_read_thumb(2, pixels.data(), SAVESTATE_THUMB_W, SAVESTATE_THUMB_H), 1);
    for (uint32_t p : pixels) ASSERT_EQ(p, 0xFFFF0000u);

    gpu_write_gp1(0x03000001u);  // a display switched off gives black
    ASSERT_EQ(savestate_capture_thumb(2), 1);
    ASSERT_EQ(savestate_read_thumb(2, pixels.data(), SAVESTATE_THUMB_W, SAVESTATE_THUMB_H), 1);
    for (uint32_t p : pixels) ASSERT_EQ(p, 0xFF000000u);
}

// A texture-pack stand-in: its residency is `g_residency` (empty: no pack), and a load takes back
// only a blob equal to it.
std::vector<uint8_t> g_residency;
std::vector<uint8_t> g_residency_loaded;
int fake_residency_save(uint8_t** buffer, size_t* size) {
    if (g_residency.empty()) return 0;
    *buffer = static_cast<uint8_t*>(std::malloc(g_residency.size()));
    std::memcpy(*buffer, g_residency.data(), g_residency.size());
    *size = g_residency.size();
    return 1;
}
int fake_residency_load(const uint8_t* bytes, size_t size) {
    g_residency_loaded.assign(bytes, bytes + size);
    return g_residency_loaded == g_residency ? 1 : 0;
}

TEST_F(Slots, ResidencyFileFollowsThePacksTracking) {
    savestate_configure(dir.path().c_str(), kIntegrity, kEntry, "scph1001", 0);
    state_hd_residency_override_for_test(fake_residency_save, fake_residency_load);
    char path[SAVESTATE_PATH_BYTES];
    ASSERT_EQ(slot_file_path(2, 0, "hdres", path, sizeof path), 1);
    fs::create_directories(fs::path(path).parent_path());

    g_residency = {'P', 'H', 'D', 'R', 2, 0, 0, 0, 9};
    ASSERT_EQ(savestate_write_hd_residency(2), 1);
    EXPECT_EQ(testsupport::read_bytes(path), g_residency);
    g_residency_loaded.clear();
    EXPECT_EQ(savestate_read_hd_residency(2), 1);
    EXPECT_EQ(g_residency_loaded, g_residency);

    g_residency.back() = 10;  // another pack or VRAM now
    testing::internal::CaptureStderr();
    EXPECT_EQ(savestate_read_hd_residency(2), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "savestate: slot 2 HD texture residency not restored (different pack or VRAM); replacements resume on "
              "new uploads\n");

    g_residency.clear();  // no pack: the stale file goes
    ASSERT_EQ(savestate_write_hd_residency(2), 1);
    EXPECT_FALSE(fs::exists(path));
    g_residency_loaded = {1};
    EXPECT_EQ(savestate_read_hd_residency(2), 0);
    testsupport::write_bytes(path, {});
    EXPECT_EQ(savestate_read_hd_residency(2), 0) << "an empty file is not read";
    EXPECT_EQ(g_residency_loaded, std::vector<uint8_t>{1}) << "nothing was handed to the packs";
}

TEST_F(Slots, LegacyFilesMoveOnceIntoTheirBiosFolder) {
    const fs::path root = dir.path();
    const uint32_t openbios = 0x0B105000u;
    std::vector<uint8_t> header(36, 0);
    pst_store_u32(header.data(), BOOT_STATE_MAGIC);
    pst_store_u32(header.data() + 4, 17);
    pst_store_u32(header.data() + 8, openbios);
    testsupport::write_bytes(root / "state_80010000_slot01.pst", header);
    testsupport::write_text(root / "state_1_slot02.pst", "retail");
    testsupport::write_text(root / "state_80010000_slot03.pst", "newer");
    testsupport::write_text(root / "state_80010000_disc1_slot04.pst", "not legacy");
    fs::create_directories(root / "scph1001");
    testsupport::write_text(root / "scph1001" / "state_80010000_slot03.pst", "older");

    savestate_configure(root.c_str(), kIntegrity, kEntry, "openbios", openbios);
    EXPECT_TRUE(fs::exists(root / "openbios" / "state_80010000_slot01.pst"));
    EXPECT_TRUE(fs::exists(root / "scph1001" / "state_1_slot02.pst"));
    EXPECT_EQ(testsupport::read_text(root / "scph1001" / "state_80010000_slot03.pst"), "older");
    EXPECT_TRUE(fs::exists(root / "state_80010000_slot03.pst")) << "skipped, not overwritten";
    EXPECT_TRUE(fs::exists(root / "state_80010000_disc1_slot04.pst"));
    EXPECT_EQ(testsupport::read_text(root / ".pst_bios_isolated"), "psxzorv-pst-bios-isolated-v1\nmoved=2\nskipped=1\n");

    testsupport::write_text(root / "state_2_slot05.pst", "late");
    savestate_configure(root.c_str(), kIntegrity, kEntry, "openbios", openbios);
    EXPECT_TRUE(fs::exists(root / "state_2_slot05.pst")) << "the move runs once";
    fs::remove(root / ".pst_bios_isolated");
    savestate_configure(root.c_str(), kIntegrity, kEntry, "openbios", openbios);
    EXPECT_FALSE(fs::exists(root / "state_2_slot05.pst"));
}

// Under umask 000 the slot folders, the move's marker and a saved slot are their user's alone.
TEST_F(Slots, UnderAnOpenUmaskTheSlotFilesAreTheUsersAlone) {
    const fs::path root = dir.path() / "savestates";
    testsupport::ScopedUmask open_umask(0);
    savestate_configure(root.c_str(), kIntegrity, kEntry, "openbios", 0x0B105000u);
    const std::vector<uint8_t> state = save_raw(cpu);
    ASSERT_EQ(savestate_write_slot(2, state.data(), state.size()), 1);
    char slot[1024];
    ASSERT_EQ(savestate_slot_path(2, slot, sizeof slot), 1);
    for (const fs::path& made : {root, root / "openbios", root / ".pst_bios_isolated", fs::path(slot)}) {
        struct stat st;
        ASSERT_EQ(stat(made.c_str(), &st), 0) << made;
        EXPECT_EQ(st.st_mode & 0777, fs::is_directory(made) ? 0755u : 0644u) << made;
    }
}

// A slot file that is a FIFO or a link to /dev/zero is refused by name at once: waiting on it would
// stop the caller (the debug server) for good.
TEST_F(Slots, ASlotThatIsNoRegularFileIsRefusedWithoutWaiting) {
    savestate_configure(dir.path().c_str(), kIntegrity, kEntry, "scph1001", 0);
    ASSERT_EQ(::mkfifo(name(2).c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", name(3));
    for (const int slot : {2, 3}) {
        const testsupport::BoundedRun run = testsupport::run_bounded([&] {
            uint8_t* bytes = nullptr;
            SavestateSlotInfo info;
            char reason[160] = "";
            const int header = state_file_header_ok(name(slot).c_str());
            std::printf("%d %s|", header, state_file_header_reason());
            std::printf("%d ", savestate_slot_compatible(slot, reason, sizeof reason));
            std::printf("%d ", savestate_read_slot(slot, &bytes, &info));
            std::fflush(stdout);
            std::printf("%d\n", boot_state_load_checked(name(slot).c_str(), kIntegrity, kEntry, &cpu, nullptr));
            return 0;
        });
        ASSERT_TRUE(run.finished) << "slot " << slot << " was waited on: " << run.output;
        EXPECT_EQ(run.output, "0 it is not a regular file|0 0 boot_state: reject — " + name(slot) +
                                  ": it is not a regular file\n0\n")
            << slot;
    }
}

TEST_F(Slots, WriteAndReadWholeSlots) {
    savestate_configure(dir.path().c_str(), kIntegrity, kEntry, "scph1001", 0);
    const std::vector<uint8_t> state = save_raw(cpu);
    ASSERT_EQ(savestate_write_slot(2, state.data(), state.size()), 1);
    uint8_t* bytes = nullptr;
    SavestateSlotInfo info;
    ASSERT_EQ(savestate_read_slot(2, &bytes, &info), 1);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + info.size), state);
    std::free(bytes);
    EXPECT_EQ(state_file_header_ok((dir.path() / "none.pst").c_str()), 0);
    EXPECT_STREQ(state_file_header_reason(), "unreadable");
    EXPECT_EQ(state_file_header_ok(name(2).c_str()), 1);
    EXPECT_STREQ(state_file_header_reason(), "") << "a pass leaves no reason from before";
    char reason[160];
    EXPECT_EQ(savestate_slot_compatible(2, reason, sizeof reason), 1);
    EXPECT_EQ(savestate_slot_compatible(3, reason, sizeof reason), 0);
    EXPECT_STREQ(reason, "missing");
    EXPECT_EQ(savestate_write_slot(13, state.data(), state.size()), 0);
}

// A slot folder that cannot be made fails the save with the reason the folder gave, which the
// save notice shows: a read-only data folder says "Permission denied", not that a folder is missing.
TEST_F(Slots, ASlotFolderThatCannotBeMadeGivesItsReason) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    const fs::path data = dir.path() / "data";
    fs::create_directories(data);
    savestate_configure(data.c_str(), kIntegrity, kEntry, "scph1001", 0);
    fs::remove_all(data / "scph1001");
    ASSERT_EQ(chmod(data.c_str(), 0555), 0);
    const std::vector<uint8_t> state = save_raw(cpu);
    errno = 0;
    EXPECT_EQ(savestate_write_slot(2, state.data(), state.size()), 0);
    EXPECT_EQ(errno, EACCES);
    chmod(data.c_str(), 0755);
}

// A save killed at any point never damages the slot: the file is always one whole state.
TEST_F(Slots, KilledSavesNeverDamageThePreviousSlot) {
    savestate_configure(dir.path().c_str(), kIntegrity, kEntry, "scph1001", 0);
    const std::string path = name(1);
    scramble(cpu, 1);
    ASSERT_EQ(boot_state_save(&cpu, kIntegrity, kEntry, path.c_str()), 1);
    scramble(cpu, 2);
    const std::vector<uint8_t> second = save_raw(cpu);
    std::mt19937 random(12345);
    for (int round = 0; round < 40; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Alternates the two ways a slot file is written, forever.
            for (int i = 0;; ++i) {
                if (i & 1) {
                    savestate_write_slot(1, second.data(), second.size());
                } else {
                    boot_state_save(&cpu, kIntegrity, kEntry, path.c_str());
                }
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 30000));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        const std::vector<uint8_t> now = testsupport::read_bytes(path);
        ASSERT_FALSE(now.empty()) << "round " << round;
        // Whole: the file loads completely every time.
        CPUState loaded;
        testsupport::install_guest_cpu(loaded);
        ASSERT_EQ(boot_state_load_buffer(now.data(), now.size(), kIntegrity, kEntry, &loaded), 1) << "round " << round;
    }
}

// One slot save as the slot writer does it: a raw capture of `cpu`, then the thumbnail and the
// compressed state as one unit.
int save_slot_files(int slot, const CPUState& cpu, const char* thumb_path, const char* path) {
    uint8_t* raw = nullptr;
    size_t size = 0;
    if (!boot_state_save_buffer_raw(&cpu, kIntegrity, kEntry, &raw, &size)) return 0;
    const int saved = savestate_write_slot_files_raw(slot, savestate_thumb_file_bytes(), thumb_path, raw, size, path);
    std::free(raw);
    return saved;
}

int fails_on_thumb(const char* target) { return std::string(target).find(".thumb") != std::string::npos ? 1 : 0; }
int fails_on_state(const char* target) { return std::string(target).find(".pst") != std::string::npos ? 1 : 0; }

// A slot's state and thumbnail are one unit: when either cannot be written (a full disk for the
// thumbnail or for the state) both old files stay as they were.
TEST_F(Slots, StateAndThumbnailAreSavedAsOneUnit) {
    savestate_configure(dir.path().c_str(), kIntegrity, kEntry, "scph1001", 0);
    const std::string pst = name(3);
    char thumb[SAVESTATE_PATH_BYTES];
    ASSERT_EQ(slot_file_path(3, 0, "thumb", thumb, sizeof thumb), 1);
    const std::vector<uint8_t> marker(16, 0xEE);
    enum Fault { kNone, kThumbWrite, kStateWrite };
    const struct {
        Fault fault;
        int result;
    } cases[] = {{kThumbWrite, 0}, {kStateWrite, 0}, {kNone, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.fault));
        scramble(cpu, 1);
        ASSERT_EQ(boot_state_save(&cpu, kIntegrity, kEntry, pst.c_str()), 1);
        ASSERT_TRUE(testsupport::write_bytes(thumb, marker));
        const std::vector<uint8_t> old_state = testsupport::read_bytes(pst);
        scramble(cpu, 2);
        if (c.fault == kThumbWrite) atomic_write_set_fault(fails_on_thumb);
        if (c.fault == kStateWrite) atomic_write_set_fault(fails_on_state);
        EXPECT_EQ(save_slot_files(3, cpu, thumb, pst.c_str()), c.result);
        atomic_write_set_fault(nullptr);
        EXPECT_EQ(testsupport::read_bytes(pst) == old_state, c.result == 0);
        EXPECT_EQ(testsupport::read_bytes(thumb) == marker, c.result == 0);
        if (c.result == 1) {
            EXPECT_EQ(testsupport::read_bytes(thumb).size(), 49164u);
        }
        for (const auto& e : fs::directory_iterator(fs::path(pst).parent_path())) {
            EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
        }
    }
}

// Thumbnails cut short by a killed save go when the slots are configured at the next start; those
// of a running process stay.
TEST_F(Slots, ConfiguringRemovesTemporariesOfEndedSaves) {
    const pid_t ended = fork();
    if (ended == 0) _exit(0);
    int status = 0;
    waitpid(ended, &status, 0);
    const fs::path folder = dir.path() / "scph1001";
    fs::create_directories(folder);
    const std::string ended_id = std::to_string(ended);
    const std::string running_id = std::to_string(getppid());
    // Thumbnails and states of an ended writer go, with the fixed-name state temporaries of earlier
    // versions; those of a running writer stay.
    const std::vector<std::string> stale = {"state_80010000_slot01.thumb." + ended_id + ".tmp",
                                            "state_80010000_slot01.pst." + ended_id + ".tmp",
                                            "state_80010000_slot03.pst.1." + ended_id + ".tmp",
                                            "state_80010000_slot04.pst.tmp"};
    const std::vector<std::string> kept = {"state_80010000_slot02.thumb." + running_id + ".tmp",
                                           "state_80010000_slot02.pst." + running_id + ".tmp", "notes.tmp"};
    for (const std::string& name : stale) testsupport::write_text(folder / name, "partial");
    for (const std::string& name : kept) testsupport::write_text(folder / name, "partial");
    savestate_configure(dir.path().c_str(), kIntegrity, kEntry, "scph1001", 0);
    for (const std::string& name : stale) EXPECT_FALSE(fs::exists(folder / name)) << name;
    for (const std::string& name : kept) EXPECT_TRUE(fs::exists(folder / name)) << name;
}

}  // namespace

}  // namespace savestate_slots_test
