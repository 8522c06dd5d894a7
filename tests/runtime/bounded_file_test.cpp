// Reading outside files: regular files only, opened without waiting, never past their bound; the
// reason of each refusal, and errno telling a missing file from one that is refused.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

#include "runtime/bounded_file.h"
#include "support/bounded_run.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace bounded_file_test {

namespace {

namespace fs = std::filesystem;

TEST(BoundedFile, OnlyARegularFileWithinItsBoundIsRead) {
    testsupport::ScratchDir dir{"bounded_file"};
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir.file("zero"));
    fs::create_directories(dir.path() / "folder");
    ASSERT_TRUE(testsupport::write_text(dir.file("empty"), ""));
    ASSERT_TRUE(testsupport::write_text(dir.file("four"), "abcd"));
    ASSERT_TRUE(testsupport::write_text(dir.file("five"), "abcde"));
    fs::create_symlink(dir.file("four"), dir.file("link"));
    struct Case {
        const char* name;
        bool read;
        const char* text;
        const char* reason;
        bool missing;
    } const cases[] = {
        {"four", true, "abcd", "", false},
        {"link", true, "abcd", "", false},
        {"empty", true, "", "", false},
        {"five", false, "", "it is larger than 4 bytes", false},
        {"fifo", false, "", "it is not a regular file", false},
        {"zero", false, "", "it is not a regular file", false},
        {"folder", false, "", "it is a folder", false},
        {"none", false, "", "No such file or directory", true},
        {"four/below", false, "", "Not a directory", true},
    };
    // In a child with a time limit: a reader that waits on the FIFO or reads /dev/zero fails here.
    const testsupport::BoundedRun run = testsupport::run_bounded([&] {
        for (const Case& c : cases) {
            std::string text = "stale";
            std::string reason = "stale";
            const bool read = bounded_file_read_text(dir.file(c.name), 4, &text, &reason);
            const bool missing = errno == ENOENT || errno == ENOTDIR;
            std::string opened_reason;
            FILE* file = bounded_file_open(dir.file(c.name).c_str(), 4, &opened_reason);
            if (file != nullptr) std::fclose(file);
            std::printf("%s:%d:%s:%s:%d:%d:%s\n", c.name, read, text.c_str(), reason.c_str(), read ? 0 : missing,
                        file != nullptr, opened_reason.c_str());
        }
        return 0;
    });
    ASSERT_TRUE(run.finished) << run.output;
    std::string expected;
    for (const Case& c : cases) {
        expected += std::string(c.name) + ":" + (c.read ? "1" : "0") + ":" + c.text + ":" + c.reason + ":" +
                    (c.missing ? "1" : "0") + ":" + (c.read ? "1" : "0") + ":" + c.reason + "\n";
    }
    EXPECT_EQ(run.output, expected);
}

TEST(BoundedFile, TheByteReaderRefusesAnEmptyFile) {
    testsupport::ScratchDir dir{"bounded_file_bytes"};
    ASSERT_TRUE(testsupport::write_text(dir.file("empty"), ""));
    ASSERT_TRUE(testsupport::write_text(dir.file("two"), "ab"));
    std::vector<uint8_t> bytes;
    std::string reason;
    EXPECT_FALSE(bounded_file_read(dir.file("empty"), 4, &bytes, &reason));
    EXPECT_EQ(reason, "it is empty");
    EXPECT_TRUE(bounded_file_read(dir.file("two"), 4, &bytes, &reason));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{'a', 'b'}));
    EXPECT_EQ(reason, "");
}

TEST(BoundedFile, SizesAreNamedInTheirLargestWholeUnit) {
    EXPECT_EQ(bounded_file_size_text(uint64_t(8) << 20), "8 MiB");
    EXPECT_EQ(bounded_file_size_text(65536), "64 KiB");
    EXPECT_EQ(bounded_file_size_text(1000), "1000 bytes");
    EXPECT_EQ(bounded_file_size_text(0), "0 bytes");
}

}  // namespace

}  // namespace bounded_file_test
