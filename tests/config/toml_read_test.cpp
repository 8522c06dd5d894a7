// The one entry to the TOML library: what it refuses before the library sees a text, and the
// library's own errors kept whole on one line.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "config/toml_read.h"
#include "support/bounded_run.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace toml_read_test {

namespace fs = std::filesystem;

namespace {

// The refusal of `text`, or "" when it parses.
std::string refusal(const std::string& text, const std::string& name = "bad.toml") {
    try {
        PSXZorvV4::parse_toml_text(text, name);
        return {};
    } catch (const PSXZorvV4::TomlSyntaxError& e) {
        return e.what();
    }
}

TEST(TomlRead, BytesThatAreNotUtf8AreRefusedWithTheirLine) {
    const struct { std::string text; std::string error; } rows[] = {
        {"'\xff'", "byte 0xFF is not UTF-8 (line 1)"},
        {"a = 1\nb = \"\xc3\"\n", "byte 0xC3 is not UTF-8 (line 2)"},                 // cut short
        {"a = 1\n\n# \xc0\xaf\n", "byte 0xC0 is not UTF-8 (line 3)"},                // overlong '/'
        {"a = '\xe0\x80\xaf'\n", "byte 0xE0 is not UTF-8 (line 1)"},                 // overlong, 3 bytes
        {"a = '\xed\xa0\x80'\n", "byte 0xED is not UTF-8 (line 1)"},                 // a surrogate
        {"a = '\xf4\x90\x80\x80'\n", "byte 0xF4 is not UTF-8 (line 1)"},             // past U+10FFFF
        {"a = '\x80'\n", "byte 0x80 is not UTF-8 (line 1)"},
        {"a = 'caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf'\n", ""},  // UTF-8 of 2, 3 and 4 bytes
    };
    for (const auto& row : rows) EXPECT_EQ(refusal(row.text), row.error) << row.text;
    EXPECT_TRUE(PSXZorvV4::utf8_valid("Zo\xc3\xab"));
    EXPECT_FALSE(PSXZorvV4::utf8_valid("Zw\xf6lf"));
}

TEST(TomlRead, DeepNestingAndHugeTextsNeverReachTheLibrary) {
    EXPECT_EQ(refusal("a = 1\nb = " + std::string(10000, '[')), "arrays or inline tables nested deeper than 64 levels (line 2)");
    EXPECT_EQ(refusal("a = " + std::string(64, '[') + std::string(64, ']') + "\n"), "");
    EXPECT_EQ(refusal(std::string(PSXZorvV4::kTomlMaxBytes + 1, '#')), "the text is larger than 8 MiB");
    EXPECT_EQ(refusal("a = 1\nb = 99999999999999999999\n"), "integer 99999999999999999999 does not fit 64 bits (line 2)");
}

TEST(TomlRead, TheLibrarysSyntaxErrorIsKeptWholeOnOneLine) {
    const struct { const char* text; const char* error; } rows[] = {
        {"a = 1 b\n", "toml::parse_table: invalid line format (bad.toml line 1: expected newline, but got 'b'.)"},
        {"a = 1\na = 2\n",
         "toml::insert_value: value (\"a\") already exists. (bad.toml line 1: value already exists here, line 2: value "
         "defined twice)"},
        {"[program\n",
         "toml::parse_key: an invalid key appeared. (bad.toml line 1: is not a valid key) Hint: bare keys  : non-empty "
         "strings composed only of [A-Za-z0-9_-]. Hint: quoted keys: same as \"basic strings\" or 'literal strings'. "
         "Hint: dotted keys: sequence of bare or quoted keys joined with a dot."},
    };
    for (const auto& row : rows) EXPECT_EQ(refusal(row.text), row.error) << row.text;
}

TEST(TomlRead, FilesAreCappedWithAMessageNamingThem) {
    testsupport::ScratchDir dir{"toml_read"};
    const std::string path = dir.file("big.toml");
    ASSERT_TRUE(testsupport::write_text(path, "a = \"" + std::string(PSXZorvV4::kTomlMaxBytes, 'x') + "\"\n"));
    try {
        PSXZorvV4::parse_toml_file(path);
        ADD_FAILURE() << "a file past the cap was read";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), path + ": file is larger than 8 MiB; a configuration file cannot be this large");
    }
    ASSERT_TRUE(testsupport::write_text(path, "a = \"x\"\n"));
    EXPECT_EQ(PSXZorvV4::toml_string(PSXZorvV4::parse_toml_file(path), "a"), "x");
}

// settings.toml, game.toml or a manifest that is a FIFO or a link to /dev/zero is refused by name at
// once: opening the FIFO would hold the start until someone wrote to it.
TEST(TomlRead, AFileThatIsNoRegularFileIsRefusedWithoutWaiting) {
    testsupport::ScratchDir dir{"toml_read_special"};
    const std::string fifo = dir.file("settings.toml");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string zero = dir.file("game.toml");
    fs::create_symlink("/dev/zero", zero);
    for (const std::string& path : {fifo, zero}) {
        const testsupport::BoundedRun run = testsupport::run_bounded([&] {
            try {
                PSXZorvV4::parse_toml_file(path);
                std::printf("read\n");
            } catch (const std::exception& e) {
                std::printf("%s\n", e.what());
            }
            return 0;
        });
        ASSERT_TRUE(run.finished) << path << " was waited on";
        EXPECT_EQ(run.output, path + ": it is not a regular file\n");
    }
    try {
        PSXZorvV4::parse_toml_file(dir.file("none.toml"));
        ADD_FAILURE() << "a missing file was read";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "toml::parse: file open error -> " + dir.file("none.toml"));
    }
}

// Every TOML text goes through the guarded entry: no other source file calls the library's parser.
TEST(TomlRead, NoReaderCallsTheLibraryParserDirectly) {
    const fs::path root = fs::path(PSXZORV_TEST_DATA).parent_path().parent_path();
    const std::regex call(R"(toml::parse\s*[(<])");
    int files = 0;
    for (const char* area : {"config", "frontend", "devices", "runtime", "gpu", "mods", "state", "launcher", "debug",
                             "text", "platform", "bios", "tools"}) {
        if (!fs::is_directory(root / area)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(root / area)) {
            const std::string ext = entry.path().extension().string();
            if (ext != ".cpp" && ext != ".h") continue;
            ++files;
            if (entry.path().filename() == "toml_read.cpp") continue;
            std::ifstream in(entry.path());
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_FALSE(std::regex_search(text, call)) << entry.path();
        }
    }
    EXPECT_GT(files, 100);
}

}  // namespace

}  // namespace toml_read_test
