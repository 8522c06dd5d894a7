// psxexe command line: exit codes, the one-line error and the output left alone on refusal.
#include <gtest/gtest.h>

#include "tool_runner.h"

#include <filesystem>

#include "support/files.h"
#include "support/scratch_dir.h"
#include "tools/elf_builder.h"

namespace psxexe_cli_test {

namespace {

namespace fs = std::filesystem;

class PsxExeCli : public ::testing::Test {
protected:
    // Runs psxexe with `args`; returns its exit status, stderr in `err`.
    int run(const std::vector<std::string>& args, std::string& err) const { return run_tool("psxexe", args, err); }

    static std::string slurp(const fs::path& p) { return testsupport::read_text(p); }

    std::string path(const char* name) const { return scratch_.file(name); }

    void write(const char* name, const std::vector<uint8_t>& bytes) const { testsupport::write_bytes(dir_ / name, bytes); }

    testsupport::ScratchDir scratch_{"psxexe_cli"};
    const fs::path& dir_ = scratch_.path();
};

TEST_F(PsxExeCli, ConvertsAnElfWithStackOption) {
    elf_builder::Spec spec;
    spec.segments = {{1, 0x80010000, elf_builder::counting(16), 0}};
    write("in.elf", elf_builder::build(spec));
    std::string err;
    ASSERT_EQ(run({"--sp", "0x801FFF00", path("in.elf"), path("out.exe")}, err), 0) << err;
    const std::string exe = slurp(dir_ / "out.exe");
    ASSERT_EQ(exe.size(), 4096u);
    EXPECT_EQ(exe.substr(0, 8), "PS-X EXE");
    EXPECT_EQ(exe.substr(48, 4), std::string("\x00\xFF\x1F\x80", 4));
}

TEST_F(PsxExeCli, RefusalKeepsTheOldOutput) {
    write("bad.elf", {'n', 'o', 't', ' ', 'e', 'l', 'f'});
    write("out.exe", {'o', 'l', 'd'});
    std::string err;
    EXPECT_EQ(run({path("bad.elf"), path("out.exe")}, err), 1);
    EXPECT_EQ(err, "psxexe: " + (dir_ / "bad.elf").string() + ": not an ELF file\n");
    EXPECT_EQ(slurp(dir_ / "out.exe"), "old");
}

TEST_F(PsxExeCli, UsageErrors) {
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{}, "usage: psxexe"},
        {{"a.elf"}, "usage: psxexe"},
        {{"a.elf", "b.exe", "c.exe"}, "too many arguments"},
        {{"--sp"}, "--sp needs a number"},
        {{"--sp", "0x1G", "a.elf", "b.exe"}, "--sp needs a number"},
        {{"--sp", "0x100000000", "a.elf", "b.exe"}, "--sp needs a number"},
        {{"--guard", "-4", "a.elf", "b.exe"}, "--guard needs a number"},
        {{"--guard", "0", "a.elf", "b.exe"}, "--guard needs a non-zero size"},
        {{"--fast", "a.elf", "b.exe"}, "unknown option --fast"},
    };
    for (const auto& c : cases) {
        std::string err;
        EXPECT_EQ(run(c.args, err), 2) << joined(c.args);
        EXPECT_NE(err.find(c.message), std::string::npos) << joined(c.args) << ": " << err;
    }
}

TEST_F(PsxExeCli, MissingInputIsOneLine) {
    std::string err;
    EXPECT_EQ(run({path("none.elf"), path("out.exe")}, err), 1);
    EXPECT_EQ(err.rfind("psxexe: cannot open ", 0), 0u) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
    EXPECT_FALSE(fs::exists(dir_ / "out.exe"));
}

}  // namespace

}  // namespace psxexe_cli_test
