// Translation tables: the TOML format, the language choice, strict hexadecimal, bad files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <mutex>
#include <string>

#include "support/files.h"
#include "support/scratch_dir.h"
#include "text/tables/xlate_state.h"

namespace xlate_tables_test {

using testsupport::ScopedEnv;
using testsupport::ScratchDir;

class XlateTables : public ::testing::Test {
protected:
    void SetUp() override { xlate_state_reset(); }
    void TearDown() override { xlate_state_reset(); }

    // Writes one table file into translations/ and loads the folder in `lang`.
    std::string load(const std::string& toml, const char* lang = "en") {
        write(toml, "a.toml");
        return load_folder(lang);
    }
    // Files and folders only their owner can write, whatever the umask: tables are passed over otherwise.
    void write(const std::string& toml, const std::string& name) {
        std::filesystem::create_directories(dir.path() / "translations");
        std::filesystem::permissions(dir.path(), std::filesystem::perms(0755));
        std::filesystem::permissions(dir.path() / "translations", std::filesystem::perms(0755));
        ASSERT_TRUE(testsupport::write_text(dir.path() / "translations" / name, toml));
        std::filesystem::permissions(dir.path() / "translations" / name, std::filesystem::perms(0644));
    }
    std::string load_folder(const char* lang) {
        testing::internal::CaptureStderr();
        text_xlate_init(dir.path().c_str(), lang);
        return testing::internal::GetCapturedStderr();
    }
    const TableEntry* entry(const std::vector<uint8_t>& bytes) {
        auto& e = xlate_state().entries;
        auto it = e.find(text_key(bytes.data(), bytes.size()));
        return it == e.end() ? nullptr : &it->second;
    }

    ScratchDir dir{"xlate_tables"};
    ScopedEnv lang_env{"PSX_LANG", nullptr};
    ScopedEnv capture_env{"PSX_XLATE_CAPTURE", nullptr};
};

TEST(XlateTextKey, StartsFromTheProjectValueNotTheFnvBasis) {
    EXPECT_EQ(text_key(nullptr, 0), 0x14650FB0739D0383ull);
    const uint8_t a = 'a';
    EXPECT_EQ(text_key(&a, 1), (0x14650FB0739D0383ull ^ 'a') * 0x100000001B3ull);
}

TEST(XlateHex, StrictDigitsAndHalfwords) {
    struct Case {
        const char* text;
        std::vector<uint8_t> bytes;
        std::vector<uint16_t> halfwords;
    };
    const Case cases[] = {
        {"8260", {0x82, 0x60}, {0x6082}},
        {"3412", {0x34, 0x12}, {0x1234}},
        {"aBcD", {0xAB, 0xCD}, {0xCDAB}},
        {"82608", {0x82, 0x60}, {0x6082}},  // the odd final digit is ignored
        {"8260 8261", {}, {}},             // a blank anywhere empties the value
        {"0x8260", {}, {}},
        {"82g0", {}, {}},
        {"", {}, {}},
        {"8", {}, {}},
        {"826061", {0x82, 0x60, 0x61}, {}},  // three bytes give no halfwords
    };
    for (const Case& c : cases) {
        EXPECT_EQ(xlate_hex_bytes(c.text), c.bytes) << c.text;
        EXPECT_EQ(xlate_hex_halfwords(c.text), c.halfwords) << c.text;
    }
}

// Tables are found by their folder's name: a file of another user's, one others can write or one
// in a folder others can write is passed over with one line, and the rest still load.
TEST_F(XlateTables, TablesThePlayerCannotTrustArePassedOver) {
    const std::string table = "[[entry]]\nsrc_hex = \"8260\"\nen = \"Hi\"\n";
    write(table, "good.toml");
    write("[[entry]]\nsrc_hex = \"8261\"\nen = \"Planted\"\n", "planted.toml");
    const std::filesystem::path planted = dir.path() / "translations" / "planted.toml";
    const std::string line = "psxzorv: passing over " + planted.string() + ": ";
    struct Case {
        const char* label;
        std::filesystem::path changed;
        unsigned mode;
        uid_t owner;
        std::string says;
    };
    std::vector<Case> cases = {
        {"writable by every user", planted, 0666, geteuid(), planted.string() + " is writable by every user\n"},
        {"writable by its group", planted, 0664, geteuid(), planted.string() + " is writable by its group\n"},
    };
    if (geteuid() == 0) cases.push_back({"another user's", planted, 0644, 4242, planted.string() + " belongs to another user (uid 4242)\n"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::filesystem::permissions(c.changed, std::filesystem::perms(c.mode));
        ASSERT_EQ(chown(c.changed.c_str(), c.owner, c.owner), 0);
        const std::string out = load_folder("en");
        EXPECT_NE(out.find(line + c.says), std::string::npos) << out;
        EXPECT_NE(out.find("from 1 file(s)"), std::string::npos) << out;
        EXPECT_NE(entry({0x82, 0x60}), nullptr);
        EXPECT_EQ(entry({0x82, 0x61}), nullptr) << "the planted table is not loaded";
        std::filesystem::permissions(c.changed, std::filesystem::perms(0644));
        ASSERT_EQ(chown(c.changed.c_str(), geteuid(), getegid()), 0);
    }
    std::filesystem::permissions(dir.path() / "translations", std::filesystem::perms(01777));
    const std::string out = load_folder("en");
    EXPECT_NE(out.find("from 0 file(s)"), std::string::npos) << out;
    EXPECT_NE(out.find((dir.path() / "translations").string() + " is writable by every user\n"), std::string::npos) << out;
    std::filesystem::permissions(dir.path() / "translations", std::filesystem::perms(0755));
    EXPECT_NE(load_folder("en").find("from 2 file(s)"), std::string::npos);
}

TEST_F(XlateTables, LanguageKeyWinsEvenWithAWrongType) {
    const std::string out = load(R"(
[[entry]]
src_hex = "8260"
fr = "Bonjour"
en = "Hello"
[[entry]]
src_hex = "8261"
en = "Only English"
term = "ffff"
[[entry]]
src_hex = "8262"
fr = 5
en = "Skipped"
)",
                                 "fr");
    ASSERT_NE(entry({0x82, 0x60}), nullptr);
    EXPECT_EQ(entry({0x82, 0x60})->text, "Bonjour");
    EXPECT_EQ(entry({0x82, 0x60})->term, 1);
    EXPECT_EQ(entry({0x82, 0x61})->text, "Only English");
    EXPECT_EQ(entry({0x82, 0x61})->term, 2);
    EXPECT_EQ(entry({0x82, 0x62}), nullptr);
    EXPECT_NE(out.find("[xlate] loaded 2 entries + 0 glyph-labels + 0 vram-patches + 0 msg-inplace from 1 file(s) in " +
                       (dir.path() / "translations").string() + " (lang=fr apply=on)\n"),
              std::string::npos)
        << out;
}

TEST_F(XlateTables, DisabledLanguagesLoadEntriesButApplyNothing) {
    const std::string toml = R"(
[[entry]]
src_hex = "8260"
en = "A"
ram_addr = 0x80020000
[[glyph_label]]
addr = 0x80020100
src_hex = "82608261"
en = "AB"
[[msg_sep]]
addr = 0x80020200
)";
    for (const char* lang : {"jp", "off", ""}) {
        const std::string out = load(toml, "en");
        EXPECT_TRUE(xlate_state().apply);
        testing::internal::CaptureStderr();
        text_xlate_set_language(lang);
        const std::string off = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(xlate_state().apply) << lang;
        EXPECT_NE(off.find("loaded 1 entries + 0 glyph-labels + 0 vram-patches + 1 msg-inplace from 1 file(s)"),
                  std::string::npos)
            << off;
        EXPECT_NE(off.find("apply=off)"), std::string::npos) << off;
        EXPECT_NE(entry({0x82, 0x60}), nullptr);
        EXPECT_TRUE(xlate_state().glyph_labels.empty());
        EXPECT_TRUE(xlate_state().seps.empty());
        xlate_state_reset();
    }
}

TEST_F(XlateTables, ElementRules) {
    load(R"(
[[entry]]
src_hex = "8260"
en = "first"
[[entry]]
src_hex = "8260"
en = "later"
term = "none"
[[entry]]
en = "no source"
[[entry]]
src_hex = "8263"
en = ""
ram_addr = 0x80020000
[[glyph_label]]
addr = 0x80020100
src_hex = "82608261"
en = "AB"
[[glyph_label]]
addr = 0x80020100
src_hex = "82608261"
en = "narrow"
width = 3
[[glyph_label]]
addr = "0x80020100"
src_hex = "8260"
en = "string address reads as 0"
[[vram_patch]]
src_hex = "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
en_hex = "010001000100010001000100010001000100010001000100010001000100010001000100010001000100010001000100"
x = 1000
y = 0
w = 24
h = 1
[[vram_patch]]
src_hex = "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
en_hex = "01000100010001000100010001000100010001000100010001000100010001000100010001000100010001000100010001"
x = 1000
y = 0
w = 25
h = 1
[[vram_patch]]
src_hex = "0000"
en_hex = "010001"
x = 0
y = 0
w = 1
h = 1
[[msg_sep]]
addr = 0x80020200
[[msg_sep]]
addr = 0
other = 1
)");
    const XlateState& s = xlate_state();
    EXPECT_EQ(entry({0x82, 0x60})->text, "later");
    EXPECT_EQ(entry({0x82, 0x60})->term, 0);
    EXPECT_EQ(s.entries.size(), 1u);
    EXPECT_TRUE(s.inplace.empty());
    ASSERT_EQ(s.glyph_labels.size(), 1u);
    EXPECT_EQ(s.glyph_labels[0].width, 4u);  // the width of the source bytes
    ASSERT_EQ(s.vram_patches.size(), 1u);
    EXPECT_EQ(s.vram_patches[0].w, 24);
    ASSERT_EQ(s.seps.size(), 1u);
    EXPECT_EQ(s.glyph_pending.load(), 1);
    EXPECT_EQ(s.vram_patch_count.load(), 1);
    EXPECT_EQ(s.sep_pending.load(), 1);
}

// The rectangle is checked before its values are narrowed: sums that overflow 32 bits are refused.
TEST_F(XlateTables, VramPatchOutsideVramIsRefused) {
    struct Case {
        const char* x;
        const char* y;
        const char* w;
        bool accepted;
    };
    const Case cases[] = {
        {"2147483647", "0", "1", false}, {"1023", "0", "1", true},   {"0", "2147483647", "1", false},
        {"4294967296", "0", "1", false}, {"0", "0", "4294967297", false}, {"1023", "511", "1", true},
    };
    for (const Case& c : cases) {
        load(std::string("[[vram_patch]]\nsrc_hex = \"0000\"\nen_hex = \"0100\"\nx = ") + c.x + "\ny = " + c.y +
             "\nw = " + c.w + "\nh = 1\n");
        EXPECT_EQ(xlate_state().vram_patches.size(), c.accepted ? 1u : 0u) << c.x << " " << c.y << " " << c.w;
    }
}

TEST_F(XlateTables, PsxLangOverridesStartAndLaterChanges) {
    ScopedEnv fr("PSX_LANG", "fr");
    load("[[entry]]\nsrc_hex = \"8260\"\nfr = \"Oui\"\nde = \"Ja\"\n", "de");
    EXPECT_EQ(xlate_state().lang, "fr");
    text_xlate_set_language("de");
    EXPECT_EQ(xlate_state().lang, "fr");
    EXPECT_EQ(entry({0x82, 0x60})->text, "Oui");
}

TEST_F(XlateTables, FolderWithoutTablesOrMissing) {
    EXPECT_EQ(load_folder("en"), "");  // no translations folder: nothing printed
    EXPECT_FALSE(xlate_state().apply);
    write("[[entry]]\nsrc_hex = \"8260\"\nen = \"A\"\n", "notes.txt");
    const std::string out = load_folder("en");
    EXPECT_NE(out.find("loaded 0 entries + 0 glyph-labels + 0 vram-patches + 0 msg-inplace from 0 file(s)"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("apply=off"), std::string::npos);
}

// A bad file is named in one line and skipped whole; the others load and the lock is free.
TEST_F(XlateTables, BadFilesAreSkippedWithOneLine) {
    write("[[entry]]\nsrc_hex = \"8260\"\nen = \"Good\"\n", "good.toml");
    write("entry = [ 5 ]\n", "element.toml");
    write("[[entry]]\nsrc_hex = \"8261\"\nen = \"bad \xC3\x28\"\n", "utf8.toml");
    write("[[entry\n", "syntax.toml");
    write("[[entry]]\nsrc_hex = \"8262\"\nen = \"Half\"\n[[glyph_label]]\naddr = 5\n[[glyph_label]]\n", "fine.toml");
    write("[[entry]]\nsrc_hex = \"8263\"\nen = \"Before\"\n[[msg_sep]]\naddr = 4\nmsg_sep2 = 1\n", "ok2.toml");
    write("glyph_label = [ {addr = 1}, \"x\" ]\n[[entry]]\nsrc_hex = \"8264\"\nen = \"Lost\"\n", "late.toml");
    write(std::string(20u << 20, '#'), "huge.toml");
    const std::string out = load_folder("en");
    for (const char* name : {"element.toml", "utf8.toml", "syntax.toml", "late.toml", "huge.toml"}) {
        const size_t at = out.find(std::string("[xlate] skipped ") + (dir.path() / "translations" / name).string());
        ASSERT_NE(at, std::string::npos) << name << "\n" << out;
        EXPECT_EQ(out.find("\n", at), out.find("\n", at + 1)) << "one line for " << name;
    }
    EXPECT_NE(out.find("element.toml: "), std::string::npos);
    EXPECT_NE(out.find("line 1"), std::string::npos) << out;  // the type error names the line
    EXPECT_NE(out.find("from 3 file(s)"), std::string::npos) << out;
    EXPECT_NE(entry({0x82, 0x60}), nullptr);
    EXPECT_NE(entry({0x82, 0x62}), nullptr);
    EXPECT_NE(entry({0x82, 0x63}), nullptr);
    EXPECT_EQ(entry({0x82, 0x64}), nullptr);  // nothing of a skipped file stays
    std::unique_lock<std::mutex> lock(g_mtx, std::try_to_lock);
    EXPECT_TRUE(lock.owns_lock());
}

TEST_F(XlateTables, CaptureSwitchFromTheEnvironment) {
    for (const auto& [value, expected] : std::vector<std::pair<const char*, bool>>{{"1", true}, {"0", false}}) {
        ScopedEnv capture("PSX_XLATE_CAPTURE", value);
        load_folder("en");
        EXPECT_EQ(xlate_state().capture.load(), expected) << value;
    }
    xlate_state().capture = true;
    ScopedEnv other("PSX_XLATE_CAPTURE", "yes");
    load_folder("en");
    EXPECT_TRUE(xlate_state().capture);
}

}  // namespace xlate_tables_test
