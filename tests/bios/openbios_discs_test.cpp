// The open BIOS on discs mastered here: SYSTEM.CNF forms it boots from, the stack and gp it gives
// the program, and the clear error line plus clean end for each disc or drive it cannot boot.
#include "openbios_machine.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/guest_disc.h"

namespace openbios_test {
namespace openbios_discs_test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

struct DiscFile {
    std::string path;  // in the disc's tree, "/" between folders
    Bytes bytes;
};

Bytes read_demo_file(const std::string& name) {
    std::ifstream in(std::string(PSXZORV_DEMO_DIR) + "/tree/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}
Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }
void put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// Masters the files into an ISO image in this test's own folder; returns its path.
std::string master(const std::vector<DiscFile>& files) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    for (char& c : name)
        if (c == '/') c = '_';
    const fs::path dir = fresh_folder(name);
    fs::create_directories(dir / "tree");
    for (const DiscFile& f : files) {
        const fs::path path = dir / "tree" / f.path;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(f.bytes.data()), f.bytes.size());
    }
    const std::string iso = (dir / "disc.iso").string();
    // xorriso has been seen to report a failure once on a loaded machine: one more try before failing.
    EXPECT_TRUE(testsupport::master_iso(dir / "tree", iso, "OPENBIOS_TEST") ||
                testsupport::master_iso(dir / "tree", iso, "OPENBIOS_TEST"));
    return iso;
}

// ---- discs it boots ----

struct BootCase {
    const char* label;
    const char* system_cnf;
    const char* exe_path;
    uint32_t header_sp;  // PS-X EXE stack base (size 0x800 added) when non-zero
    uint32_t header_gp;
    const char* started;  // the BIOS's start line
    const char* hello;    // the demo's first line
};

const BootCase kBootCases[] = {
    {"CrLfWithStack", "BOOT = cdrom:\\DEMO.EXE;1\r\nTCB = 4\r\nEVENT = 10\r\nSTACK = 801FFF00\r\n", "DEMO.EXE", 0, 0,
     "openbios: starting DEMO.EXE at 80010000", "demo: hello from the demo disc (sp=801fff00 gp=00000000)"},
    {"LowerCaseLfDefaultStack", "boot=cdrom:demo.exe\n", "DEMO.EXE", 0, 0, "openbios: starting demo.exe at 80010000",
     "demo: hello from the demo disc (sp=801ffff0 gp=00000000)"},
    {"KeysBeforeBootNoSlash", "TCB = 2\r\nSTACK = 801F0000\r\nBOOT = cdrom:DEMO.EXE;1\r\n", "DEMO.EXE", 0, 0,
     "openbios: starting DEMO.EXE at 80010000", "demo: hello from the demo disc (sp=801f0000 gp=00000000)"},
    {"Folder", "BOOT = cdrom:\\GAME\\DEMO.EXE;1\r\n", "GAME/DEMO.EXE", 0, 0,
     "openbios: starting GAME/DEMO.EXE at 80010000", "demo: hello from the demo disc (sp=801ffff0 gp=00000000)"},
    {"FolderNameFoundInRoot", "BOOT = cdrom:\\GONE\\DEMO.EXE;1\r\n", "DEMO.EXE", 0, 0,
     "openbios: starting GONE/DEMO.EXE at 80010000", "demo: hello from the demo disc (sp=801ffff0 gp=00000000)"},
    {"HeaderStackAndGpWin", "BOOT = cdrom:\\DEMO.EXE;1\r\nSTACK = 801FFF00\r\n", "DEMO.EXE", 0x801E0000u,
     0x80012340u, "openbios: starting DEMO.EXE at 80010000",
     "demo: hello from the demo disc (sp=801e0800 gp=80012340)"},
};

class OpenBiosBoots : public OpenBiosMachine, public ::testing::WithParamInterface<BootCase> {};

TEST_P(OpenBiosBoots, SystemCnfFormsStartTheProgramWithItsStack) {
    const BootCase& c = GetParam();
    Bytes exe = read_demo_file("SLUS_999.99");
    ASSERT_GT(exe.size(), 2048u);
    if (c.header_sp) {
        put32(exe, 0x30, c.header_sp);
        put32(exe, 0x34, 0x800);
    }
    put32(exe, 0x14, c.header_gp);
    ASSERT_TRUE(fake_cdrom::insert(master({{"SYSTEM.CNF", text(c.system_cnf)},
                                           {c.exe_path, exe},
                                           {"TEX.BIN", read_demo_file("TEX.BIN")}})));
    boot();
    ASSERT_TRUE(ended);
    const std::vector<std::string> lines = tty_lines();
    ASSERT_EQ(lines.size(), 7u) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[1], c.started);
    EXPECT_EQ(lines[2], c.hello);
    EXPECT_EQ(lines[6], "openbios: program returned 00000000");
}

INSTANTIATE_TEST_SUITE_P(Forms, OpenBiosBoots, ::testing::ValuesIn(kBootCases),
                         [](const auto& info) { return std::string(info.param.label); });

// ---- discs and drives it cannot boot from ----

struct FailCase {
    const char* label;
    std::vector<DiscFile> (*files)();
    const char* error;  // the line after the banner, the last one printed
};

std::vector<DiscFile> no_system_cnf() { return {{"README.TXT", text("no boot file here\n")}}; }
std::vector<DiscFile> no_cdrom_name() { return {{"SYSTEM.CNF", text("BOOT = DEMO.EXE\r\n")}}; }
std::vector<DiscFile> missing_exe() { return {{"SYSTEM.CNF", text("BOOT = cdrom:\\NOPE.EXE;1\r\n")}}; }
std::vector<DiscFile> bad_magic() {
    return {{"SYSTEM.CNF", text("BOOT = cdrom:\\BAD.EXE;1\r\n")}, {"BAD.EXE", Bytes(4096, 'X')}};
}
std::vector<DiscFile> header_only() {
    Bytes exe = read_demo_file("SLUS_999.99");
    exe.resize(2048);
    return {{"SYSTEM.CNF", text("BOOT = cdrom:\\SHORT.EXE;1\r\n")}, {"SHORT.EXE", exe}};
}
// The demo's own header with its bss fields cleared, so that refusals print fixed values.
Bytes demo_exe_without_bss() {
    Bytes exe = read_demo_file("SLUS_999.99");
    put32(exe, 0x28, 0);
    put32(exe, 0x2C, 0);
    return exe;
}
std::vector<DiscFile> text_over_kernel() {
    Bytes exe = demo_exe_without_bss();
    put32(exe, 0x18, 0x80000000u);
    put32(exe, 0x1C, 0x800);
    return {{"SYSTEM.CNF", text("BOOT = cdrom:\\DEMO.EXE;1\r\n")}, {"DEMO.EXE", exe}};
}
std::vector<DiscFile> text_longer_than_file() {
    Bytes exe = demo_exe_without_bss();
    put32(exe, 0x1C, 0x00100000u);
    return {{"SYSTEM.CNF", text("BOOT = cdrom:\\DEMO.EXE;1\r\n")}, {"DEMO.EXE", exe}};
}
std::vector<DiscFile> bss_over_kernel() {
    Bytes exe = demo_exe_without_bss();
    put32(exe, 0x1C, 0x800);
    put32(exe, 0x28, 0x80001000u);
    put32(exe, 0x2C, 0x100);
    return {{"SYSTEM.CNF", text("BOOT = cdrom:\\DEMO.EXE;1\r\n")}, {"DEMO.EXE", exe}};
}
std::vector<DiscFile> folder_as_exe() {
    return {{"SYSTEM.CNF", text("BOOT = cdrom:\\DEMO.EXE;1\r\n")}, {"DEMO.EXE/INSIDE.TXT", text("x")}};
}

const FailCase kFailCases[] = {
    {"NoSystemCnf", no_system_cnf, "openbios: no SYSTEM.CNF on the disc"},
    {"NoCdromName", no_cdrom_name, "openbios: SYSTEM.CNF names no cdrom: boot file"},
    {"MissingExe", missing_exe, "openbios: boot file NOPE.EXE not found on the disc"},
    {"FolderInsteadOfExe", folder_as_exe, "openbios: boot file DEMO.EXE not found on the disc"},
    {"BadMagic", bad_magic, "openbios: BAD.EXE is not a PS-X EXE"},
    {"HeaderOnly", header_only, "openbios: SHORT.EXE is not a PS-X EXE (2048 bytes)"},
    {"TextOverKernel", text_over_kernel,
     "openbios: DEMO.EXE has a bad header (text 80000000+800, bss 00000000+0, entry 80010000)"},
    {"TextLongerThanFile", text_longer_than_file,
     "openbios: DEMO.EXE has a bad header (text 80010000+100000, bss 00000000+0, entry 80010000)"},
    {"BssOverKernel", bss_over_kernel,
     "openbios: DEMO.EXE has a bad header (text 80010000+800, bss 80001000+100, entry 80010000)"},
};

class OpenBiosRefuses : public OpenBiosMachine, public ::testing::WithParamInterface<FailCase> {};

TEST_P(OpenBiosRefuses, PrintsOneClearLineAndEndsTheRun) {
    const FailCase& c = GetParam();
    ASSERT_TRUE(fake_cdrom::insert(master(c.files())));
    boot();
    EXPECT_TRUE(ended) << "the run ends at the guest's top level";
    EXPECT_EQ(tty_lines(), (std::vector<std::string>{"openbios: psxzorv open BIOS", c.error}));
    EXPECT_EQ(cpu.cop0[PSX_COP0_SR] & 1u, 0u);
}

INSTANTIATE_TEST_SUITE_P(Discs, OpenBiosRefuses, ::testing::ValuesIn(kFailCases),
                         [](const auto& info) { return std::string(info.param.label); });

using OpenBiosLoad = OpenBiosMachine;

TEST_F(OpenBiosLoad, ClearsTheHeadersBssBeforeTheProgramStarts) {
    constexpr uint32_t kBss = 0x80100000u, kBssSize = 0x100;
    Bytes exe = read_demo_file("SLUS_999.99");
    put32(exe, 0x28, kBss);
    put32(exe, 0x2C, kBssSize);
    ASSERT_TRUE(fake_cdrom::insert(master({{"SYSTEM.CNF", text("BOOT = cdrom:\\DEMO.EXE;1\r\n")},
                                           {"DEMO.EXE", exe},
                                           {"TEX.BIN", read_demo_file("TEX.BIN")}})));
    for (uint32_t i = 0; i < kBssSize + 8; i += 4) psx_write_word(kBss - 4 + i, 0xA5A5A5A5u);
    boot();
    ASSERT_TRUE(ended);
    EXPECT_EQ(word_at(kBss - 4), 0xA5A5A5A5u) << "the word before the bss is kept";
    for (uint32_t i = 0; i < kBssSize; i += 4) ASSERT_EQ(word_at(kBss + i), 0u) << std::hex << kBss + i;
    EXPECT_EQ(word_at(kBss + kBssSize), 0xA5A5A5A5u) << "the word after the bss is kept";
}

using OpenBiosDrive = OpenBiosMachine;

TEST_F(OpenBiosDrive, EmptyTrayGivesTheDriveErrorAndEndsTheRun) {
    boot();
    EXPECT_TRUE(ended);
    EXPECT_EQ(tty_lines(), (std::vector<std::string>{"openbios: psxzorv open BIOS",
                                                     "openbios: CD-ROM Setloc failed (INT5, stat 03, error 80)"}));
}

TEST_F(OpenBiosDrive, ImageWithoutVolumeDescriptorIsRefused) {
    const fs::path dir = fresh_folder("no_volume");
    const std::string image = (dir / "blank.iso").string();
    std::ofstream(image, std::ios::binary).write(std::string(2048 * 40, '\0').data(), 2048 * 40);
    ASSERT_TRUE(fake_cdrom::insert(image));
    boot();
    EXPECT_TRUE(ended);
    EXPECT_EQ(tty_lines(), (std::vector<std::string>{"openbios: psxzorv open BIOS",
                                                     "openbios: no ISO9660 volume on the disc"}));
}

}  // namespace
}  // namespace openbios_discs_test
}  // namespace openbios_test
