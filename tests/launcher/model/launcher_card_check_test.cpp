// The launcher's memory-card check over generated card images, a short file and a missing file.
#include "launcher/model/launcher_card_check.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/files.h"
#include "support/scratch_dir.h"

namespace launcher_card_check_test {

namespace {

// A formatted 128 KiB card; `first_frame_bytes` holds the first byte of directory frames 1..15.
std::vector<uint8_t> card_image(const std::vector<uint8_t>& first_frame_bytes, size_t size = 131072) {
    std::vector<uint8_t> image(size, 0);
    image[0] = 'M';
    image[1] = 'C';
    for (size_t i = 0; i < first_frame_bytes.size(); ++i) image[128 * (i + 1)] = first_frame_bytes[i];
    return image;
}

TEST(LauncherCardCheck, CardImages) {
    testsupport::ScratchDir dir("card_check");
    struct Case {
        const char* name;
        std::vector<uint8_t> image;
        int valid;
        std::vector<uint8_t> used;
    };
    std::vector<uint8_t> unformatted = card_image({0x51});
    unformatted[1] = 'X';
    // One three-block save (first, middle, last frame) and a deleted one (0xA1) after it.
    const std::vector<uint8_t> three = {0x51, 0x52, 0x53, 0xA1};
    const Case cases[] = {
        {"three_blocks.mcd", card_image(three), 1, {1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"empty.mcd", card_image({}), 1, std::vector<uint8_t>(15, 0)},
        {"full.mcd", card_image(std::vector<uint8_t>(15, 0x51)), 1, std::vector<uint8_t>(15, 1)},
        {"short.mcd", card_image(three, 131071), 0, std::vector<uint8_t>(15, 0)},
        {"unformatted.mcd", unformatted, 0, std::vector<uint8_t>(15, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(testsupport::write_bytes(dir.path() / c.name, c.image));
        ZorvLauncherCMemcard out;
        std::memset(&out, 0xEE, sizeof out);
        ASSERT_EQ(ae_memcard_inspect(dir.file(c.name).c_str(), &out), 1);
        EXPECT_EQ(out.valid, c.valid);
        EXPECT_EQ(std::vector<uint8_t>(out.used, out.used + 15), c.used);
    }
}

TEST(LauncherCardCheck, MissingFileAndBadArguments) {
    testsupport::ScratchDir dir("card_check");
    ZorvLauncherCMemcard out;
    std::memset(&out, 0xEE, sizeof out);
    ASSERT_EQ(ae_memcard_inspect(dir.file("missing.mcd").c_str(), &out), 1);
    EXPECT_EQ(out.valid, 0);
    EXPECT_EQ(std::vector<uint8_t>(out.used, out.used + 15), std::vector<uint8_t>(15, 0));

    std::memset(&out, 0xEE, sizeof out);
    EXPECT_EQ(ae_memcard_inspect(nullptr, &out), 0);
    EXPECT_EQ(ae_memcard_inspect("", &out), 0);
    EXPECT_EQ(out.valid, static_cast<int32_t>(0xEEEEEEEE));  // untouched
    EXPECT_EQ(ae_memcard_inspect(dir.file("missing.mcd").c_str(), nullptr), 0);
}

}  // namespace

}  // namespace launcher_card_check_test
