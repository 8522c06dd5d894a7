// Overlay units are checked before any of their code runs: the ABI tag and pair id come from the
// file's machine code, never from a call; a unit runs only when the product's user owns it and no
// other user can write it or its folders up to the cache root. Units whose constructor creates a
// marker file show whether anything of theirs ran.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/runtime/overlay_unit_fixture.h"
#include "runtime/coherence/overlay_loader.h"
#include "runtime/crc32.h"
#include "runtime/memory/dirty_ram.h"
#include "runtime/memory/memory.h"
#include "runtime/overlay/overlay_cache.h"
#include "runtime/overlay/overlay_msg.h"
#include "runtime/overlay/overlay_registry.h"
#include "runtime/overlay/overlay_unit_file.h"
#include "runtime/path_trust.h"
#include "support/child_process.h"
#include "support/files.h"
#include "support/scratch_dir.h"
#include "tests/runtime/memory/memory_fixture.h"

namespace overlay_unit_trust_test {

namespace fs = std::filesystem;
using overlayunit::compile_unit;
using overlayunit::kGuestCode;
using overlayunit::manifest_text;
using overlayunit::tag_folder;

namespace {

// As much of its last message as the loader keeps.
constexpr size_t kLastMsgChars = 1023;

constexpr uint32_t kEntry = 0x80010000u;
constexpr uint32_t kPhys = 0x00010000u;
constexpr uint32_t kHash = 0x00BADC0Du;
const char* const kTitle = "SLUS_00003";

std::string last_msg() { return overlay_loader_last_msg(); }

// Builds `source` (the unit fixture's by default) with `compiler` and its flags into `out`.
void build(const fs::path& out, const std::vector<std::string>& flags, const std::string& source = "") {
    overlayunit::make_unit_folders(out.parent_path());
    const fs::path c_file = out.string() + ".c";
    ASSERT_TRUE(testsupport::write_text(c_file, source.empty() ? overlayunit::unit_source() : source));
    std::vector<std::string> argv = flags;
    argv.insert(argv.end(), {"-shared", "-fPIC", "-o", out.string(), c_file.string()});
    const testsupport::ChildResult r = testsupport::run_child(argv, true);
    fs::remove(c_file);
    ASSERT_EQ(r.status, 0) << r.out;
}

std::string read_facts(const fs::path& unit, OverlayUnitFacts* facts) {
    return overlay_unit_read_facts_at(unit.c_str(), facts);
}

}  // namespace

// The tag and the pair id read from the code of each form the compilers emit for "return <constant>;".
TEST(OverlayUnitFile, TagAndPairIdAreReadFromTheCode) {
    testsupport::ScratchDir dir{"overlay_unit_facts"};
    const struct {
        std::vector<std::string> flags;
        std::vector<std::string> defines;
        bool has_abi;
        uint32_t abi;
        bool has_pair;
        uint64_t pair;
    } cases[] = {
        {{"/usr/bin/gcc", "-O1"}, {}, true, 37, false, 0},
        {{"/usr/bin/gcc", "-O0"}, {"UNIT_ABI=36"}, true, 36, false, 0},
        {{"/usr/bin/gcc", "-O2", "-fcf-protection=full"}, {"PAIR_ID=0x1122334455667788ull"}, true, 37, true,
         0x1122334455667788ull},
        {{"/usr/bin/gcc", "-O0"}, {"PAIR_ID=0x8877665544332211ull"}, true, 37, true, 0x8877665544332211ull},
        {{"/usr/bin/gcc", "-O1"}, {"PAIR_ID=5", "UNIT_ABI=0"}, true, 0, true, 5},
        {{"/usr/bin/gcc", "-O1"}, {"PAIR_ID=0xFFFFFFFFFFFFFFF0ull"}, true, 37, true, 0xFFFFFFFFFFFFFFF0ull},
        {{"/usr/bin/clang", "-O0"}, {"PAIR_ID=0x100000000ull"}, true, 37, true, 0x100000000ull},
        {{"/usr/bin/clang", "-O2"}, {"NO_ABI"}, false, 0, false, 0},
    };
    int n = 0;
    for (const auto& c : cases) {
        std::vector<std::string> flags = c.flags;
        for (const std::string& d : c.defines) flags.push_back("-D" + d);
        SCOPED_TRACE(::testing::PrintToString(flags));
        if (!fs::exists(c.flags[0])) continue;
        const fs::path unit = dir.path() / ("unit" + std::to_string(n++) + ".so");
        build(unit, flags);
        OverlayUnitFacts facts;
        EXPECT_EQ(read_facts(unit, &facts), "");
        EXPECT_EQ(facts.has_abi, c.has_abi);
        EXPECT_EQ(facts.abi, c.abi);
        EXPECT_EQ(facts.has_pair_id, c.has_pair);
        EXPECT_EQ(facts.pair_id, c.pair);
    }
}

// Retypes the image's full symbol table as a second table of exported symbols and swaps, in its
// names only, overlay_abi with overlay_abx: a reader of section headers then takes overlay_abx's
// code for overlay_abi's.
void retype_symbol_table(std::string& image) {
    Elf64_Ehdr eh;
    std::memcpy(&eh, image.data(), sizeof eh);
    for (int i = 0; i < eh.e_shnum; ++i) {
        Elf64_Shdr sh;
        const size_t at = eh.e_shoff + size_t(i) * sizeof sh;
        std::memcpy(&sh, image.data() + at, sizeof sh);
        if (sh.sh_type != SHT_SYMTAB) continue;
        Elf64_Shdr names;
        std::memcpy(&names, image.data() + eh.e_shoff + sh.sh_link * sizeof names, sizeof names);
        std::string text = image.substr(names.sh_offset, names.sh_size);
        const size_t abi = text.find(std::string("overlay_abi") + '\0');
        const size_t abx = text.find(std::string("overlay_abx") + '\0');
        ASSERT_NE(abi, std::string::npos);
        ASSERT_NE(abx, std::string::npos);
        image[names.sh_offset + abi + 10] = 'x';
        image[names.sh_offset + abx + 10] = 'i';
        sh.sh_type = SHT_DYNSYM;
        std::memcpy(image.data() + at, &sh, sizeof sh);
        return;
    }
    FAIL() << "no symbol table";
}

// The unit's tag reads as 36, and its overlay_abi, as the loader finds and runs it, returns 36.
void expect_read_and_run_as_36(const fs::path& unit) {
    OverlayUnitFacts facts;
    EXPECT_EQ(read_facts(unit, &facts), "");
    EXPECT_TRUE(facts.has_abi);
    EXPECT_EQ(facts.abi, 36u);
    void* handle = dlopen(unit.c_str(), RTLD_LOCAL | RTLD_NOW);
    ASSERT_NE(handle, nullptr) << dlerror();
    const auto abi = reinterpret_cast<int (*)(void)>(dlsym(handle, "overlay_abi"));
    ASSERT_NE(abi, nullptr) << "the loader finds it";
    EXPECT_EQ(abi(), 36) << "what the loader runs";
    dlclose(handle);
}

// The tag is read from the symbols the loader binds by (the dynamic segment's), not from section
// headers that can say something else: a unit that returns 36 to the loader reads as 36.
TEST(OverlayUnitFile, TagComesFromTheTableTheLoaderUses) {
    testsupport::ScratchDir dir{"overlay_unit_dynamic"};
    const std::string source = "int overlay_abi(void) { return 36; }\nint overlay_abx(void) { return 37; }\n";
    for (const char* style : {"gnu", "sysv", "both"}) {
        SCOPED_TRACE(style);
        const fs::path unit = dir.path() / (std::string(style) + ".so");
        build(unit, {"/usr/bin/gcc", "-O1", std::string("-Wl,--hash-style=") + style}, source);
        std::string image = testsupport::read_text(unit);
        retype_symbol_table(image);
        ASSERT_TRUE(testsupport::write_text(unit, image));
        expect_read_and_run_as_36(unit);
    }
}

// Cuts the image's SysV hash table to its first symbol, the null one: a reader that prefers it to the
// GNU table then finds no exported symbol at all.
void cut_sysv_hash_table(std::string& image) {
    Elf64_Ehdr eh;
    std::memcpy(&eh, image.data(), sizeof eh);
    for (int i = 0; i < eh.e_shnum; ++i) {
        Elf64_Shdr sh;
        std::memcpy(&sh, image.data() + eh.e_shoff + size_t(i) * sizeof sh, sizeof sh);
        if (sh.sh_type != SHT_HASH) continue;
        const uint32_t one = 1;
        std::memcpy(image.data() + sh.sh_offset + 4, &one, sizeof one);  // nchain
        return;
    }
    FAIL() << "no SysV hash table";
}

// A unit with both hash tables is read by the GNU table, the one the loader looks names up in,
// whatever the other says.
TEST(OverlayUnitFile, BothHashTablesAreReadByTheLoadersTable) {
    testsupport::ScratchDir dir{"overlay_unit_hashes"};
    const fs::path unit = dir.path() / "both.so";
    build(unit, {"/usr/bin/gcc", "-O1", "-Wl,--hash-style=both"}, "int overlay_abi(void) { return 36; }\n");
    std::string image = testsupport::read_text(unit);
    cut_sysv_hash_table(image);
    ASSERT_TRUE(testsupport::write_text(unit, image));
    expect_read_and_run_as_36(unit);
}

// Files whose tag cannot be read without running code are refused with the reason.
TEST(OverlayUnitFile, UnreadableFilesSayWhy) {
    testsupport::ScratchDir dir{"overlay_unit_unreadable"};
    build(dir.path() / "computed.so", {"/usr/bin/gcc", "-O1"},
          "extern int seed;\nint seed = 30;\nint overlay_abi(void) { return seed + 7; }\n");
    build(dir.path() / "variable.so", {"/usr/bin/gcc", "-O1"}, "int overlay_abi = 37;\n");
    build(dir.path() / "good.so", {"/usr/bin/gcc", "-O1"});
    const std::string image = testsupport::read_text(dir.path() / "good.so");
    ASSERT_TRUE(testsupport::write_text(dir.path() / "cut.so", image.substr(0, 200)));
    ASSERT_TRUE(testsupport::write_text(dir.path() / "text.so", "not an ELF file\n"));
    std::string foreign = image;
    foreign[18] = 0x28;  // another machine: ARM
    ASSERT_TRUE(testsupport::write_text(dir.path() / "arm.so", foreign));
    const struct {
        const char* file;
        const char* reason;
    } cases[] = {
        {"computed.so", "overlay_abi does not simply return a constant"},
        {"variable.so", "overlay_abi is not a function"},
        {"cut.so", "its program headers lie outside the file"},
        {"text.so", "not an ELF file"},
        {"arm.so", "not an x86-64 ELF shared object"},
        {"missing.so", "No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        OverlayUnitFacts facts;
        EXPECT_EQ(read_facts(dir.path() / c.file, &facts), c.reason);
    }
}

// Ownership: a file must be the user's own; a folder may also be root's; neither may be writable by
// group or others.
TEST(OverlayUnitFile, TrustOfOwnerAndMode) {
    const uid_t me = 1000;
    const struct {
        uid_t owner;
        mode_t mode;
        bool root_may_own;
        const char* reason;
    } cases[] = {
        {me, S_IFREG | 0755, false, ""},
        {me, S_IFREG | 0700, true, ""},
        {0, S_IFREG | 0755, false, "x belongs to another user (uid 0)"},
        {0, S_IFDIR | 0755, true, ""},
        {0, S_IFDIR | 01777, true, "x is writable by every user"},
        {1001, S_IFDIR | 0755, true, "x belongs to another user (uid 1001)"},
        {me, S_IFREG | 0775, false, "x is writable by its group"},
        {me, S_IFREG | 0666, false, "x is writable by every user"},
        {me, S_IFLNK | 0777, true, "x is a symbolic link"},
    };
    for (const auto& c : cases) {
        struct stat st {};
        st.st_uid = c.owner;
        st.st_mode = c.mode;
        EXPECT_EQ(path_trust_problem("x", st, me, c.root_may_own), c.reason) << c.owner << " " << std::oct << c.mode;
    }
}

class OverlayUnitTrust : public ::testing::Test {
protected:
    void SetUp() override {
        memtest::boot();
        saved_floor_ = g_overlay_region_floor;
        g_overlay_region_floor = kPhys;
        std::memcpy(g_psx_ram + kPhys, kGuestCode, sizeof kGuestCode);
        overlay_watch_note_write(kPhys, sizeof kGuestCode);
        // The scratch folder is this test's cache root; it may come with any mode.
        fs::permissions(dir.path(), fs::perms(0700));
    }
    void TearDown() override {
        overlay_loader_init("", "", 0);
        g_overlay_region_floor = saved_floor_;
    }
    fs::path gcc() const { return tag_folder(dir.path(), kTitle, "gcc", kHash); }
    fs::path marker() const { return dir.path() / "unit-ran"; }
    // A BIOS-resident unit for the guest function whose constructor creates the marker.
    fs::path add_unit(const std::string& abi = "37") {
        const fs::path unit = gcc() / "00010000_00000001.so";
        compile_unit(unit, {"FUNC_ADDR_HEX=80010000", "UNIT_ABI=" + abi, "MARKER=\"" + marker().string() + "\""});
        const uint32_t crc = crc32_update(0xFFFFFFFFu, kGuestCode, sizeof kGuestCode) ^ 0xFFFFFFFFu;
        EXPECT_TRUE(testsupport::write_text(gcc() / "00010000_00000001.ranges", manifest_text(kEntry, sizeof kGuestCode, crc)));
        EXPECT_TRUE(testsupport::write_text(gcc() / "00010000_00000001.resident", "psxzorv bios resident shard v1\n"));
        return unit;
    }
    void init() { overlay_loader_init(dir.path().c_str(), kTitle, kHash); }
    testsupport::ScratchDir dir{"overlay_unit_trust"};
    uint32_t saved_floor_ = 0;
};

// The fixture's own proof: a trusted unit of this ABI is loaded at start-up and its constructor runs.
TEST_F(OverlayUnitTrust, TrustedUnitRuns) {
    add_unit();
    init();
    EXPECT_EQ(overlay_registry_stats()->loaded_units, 1) << last_msg();
    EXPECT_TRUE(fs::exists(marker()));
}

// A unit of another ABI is rejected by the preflight and, past a folder already marked, by the
// load itself, without its constructor running.
TEST_F(OverlayUnitTrust, OtherAbiNeverRuns) {
    const fs::path unit = add_unit("36");
    init();
    EXPECT_EQ(overlay_cache_count(), 0);
    EXPECT_EQ(std::string(overlay_loader_stale_cache_msg()),
              ("ABI/flavor mismatch: runtime=0x25 dll=0x24; ABI tag 0x25 only; without pathname deletion: " + unit.string())
                  .substr(0, kLastMsgChars));
    EXPECT_FALSE(fs::exists(marker()));

    ASSERT_TRUE(testsupport::write_text(gcc() / ".abi_00000025.ok", ""));
    init();
    ASSERT_EQ(overlay_cache_count(), 1) << "a marked folder is not preflighted";
    EXPECT_EQ(overlay_registry_stats()->loaded_units, 0);
    EXPECT_EQ(overlay_registry_load(unit.c_str(), nullptr), 0);
    EXPECT_EQ(last_msg().rfind("ABI/flavor mismatch: dll=0x24 runtime=0x25", 0), 0u) << last_msg();
    EXPECT_FALSE(fs::exists(marker()));
}

// A unit others could have written is refused, at the scan and at any load, naming the file and why.
TEST_F(OverlayUnitTrust, UnitsOthersCanWriteNeverRun) {
    const fs::path unit = add_unit();
    const struct {
        const char* label;
        fs::path target;  // the entry whose mode is changed
        unsigned mode;
        fs::path named;   // the entry the refusal names
        const char* why;
    } cases[] = {
        {"file writable by all", unit, 0666, unit, "is writable by every user"},
        {"file writable by its group", unit, 0775, unit, "is writable by its group"},
        {"tag folder writable by all", gcc(), 0777, gcc(), "is writable by every user"},
        {"title folder writable by its group", dir.path() / kTitle, 0775, dir.path() / kTitle, "is writable by its group"},
        {"cache root writable by all", dir.path(), 0777, dir.path(), "is writable by every user"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const fs::perms before = fs::status(c.target).permissions();
        fs::permissions(c.target, fs::perms(c.mode));
        init();
        const std::string want = "refusing overlay unit " + unit.string() + ": " + c.named.string() + " " + c.why;
        EXPECT_EQ(overlay_cache_count(), 0);
        EXPECT_EQ(last_msg(), want.substr(0, kLastMsgChars));
        EXPECT_EQ(overlay_registry_load(unit.c_str(), nullptr), 0);
        EXPECT_EQ(last_msg(), want.substr(0, kLastMsgChars));
        EXPECT_EQ(overlay_loader_prepare_published(unit.c_str()), nullptr) << "nor handed over as freshly published";
        EXPECT_EQ(last_msg(), want.substr(0, kLastMsgChars));
        EXPECT_FALSE(fs::exists(marker()));
        fs::permissions(c.target, before);
    }
    // A link named like a unit in the cache is never taken, and never loaded through; the scan names it.
    const fs::path link = gcc() / "00010000_00000002.so";
    fs::create_symlink(unit, link);
    fs::copy_file(gcc() / "00010000_00000001.ranges", gcc() / "00010000_00000002.ranges");
    ::testing::internal::CaptureStderr();
    init();
    const std::string scan = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(overlay_cache_count(), 1) << "the unit itself, not the link";
    EXPECT_NE(scan.find("psxzorv: refusing overlay unit " + link.string() + ": " + link.string() +
                        " is a symbolic link\n"),
              std::string::npos)
        << scan;
    fs::remove(marker());  // the unit itself ran
    EXPECT_EQ(overlay_registry_load(link.c_str(), nullptr), 0);
    EXPECT_EQ(last_msg(), ("refusing overlay unit " + link.string() + ": " + link.string() + " is a symbolic link").substr(0, kLastMsgChars));
    EXPECT_FALSE(fs::exists(marker()));
}

// Another owner, fed as the product's user: the file is refused, a root-owned folder is not.
TEST_F(OverlayUnitTrust, OwnerOfFileAndFolders) {
    const fs::path unit = add_unit();
    const uid_t me = geteuid();
    EXPECT_EQ(overlay_unit_trust_problem(unit, dir.path(), me), "");
    EXPECT_EQ(overlay_unit_trust_problem(unit, dir.path(), me + 1),
              unit.string() + " belongs to another user (uid " + std::to_string(me) + ")");
    EXPECT_EQ(overlay_unit_trust_problem(unit, dir.path().string() + "/", me), "") << "the root's trailing slash";
    // Outside the root only its own folder counts.
    const fs::path outside = dir.path() / "elsewhere" / "00010000_00000001.so";
    compile_unit(outside);
    fs::permissions(dir.path(), fs::perms(0777));
    EXPECT_EQ(overlay_unit_trust_problem(outside, gcc(), me), "");
    fs::permissions(dir.path(), fs::perms(0700));
}

// The walk goes on past the cache root to the data folder that holds it: whoever can write that
// folder can swap the whole cache.
TEST_F(OverlayUnitTrust, DataFolderAboveTheCacheRootCounts) {
    const fs::path data = dir.path() / "data";
    const fs::path root = data / "cache";
    const fs::path unit = tag_folder(root, kTitle, "gcc", kHash) / "00010000_00000001.so";
    compile_unit(unit);
    fs::permissions(data, fs::perms(0755));
    fs::permissions(root, fs::perms(0755));
    const uid_t me = geteuid();
    EXPECT_EQ(overlay_unit_trust_problem(unit, root, me), "");
    for (const unsigned mode : {0777u, 0775u}) {
        fs::permissions(data, fs::perms(mode));
        EXPECT_EQ(overlay_unit_trust_problem(unit, root, me),
                  data.string() + (mode == 0777u ? " is writable by every user" : " is writable by its group"));
    }
    fs::permissions(data, fs::perms(0755));
    EXPECT_EQ(overlay_unit_trust_problem(unit, root.string() + "/", me), "") << "the root's trailing slash";
}

// A freshly published unit is named by its canonical path: its folders are checked up to the
// canonical cache root, even when the root was given through a link.
TEST_F(OverlayUnitTrust, PublishedUnitIsCheckedUpToTheCanonicalRoot) {
    const fs::path real = dir.path() / "real";
    const fs::path unit = tag_folder(real, kTitle, "gcc", kHash) / "00010000_00000001.so";
    compile_unit(unit, {"FUNC_ADDR_HEX=80010000", "MARKER=\"" + marker().string() + "\""});
    fs::permissions(real, fs::perms(0755));
    fs::create_directory_symlink(real, dir.path() / "link");
    overlay_loader_init((dir.path() / "link").c_str(), kTitle, kHash);
    fs::permissions(real / kTitle, fs::perms(0777));
    const fs::path through_link = tag_folder(dir.path() / "link", kTitle, "gcc", kHash) / unit.filename();
    EXPECT_EQ(overlay_loader_prepare_published(through_link.c_str()), nullptr);
    const std::string canonical = fs::canonical(unit).string();
    EXPECT_EQ(last_msg(), ("refusing overlay unit " + canonical + ": " + fs::canonical(real / kTitle).string() +
                           " is writable by every user")
                              .substr(0, kLastMsgChars));
    EXPECT_FALSE(fs::exists(marker()));
    fs::permissions(real / kTitle, fs::perms(0755));
}

// The loader that the front end starts before the launcher holds its BIOS-resident units until the
// game runs: a start that is refused never loads any.
TEST_F(OverlayUnitTrust, HeldStartLoadsNothingUntilTheRun) {
    add_unit();
    overlay_loader_hold_until_run();
    init();
    EXPECT_EQ(overlay_cache_count(), 1);
    EXPECT_EQ(overlay_registry_stats()->loaded_units, 0);
    EXPECT_FALSE(fs::exists(marker()));
    overlay_loader_begin_run();
    EXPECT_EQ(overlay_registry_stats()->loaded_units, 1) << last_msg();
    EXPECT_TRUE(fs::exists(marker()));
    overlay_loader_begin_run();
    EXPECT_EQ(overlay_registry_stats()->loaded_units, 1) << "once";

    fs::remove(marker());
    init();
    EXPECT_EQ(overlay_registry_stats()->loaded_units, 1) << "the hold was for one start only";
}

}  // namespace overlay_unit_trust_test
