// Icon writers: the square scaling, the ICO's exact layout and mask, the PNG's stored blocks read
// back by a real decoder, files left whole or not at all, and the icon of the game's card save.
#include <gtest/gtest.h>
#include <stb_image.h>

#include <cstring>
#include <string>
#include <vector>

#include "launcher/artwork/launcher_icons.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace launcher_icons_test {

namespace {

uint32_t le32(const std::vector<uint8_t>& d, size_t at) {
    return d[at] | d[at + 1] << 8 | d[at + 2] << 16 | uint32_t(d[at + 3]) << 24;
}
uint32_t be32(const std::vector<uint8_t>& d, size_t at) {
    return uint32_t(d[at]) << 24 | d[at + 1] << 16 | d[at + 2] << 8 | d[at + 3];
}

std::vector<uint8_t> picture(int w, int h, uint8_t alpha = 255) {
    std::vector<uint8_t> p(size_t(w) * h * 4);
    for (int i = 0; i < w * h; ++i) {
        p[size_t(i) * 4] = 200;
        p[size_t(i) * 4 + 1] = uint8_t(i);
        p[size_t(i) * 4 + 2] = 40;
        p[size_t(i) * 4 + 3] = alpha;
    }
    return p;
}

TEST(LauncherIcons, AWidePictureIsACentredBand) {
    const std::vector<uint8_t> src = picture(100, 50);
    for (int nearest : {0, 1}) {
        std::vector<uint8_t> out(16 * 16 * 4, 0x55);
        launcher_icon_square(src.data(), 100, 50, 16, nearest, out.data());
        for (int y = 0; y < 16; ++y) {
            const bool band = y >= 4 && y < 12;
            for (int x = 0; x < 16; ++x) EXPECT_EQ(out[(y * 16 + x) * 4 + 3], band ? 255 : 0) << nearest << " " << x << "," << y;
        }
        EXPECT_EQ(out[(8 * 16 + 8) * 4], 200);
    }
    // Enlarging keeps the colour of a uniform picture; no source leaves the square clear.
    const std::vector<uint8_t> tiny = {10, 20, 30, 255, 10, 20, 30, 255, 10, 20, 30, 255, 10, 20, 30, 255};
    std::vector<uint8_t> big(8 * 8 * 4);
    launcher_icon_square(tiny.data(), 2, 2, 8, 0, big.data());
    EXPECT_EQ(std::vector<uint8_t>(big.begin(), big.begin() + 4), (std::vector<uint8_t>{10, 20, 30, 255}));
    launcher_icon_square(nullptr, 2, 2, 8, 0, big.data());
    EXPECT_EQ(big, std::vector<uint8_t>(8 * 8 * 4, 0));
}

TEST(LauncherIcons, IcoLayoutAndMask) {
    testsupport::ScratchDir dir("icons");
    std::vector<uint8_t> src = picture(64, 64);
    // The top four rows fully transparent, the next four half: the 16-pixel image's first two rows.
    for (int i = 0; i < 4 * 64; ++i) src[size_t(i) * 4 + 3] = 0;
    for (int i = 4 * 64; i < 8 * 64; ++i) src[size_t(i) * 4 + 3] = 128;
    const std::string path = dir.file("launcher-icon.ico");
    ASSERT_TRUE(launcher_icon_write_ico(path.c_str(), src.data(), 64, 64, 1));
    const std::vector<uint8_t> d = testsupport::read_bytes(path);
    ASSERT_EQ(d.size(), 285478u);
    EXPECT_EQ(d[2] | d[3] << 8, 1);
    EXPECT_EQ(d[4] | d[5] << 8, 4);
    uint32_t offset = 70;
    const int sides[4] = {16, 32, 48, 256};
    for (int i = 0; i < 4; ++i) {
        const size_t e = 6 + size_t(i) * 16;
        EXPECT_EQ(d[e], sides[i] == 256 ? 0 : sides[i]);
        EXPECT_EQ(d[e + 1], d[e]);
        EXPECT_EQ(d[e + 6], 32);
        EXPECT_EQ(le32(d, e + 12), offset);
        EXPECT_EQ(le32(d, offset + 8), uint32_t(2 * sides[i]));
        offset += le32(d, e + 8);
    }
    EXPECT_EQ(offset, d.size());
    // The 16-pixel image: its mask's last row (the top picture row) is all set, the one before it clear.
    const size_t mask = 70 + 40 + 16 * 16 * 4;
    EXPECT_EQ(d[mask + 15 * 4], 0xFF);
    EXPECT_EQ(d[mask + 15 * 4 + 1], 0xFF);
    EXPECT_EQ(d[mask + 14 * 4], 0x00) << "half transparent is no mask bit";
    // Blue, green, red, alpha from the bottom row up: the first pixel is the bottom-left one.
    EXPECT_EQ(d[70 + 40], 40);
    EXPECT_EQ(d[70 + 40 + 2], 200);
}

TEST(LauncherIcons, PngStoredBlocksReadBack) {
    testsupport::ScratchDir dir("icons");
    const std::vector<uint8_t> src = picture(256, 256);
    const std::string path = dir.file("launcher-icon.png");
    ASSERT_TRUE(launcher_icon_write_png(path.c_str(), src.data(), 256, 256, 256, 1));
    const std::vector<uint8_t> d = testsupport::read_bytes(path);
    EXPECT_EQ(be32(d, 33), 262431u) << "IDAT length";
    EXPECT_EQ(std::string(d.begin() + 37, d.begin() + 41), "IDAT");
    int w = 0, h = 0, n = 0;
    unsigned char* back = stbi_load(path.c_str(), &w, &h, &n, 4);
    ASSERT_NE(back, nullptr) << stbi_failure_reason();
    EXPECT_EQ(w, 256);
    EXPECT_EQ(std::vector<uint8_t>(back, back + 256 * 256 * 4), src);
    stbi_image_free(back);
    EXPECT_FALSE(launcher_icon_write_png(path.c_str(), src.data(), 256, 256, 1025, 1));
    EXPECT_FALSE(launcher_icon_write_png(dir.file("no/such/folder.png").c_str(), src.data(), 256, 256, 16, 1));
    EXPECT_FALSE(std::filesystem::exists(dir.file("no/such/folder.png.part")));
}

// A formatted card with a save of another game in frame 2 and this game's in frame 5.
std::vector<uint8_t> card_with_saves() {
    std::vector<uint8_t> card(131072, 0);
    card[0] = 'M';
    card[1] = 'C';
    const auto save = [&](int frame, const char* code, uint16_t colour) {
        uint8_t* e = &card[size_t(frame) * 128];
        e[0] = 0x51;
        std::memcpy(e + 10, "BA", 2);
        std::memcpy(e + 12, code, 10);
        uint8_t* b = &card[size_t(frame) * 8192];
        b[0] = 'S';
        b[1] = 'C';
        b[2] = 0x11;
        b[96 + 2] = uint8_t(colour);
        b[96 + 3] = uint8_t(colour >> 8);
        for (int i = 0; i < 128; ++i) b[128 + i] = 0x10;  // colour 0 then colour 1 in each byte
    };
    save(2, "SLUS-99998", 0x7C00);
    save(5, "SLUS-99999", 0x001F);
    return card;
}

TEST(LauncherIcons, TheGamesSaveIconFromACard) {
    testsupport::ScratchDir dir("icons");
    const std::vector<uint8_t> card = card_with_saves();
    const char* codes[] = {"slus_999.99"};
    uint8_t icon[16 * 16 * 4];
    int block = -1;
    for (size_t header : {size_t(0), size_t(64), size_t(3904)}) {
        std::vector<uint8_t> file(header, 0xEE);
        file.insert(file.end(), card.begin(), card.end());
        const std::string path = dir.file("card.mcd");
        ASSERT_TRUE(testsupport::write_bytes(path, file));
        ASSERT_TRUE(launcher_icon_from_memcard(path.c_str(), codes, 1, icon, &block)) << header;
        EXPECT_EQ(block, 5);
        EXPECT_EQ(std::vector<uint8_t>(icon, icon + 8), (std::vector<uint8_t>{0, 0, 0, 0, 255, 0, 0, 255}));
    }
    std::vector<uint8_t> longer = card;
    longer.push_back(0);
    ASSERT_TRUE(testsupport::write_bytes(dir.file("long.mcd"), longer));
    EXPECT_FALSE(launcher_icon_from_memcard(dir.file("long.mcd").c_str(), codes, 1, icon, &block));
    const char* other[] = {"SCES-00001"};
    EXPECT_FALSE(launcher_icon_from_memcard(dir.file("card.mcd").c_str(), other, 1, icon, &block));
}

}  // namespace

}  // namespace launcher_icons_test
