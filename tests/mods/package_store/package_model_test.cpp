// The package record's shared rules: identifiers, channels, package-relative names, whole-file
// reads and content digests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mods/package_store/package_files.h"
#include "mods/package_store/package_model.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace package_model_test {

using namespace PSXZorvV4;

TEST(ModIds, FollowTheIdentifierRule) {
    const struct {
        std::string id;
        bool valid;
    } rows[] = {
        {"a.b-c_d", true},        {"demo-2.0_x", true},     {std::string(96, 'a'), true},
        {std::string(97, 'a'), false}, {"", false},        {".a", false},
        {"a.", false},            {"Demo", false},          {"a b", false},
        {"a/b", false},           {"caf\xc3\xa9", false},   {std::string("a\0b", 3), false},
        {"-", true},              {"a..b", true},
    };
    for (const auto& row : rows) EXPECT_EQ(valid_mod_id(row.id), row.valid) << row.id;
}

TEST(ModChannels, ConvertExactWordsOnly) {
    ModChannel channel = ModChannel::developer;
    EXPECT_TRUE(mod_channel_from_name("experimental", channel));
    EXPECT_EQ(channel, ModChannel::experimental);
    EXPECT_FALSE(mod_channel_from_name("Stable", channel));
    EXPECT_EQ(channel, ModChannel::experimental);  // unchanged on refusal
    EXPECT_TRUE(mod_channel_from_name("stable", channel));
    EXPECT_EQ(channel, ModChannel::stable);
    EXPECT_EQ(mod_channel_name(ModChannel::developer), "developer");
    EXPECT_EQ(mod_channel_name(ModChannel::experimental), "experimental");
    EXPECT_EQ(mod_channel_name(static_cast<ModChannel>(7)), "stable");
}

TEST(SafeArchiveName, KeepsEveryNameInsideThePackageFolder) {
    const struct {
        std::string name;
        bool safe;
    } rows[] = {
        {"payload.bin", true},
        {"data/textures/a.png", true},
        {"./a", true},
        {"a//b", true},
        {std::string(512, 'a'), true},
        {std::string(513, 'a'), false},
        {"", false},
        {"/etc/passwd", false},
        {"C:stuff", false},
        {"c:/x", false},
        {"../b", false},
        {"a/..", false},
        {"a/../b", false},  // no ".." element at all, even one that normalises away
        {"a/", false},
        {".", false},
        {"a/.", false},
        {"\\x", false},
        {"a\\..\\..\\x", false},  // a backslash separates on some hosts
        {"a\\b", false},
        {std::string("a\0b", 3), false},
        {"..a", true},
        {"a..", true},
    };
    for (const auto& row : rows) EXPECT_EQ(safe_archive_name(row.name), row.safe) << row.name;
}

TEST(ReadFile, ReadsWholeFilesAndNamesWhatFailed) {
    testsupport::ScratchDir folder("read-file");
    const std::string path = folder.file("payload.bin");
    ASSERT_TRUE(testsupport::write_bytes(path, {0, 1, 2, 255}));
    std::vector<uint8_t> bytes{9};
    std::string error = "untouched";
    EXPECT_TRUE(read_file(path, bytes, &error));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 1, 2, 255}));
    EXPECT_EQ(error, "untouched");

    ASSERT_TRUE(testsupport::write_bytes(folder.file("empty.bin"), {}));
    EXPECT_TRUE(read_file(folder.file("empty.bin"), bytes, &error));
    EXPECT_TRUE(bytes.empty());

    EXPECT_FALSE(read_file(folder.file("missing.bin"), bytes, &error));
    EXPECT_EQ(error, "cannot open " + folder.file("missing.bin"));
    EXPECT_FALSE(read_file(folder.path(), bytes, nullptr));  // a folder is no file

    // One byte over the limit: a sparse file, so nothing large is written.
    const std::string large = folder.file("large.bin");
    std::filesystem::resize_file((testsupport::write_bytes(large, {}), large), kModFileMaxBytes + 1);
    EXPECT_FALSE(read_file(large, bytes, &error));
    EXPECT_EQ(error, "archive is too large");
    EXPECT_TRUE(bytes.empty());
}

TEST(FingerprintText, IsLowercaseSha256Hex) {
    EXPECT_EQ(fingerprint_text(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(fingerprint_text("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace package_model_test
