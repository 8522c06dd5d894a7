// PS-X EXE writer: header fields and text layout from ELF bytes, every refusal, and the file write.
#include "tools/psxexe/psx_exe_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "support/files.h"
#include "support/scratch_dir.h"
#include "tools/elf_builder.h"

namespace psx_exe_writer_test {

namespace {

using elf_builder::counting;
using elf_builder::get32;
using elf_builder::Spec;

constexpr uint32_t kLoad = 0x80010000;

struct Built {
    bool ok;
    std::vector<uint8_t> exe;
    std::string error;
};

Built run(const std::vector<uint8_t>& elf, const psxexe::Options& options = {}) {
    Built b;
    b.ok = psxexe::build_exe(elf, options, b.exe, b.error);
    return b;
}

Spec one_segment(size_t size = 0x40) {
    Spec spec;
    spec.segments = {{1, kLoad, counting(size), 0}};
    return spec;
}

TEST(PsxExeWriter, WritesHeaderAndPaddedText) {
    Spec spec = one_segment(0x40);
    spec.entry = kLoad + 8;
    spec.segments[0].memsz = 0x40;
    spec.symbols = {{"__bss_start", kLoad + 0x40}, {"_end", kLoad + 0x140}, {"_gp", 0x80018000}};
    const Built b = run(elf_builder::build(spec));
    ASSERT_TRUE(b.ok) << b.error;
    ASSERT_EQ(b.exe.size(), 2048u + 2048u);
    EXPECT_EQ(std::memcmp(b.exe.data(), "PS-X EXE\0\0\0\0\0\0\0\0", 16), 0);
    EXPECT_EQ(get32(b.exe, 16), kLoad + 8);
    EXPECT_EQ(get32(b.exe, 20), 0x80018000u);
    EXPECT_EQ(get32(b.exe, 24), kLoad);
    EXPECT_EQ(get32(b.exe, 28), 2048u);
    EXPECT_EQ(get32(b.exe, 32), 0u);
    EXPECT_EQ(get32(b.exe, 36), 0u);
    EXPECT_EQ(get32(b.exe, 40), kLoad + 0x40);
    EXPECT_EQ(get32(b.exe, 44), 0x100u);
    EXPECT_EQ(get32(b.exe, 48), 0u);
    EXPECT_EQ(get32(b.exe, 52), 0u);
    const char region[] = "Sony Computer Entertainment Inc. for North America area";
    EXPECT_EQ(std::memcmp(b.exe.data() + 76, region, sizeof region - 1), 0);
    for (size_t i = 76 + sizeof region - 1; i < 2048; ++i) {
        ASSERT_EQ(b.exe[i], 0) << "header byte " << i;
    }
    const std::vector<uint8_t> text(b.exe.begin() + 2048, b.exe.begin() + 2048 + 0x40);
    EXPECT_EQ(text, counting(0x40));
    for (size_t i = 2048 + 0x40; i < b.exe.size(); ++i) {
        ASSERT_EQ(b.exe[i], 0) << "padding byte " << i;
    }
}

TEST(PsxExeWriter, TextIsPaddedToWholeSectors) {
    const struct {
        size_t bytes;
        uint32_t text_size;
    } cases[] = {{4, 2048}, {2048, 2048}, {2049, 4096}, {6144, 6144}};
    for (const auto& c : cases) {
        const Built b = run(elf_builder::build(one_segment(c.bytes)));
        ASSERT_TRUE(b.ok) << b.error;
        EXPECT_EQ(get32(b.exe, 28), c.text_size) << c.bytes << " bytes";
        EXPECT_EQ(b.exe.size(), 2048u + c.text_size) << c.bytes << " bytes";
    }
}

TEST(PsxExeWriter, LaysSegmentsOutByAddressAndTakesBssFromTheLastOne) {
    // Program headers out of address order, a zero-filled gap, a note and an empty segment to skip.
    Spec spec;
    spec.segments = {{1, kLoad + 0x100, counting(8, 0xA0), 0x208},
                     {4, 0, counting(12), 0},
                     {1, kLoad + 0x800, {}, 0},
                     {1, kLoad, counting(0x10), 0}};
    const Built b = run(elf_builder::build(spec));
    ASSERT_TRUE(b.ok) << b.error;
    EXPECT_EQ(get32(b.exe, 24), kLoad);
    EXPECT_EQ(get32(b.exe, 28), 2048u);
    const uint8_t* text = b.exe.data() + 2048;
    EXPECT_EQ(std::vector<uint8_t>(text, text + 0x10), counting(0x10));
    for (size_t i = 0x10; i < 0x100; ++i) {
        ASSERT_EQ(text[i], 0) << "gap byte " << i;
    }
    EXPECT_EQ(std::vector<uint8_t>(text + 0x100, text + 0x108), counting(8, 0xA0));
    EXPECT_EQ(get32(b.exe, 40), kLoad + 0x108);
    EXPECT_EQ(get32(b.exe, 44), 0x200u);
}

TEST(PsxExeWriter, AcceptsTheLargestAllowedGap) {
    Spec spec = one_segment(0x10);
    spec.segments.push_back({1, kLoad + 0x10 + psxexe::kMaxSegmentGap, counting(4), 0});
    const Built b = run(elf_builder::build(spec));
    ASSERT_TRUE(b.ok) << b.error;
    EXPECT_EQ(get32(b.exe, 28), 0x10000u + 2048u);
}

TEST(PsxExeWriter, WritesStackAndGuardWhenAsked) {
    psxexe::Options options;
    options.set_stack = true;
    options.stack_pointer = 0x801FFF00;
    options.guard_size = 2044;  // the largest that leaves 4 bytes of a 2,048-byte text
    const Built b = run(elf_builder::build(one_segment()), options);
    ASSERT_TRUE(b.ok) << b.error;
    EXPECT_EQ(get32(b.exe, 48), 0x801FFF00u);
    EXPECT_EQ(get32(b.exe, 52), 0u);
    EXPECT_EQ(std::memcmp(b.exe.data() + 2016, "PSXZGRD1", 8), 0);
    EXPECT_EQ(get32(b.exe, 2024), 2044u);
}

TEST(PsxExeWriter, AcceptsUncachedAndUserSegmentImages) {
    for (uint32_t load : {0xA0010000u, 0x00010000u, 0x807FF800u}) {
        Spec spec;
        spec.entry = load;
        spec.segments = {{1, load, counting(0x800), 0}};
        const Built b = run(elf_builder::build(spec));
        EXPECT_TRUE(b.ok) << std::hex << load << ": " << b.error;
    }
}

struct Refusal {
    const char* name;
    std::function<std::vector<uint8_t>()> elf;
    psxexe::Options options;
    const char* message;
};

std::vector<uint8_t> with(Spec spec, const std::function<void(Spec&)>& change) {
    change(spec);
    return elf_builder::build(spec);
}

std::vector<uint8_t> patched(std::vector<uint8_t> elf, size_t at, uint32_t value) {
    elf_builder::put32(elf, at, value);
    return elf;
}

psxexe::Options guard(uint32_t size) {
    psxexe::Options o;
    o.guard_size = size;
    return o;
}

TEST(PsxExeWriter, RefusesBadInputWithOneLine) {
    const Spec base = one_segment(0x40);
    const Spec with_bss_symbols = [&] {
        Spec s = base;
        s.symbols = {{"__bss_start", kLoad + 0x40}, {"_end", kLoad + 0x80}};
        return s;
    }();
    const std::vector<Refusal> cases = {
        {"empty file", [] { return std::vector<uint8_t>{}; }, {}, "not an ELF file"},
        {"wrong magic", [] { return std::vector<uint8_t>(64, 'x'); }, {}, "not an ELF file"},
        {"truncated header", [] { return std::vector<uint8_t>{0x7F, 'E', 'L', 'F', 1, 1, 1, 0}; }, {}, "truncated"},
        {"64-bit", [&] { return with(base, [](Spec& s) { s.elf_class = 2; }); }, {}, "not 32-bit"},
        {"big-endian", [&] { return with(base, [](Spec& s) { s.elf_data = 2; }); }, {}, "not little-endian"},
        {"not MIPS", [&] { return with(base, [](Spec& s) { s.machine = 3; }); }, {}, "ELF machine 3 is not MIPS"},
        {"object file", [&] { return with(base, [](Spec& s) { s.type = 1; }); }, {}, "not a linked executable"},
        {"program headers outside", [&] { return patched(elf_builder::build(base), 28, 0x10000); }, {},
         "program header table lies outside"},
        {"no PT_LOAD", [&] { return with(base, [](Spec& s) { s.segments[0].type = 4; }); }, {},
         "no loadable segments"},
        {"segment bytes outside", [&] { return patched(elf_builder::build(base), 52 + 4, 0xFFFFFFF0); }, {},
         "beyond the end of the file"},
        {"file size over memory size", [&] { return patched(elf_builder::build(base), 52 + 20, 0x20); }, {},
         "exceeds memory size"},
        {"overlapping segments",
         [&] { return with(base, [](Spec& s) { s.segments.push_back({1, kLoad + 0x20, counting(4), 0}); }); }, {},
         "overlap"},
        {"gap too large",
         [&] {
             return with(base, [](Spec& s) {
                 s.segments.push_back({1, kLoad + 0x40 + psxexe::kMaxSegmentGap + 4, counting(4), 0});
             });
         },
         {}, "gap of 0x10004 bytes"},
        {"only BSS", [&] { return with(base, [](Spec& s) { s.segments[0] = {1, kLoad, {}, 0x100}; }); }, {},
         "hold no bytes"},
        {"load outside RAM",
         [&] {
             return with(base, [](Spec& s) {
                 s.segments[0].vaddr = 0xC0010000;
                 s.entry = 0xC0010000;
             });
         },
         {}, "does not fit in main RAM"},
        {"image past the end of RAM",
         [&] {
             return with(base, [](Spec& s) {
                 s.segments[0] = {1, 0x807FF800, counting(0x801), 0};
                 s.entry = 0x807FF800;
             });
         },
         {}, "does not fit in main RAM"},
        {"BSS past the end of RAM",
         [&] {
             return with(base, [](Spec& s) {
                 s.segments[0] = {1, 0x807FF800, counting(0x40), 0x1000};
                 s.entry = 0x807FF800;
             });
         },
         {}, "does not fit in main RAM"},
        {"entry before text", [&] { return with(base, [](Spec& s) { s.entry = kLoad - 4; }); }, {}, "entry point"},
        {"entry after text", [&] { return with(base, [](Spec& s) { s.entry = kLoad + 0x40; }); }, {},
         "entry point 0x80010040"},
        {"entry not a word", [&] { return with(base, [](Spec& s) { s.entry = kLoad + 2; }); }, {}, "entry point"},
        {"_end below __bss_start",
         [&] { return with(with_bss_symbols, [](Spec& s) { s.symbols[1].second = kLoad; }); }, {},
         "_end 0x80010000 lies below __bss_start"},
        {"BSS below load address",
         [&] {
             return with(with_bss_symbols, [](Spec& s) {
                 s.symbols = {{"__bss_start", kLoad - 0x100}, {"_end", kLoad - 0x80}};
             });
         },
         {}, "BSS 0x8000FF00-0x8000FF80"},
        {"BSS over code", [&] { return with(with_bss_symbols, [](Spec& s) { s.symbols[0].second = kLoad + 0x3C; }); },
         {}, "overlaps non-zero bytes"},
        {"symbol table link out of range",
         [&] {
             std::vector<uint8_t> elf = elf_builder::build(with_bss_symbols);
             return patched(elf, get32(elf, 32) + 40 + 24, 9);
         },
         {}, "symbol table is malformed"},
        {"section headers outside", [&] { return patched(elf_builder::build(with_bss_symbols), 32, 0xFFFFFF00); }, {},
         "section header table lies outside"},
        {"guard not a multiple of 4", [&] { return elf_builder::build(base); }, guard(6), "guard size 6"},
        {"guard over 4096", [&] { return elf_builder::build(one_segment(0x2000)); }, guard(4100), "guard size 4100"},
        {"guard leaves no text", [&] { return elf_builder::build(base); }, guard(2048), "guard size 2048"},
    };
    for (const Refusal& c : cases) {
        const Built b = run(c.elf(), c.options);
        EXPECT_FALSE(b.ok) << c.name;
        EXPECT_NE(b.error.find(c.message), std::string::npos) << c.name << ": " << b.error;
        EXPECT_EQ(b.error.find('\n'), std::string::npos) << c.name;
        EXPECT_TRUE(b.exe.empty()) << c.name;
    }
}

class PsxExeFile : public ::testing::Test {
protected:
    static std::string slurp(const std::filesystem::path& p) { return testsupport::read_text(p); }
    size_t entries() const {
        return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir_), {}));
    }
    testsupport::ScratchDir scratch_{"psxexe"};
    const std::filesystem::path& dir_ = scratch_.path();
};

TEST_F(PsxExeFile, ReplacesTheOutputAndLeavesNoTemporary) {
    const auto out = dir_ / "a.exe";
    std::ofstream(out) << "old";
    std::string error;
    ASSERT_TRUE(psxexe::write_file(out.string(), {'n', 'e', 'w', '!'}, error)) << error;
    EXPECT_EQ(slurp(out), "new!");
    EXPECT_EQ(entries(), 1u);
}

TEST_F(PsxExeFile, RefusesAnUnwritableOutput) {
    std::string error;
    EXPECT_FALSE(psxexe::write_file((dir_ / "missing" / "a.exe").string(), {1, 2}, error));
    EXPECT_NE(error.find("cannot create a temporary file"), std::string::npos) << error;

    // A folder in the way: the rename fails, the folder stays and the temporary is removed.
    std::filesystem::create_directories(dir_ / "taken.exe" / "inside");
    EXPECT_FALSE(psxexe::write_file((dir_ / "taken.exe").string(), {1, 2}, error));
    EXPECT_NE(error.find("cannot rename"), std::string::npos) << error;
    EXPECT_TRUE(std::filesystem::is_directory(dir_ / "taken.exe" / "inside"));
    EXPECT_EQ(entries(), 1u);
}

TEST_F(PsxExeFile, ReadsBackAndReportsMissingInput) {
    const auto in = dir_ / "in.elf";
    std::ofstream(in, std::ios::binary) << "abc";
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(psxexe::read_file(in.string(), bytes, error)) << error;
    EXPECT_EQ(bytes, (std::vector<uint8_t>{'a', 'b', 'c'}));
    EXPECT_FALSE(psxexe::read_file((dir_ / "none.elf").string(), bytes, error));
    EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
}

}  // namespace

}  // namespace psx_exe_writer_test
