// The sibling title's password save: the binary record in its sidecar, its checks, and the text file.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "launcher/model/launcher_model.h"
#include "launcher/setup/password_save.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace password_save_test {

namespace {

class PasswordSave : public ::testing::Test {
protected:
    testsupport::ScratchDir dir{"password"};
    std::string sidecar = dir.file("save.bin");
    std::string text_file = dir.file("password.txt");
    ZorvLauncherCGameInfo game{};
    std::unique_ptr<LauncherModel> m = std::make_unique<LauncherModel>();

    void start() { launcher_model_init(m.get(), nullptr, &game, nullptr); }
};

TEST_F(PasswordSave, OnlyTwelveDigitsOneToEightAreStored) {
    game.password_sidecar_path = sidecar.c_str();
    const struct {
        const char* text;
        const char* stored;
    } cases[] = {
        {"1234-5678-1234", "1234-5678-1234"},
        {" 8765 4321\t8765\r\n", "8765-4321-8765"},
        {"1234-5678-123", "8765-4321-8765"},     // eleven digits
        {"1234-5678-1239", "8765-4321-8765"},    // a nine
        {"1234-5678-12340", "8765-4321-8765"},   // a zero and thirteen digits
        {"1234-5678-1234-1", "8765-4321-8765"},  // thirteen digits
        {"abcd-5678-1234", "8765-4321-8765"},
    };
    start();
    EXPECT_STREQ(m->password, "");
    for (const auto& c : cases) {
        launcher_model_password_commit(m.get(), c.text);
        EXPECT_STREQ(m->password, c.stored) << c.text;
    }
    auto next = std::make_unique<LauncherModel>();
    launcher_model_init(next.get(), nullptr, &game, nullptr);
    EXPECT_STREQ(next->password, "8765-4321-8765");
}

TEST_F(PasswordSave, SidecarIsPaddedAndTheRecordSitsAtItsOffset) {
    game.password_sidecar_path = sidecar.c_str();
    const struct {
        int32_t file_size;
        int32_t offset;
        uintmax_t existing;
        uintmax_t size;
    } cases[] = {{0, 0, 0, 2048}, {512, -5, 0, 512}, {0, 3000, 0, 3022}, {100, 50, 4096, 4096}};
    for (const auto& c : cases) {
        std::filesystem::remove(sidecar);
        if (c.existing > 0) {
            ASSERT_TRUE(testsupport::write_text(sidecar, std::string(c.existing, 'x')));
        }
        game.password_file_size = c.file_size;
        game.password_offset = c.offset;
        start();
        launcher_model_password_commit(m.get(), "111122223333");
        EXPECT_EQ(std::filesystem::file_size(sidecar), c.size) << c.offset;
        const std::string bytes = testsupport::read_text(sidecar);
        const size_t at = c.offset > 0 ? static_cast<size_t>(c.offset) : 0;
        EXPECT_EQ(bytes.substr(at, 9), std::string("QVRPASS\0\x01", 9)) << c.offset;
        if (c.existing > 0) {
            EXPECT_EQ(bytes[0], 'x');
        }
        EXPECT_STREQ(m->password, "1111-2222-3333");
    }
}

TEST_F(PasswordSave, DamagedRecordsReadAsNoPassword) {
    game.password_sidecar_path = sidecar.c_str();
    start();
    launcher_model_password_commit(m.get(), "123412341234");
    const std::string good = testsupport::read_text(sidecar);
    const struct {
        size_t index;
        char value;
    } damages[] = {{0, 'q'}, {8, 2}, {9, 9}, {12, 0}, {21, static_cast<char>(good[21] ^ 1)}};
    for (const auto& d : damages) {
        std::string bad = good;
        bad[d.index] = d.value;
        ASSERT_TRUE(testsupport::write_text(sidecar, bad));
        launcher_model_password_reload(m.get());
        EXPECT_STREQ(m->password, "") << d.index;
    }
    ASSERT_TRUE(testsupport::write_text(sidecar, good.substr(0, 21)));
    launcher_model_password_reload(m.get());
    EXPECT_STREQ(m->password, "");
}

TEST_F(PasswordSave, TextFileKeepsOneLine) {
    game.password_text_path = text_file.c_str();
    ASSERT_TRUE(testsupport::write_text(text_file, "OLD WORD\r\nsecond line\n"));
    start();
    EXPECT_STREQ(m->password, "OLD WORD");
    launcher_model_password_commit(m.get(), "NEW WORD");
    EXPECT_EQ(testsupport::read_text(text_file), "NEW WORD\n");
    EXPECT_STREQ(m->password, "NEW WORD");
    game.password_text_path = nullptr;
    launcher_model_password_commit(m.get(), "ignored");
    EXPECT_STREQ(m->password, "NEW WORD");
}

}  // namespace

}  // namespace password_save_test
