// In-game text translation in the product: a disc whose program holds Shift-JIS text at fixed
// addresses, prints a Shift-JIS string through a routine that takes it in a0 and uploads a glyph
// picture, run headless with a translations folder beside it and the debug server on.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "debug/debug_client.h"
#include "frontend/program_runner.h"
#include "guest/guest.h"
#include "guest/xlate.h"
#include "support/debug_replies.h"
#include "support/debug_run.h"
#include "support/eventually.h"
#include "support/guest_disc.h"

namespace xlate_product_test {

namespace {

using testsupport::hex8;

std::string bytes_hex(const std::vector<uint8_t>& bytes) {
    std::string out;
    for (uint8_t b : bytes) out += "0123456789abcdef"[b >> 4], out += "0123456789abcdef"[b & 15];
    return out;
}

// The translations of the guest's texts: the katakana string, the in-place message, the label,
// the separator and the glyph picture.
std::string tables() {
    std::string glyph_src, glyph_dst;
    for (int i = 0; i < XLATE_GLYPH_W * XLATE_GLYPH_H; ++i) glyph_src += "3412", glyph_dst += "ff7f";
    return std::string("[[entry]]\nsrc_hex = \"") + XLATE_KANA_HEX + "\"\nen = \"Hi\"\n" +
           "[[entry]]\nsrc_hex = \"" + XLATE_INPLACE_HEX + "\"\nen = \"OK\"\nram_addr = " +
           std::to_string(XLATE_INPLACE_ADDR) + "\n" + "[[glyph_label]]\naddr = " + std::to_string(XLATE_LABEL_ADDR) +
           "\nsrc_hex = \"" + XLATE_LABEL_HEX + "\"\nen = \"Go\"\n" + "[[msg_sep]]\naddr = " +
           std::to_string(XLATE_SEP_ADDR) + "\n" + "[[vram_patch]]\nx = " + std::to_string(XLATE_GLYPH_X) +
           "\ny = " + std::to_string(XLATE_GLYPH_Y) + "\nw = " + std::to_string(XLATE_GLYPH_W) +
           "\nh = " + std::to_string(XLATE_GLYPH_H) + "\nsrc_hex = \"" + glyph_src + "\"\nen_hex = \"" + glyph_dst +
           "\"\n";
}

class ProductXlate : public ::testing::Test {
protected:
    void SetUp() override {
        if (!PSXZORV_HAVE_GUEST) GTEST_SKIP() << "no guest compiler";
        write_file(install_ / "translations" / "quarrelmoor.toml", tables());
        write_file(install_ / "bios" / "openbios.bin", read_file(PSXZORV_OPENBIOS));
        iso_ = (install_ / "xlate.iso").string();
        ASSERT_TRUE(testsupport::master_guest_disc(install_.path(), iso_, "xlate", "XLATE.EXE"));
    }

    // Runs the disc to its end with PSX_LANG = `lang`; false when it never ends.
    void run(const char* lang) {
        run_ = testsupport::start_debug_run(install_, {"--headless", "--disc", iso_},
                                            {{"PSX_DEBUG_SERVER", "1"}, {"PSX_LANG", lang}, {"PSX_XLATE_CAPTURE", "1"}},
                                            &port_);
        ASSERT_TRUE(run_) << "the debug server never started";
        const auto deadline = std::chrono::steady_clock::now() + testsupport::kProductWait;
        while (read(GUEST_DONE_ADDR, 4) != "454e4f44" && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_EQ(read(GUEST_DONE_ADDR, 4), "454e4f44");
    }
    RunResult stop() {
        run_->send(SIGTERM);
        RunResult r = run_->finish();
        run_.reset();
        EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
        return r;
    }
    void TearDown() override {
        if (run_) stop();
    }
    std::string ask(const std::string& line) { return debug_exchange(port_, line + "\n"); }
    // The hex text of a read_ram reply.
    std::string read(uint32_t address, int length) {
        const std::string reply =
            ask("{\"cmd\":\"read_ram\",\"addr\":\"" + hex8(address) + "\",\"len\":" + std::to_string(length) + "}");
        const size_t at = reply.find("\"hex\":\"");
        return at == std::string::npos ? reply : reply.substr(at + 7, size_t(length) * 2);
    }
    // The guest's own tty lines (the BIOS's start-up lines left out) as hex of their bytes.
    static std::vector<std::string> tty_lines(const std::string& err) {
        std::vector<std::string> lines;
        for (size_t at = err.find("tty: "); at != std::string::npos; at = err.find("tty: ", at + 1)) {
            const size_t end = err.find('\n', at);
            const std::string text = err.substr(at + 5, end - at - 5);
            if (text.rfind("openbios: ", 0) == 0) continue;
            lines.push_back(bytes_hex(std::vector<uint8_t>(text.begin(), text.end())));
        }
        return lines;
    }

    TempFolder install_;
    std::string iso_;
    int port_ = 0;
    std::unique_ptr<ProgramRun> run_;
};

TEST_F(ProductXlate, TranslatedTextsInTtyRamAndCaptures) {
    run("en");
    // The label and the separator at their fixed addresses.
    EXPECT_EQ(read(XLATE_LABEL_ADDR, 4), "66828f82");
    EXPECT_EQ(read(XLATE_SEP_ADDR, 2), "ffff");
    EXPECT_EQ(read(XLATE_INPLACE_ADDR, 9), "6e826a824081408100");
    // The katakana string was captured where the print routine was called with it, and is known.
    const std::string captures = ask("{\"cmd\":\"xlate\",\"sub\":\"all\",\"id\":2}");
    EXPECT_NE(captures.find(std::string("\"len\":8,\"count\":6,\"term\":\"nul\",\"xl\":true,\"hex\":\"") +
                            XLATE_KANA_HEX + "\"}"),
              std::string::npos)
        << captures;
    EXPECT_EQ(captures.rfind("{\"id\":2,\"ok\":true,\"xlate\":[", 0), 0u) << captures;
    // The glyph picture was replaced after its upload.
    const std::string vram = ask("{\"cmd\":\"vram_peek\",\"x\":" + std::to_string(XLATE_GLYPH_X) + ",\"y\":" +
                                 std::to_string(XLATE_GLYPH_Y) + ",\"w\":" + std::to_string(XLATE_GLYPH_W + 1) +
                                 ",\"h\":1}");
    std::string row;
    for (int i = 0; i < XLATE_GLYPH_W; ++i) row += "7fff";
    EXPECT_NE(vram.find("\"hex\":\"" + row + "0000\""), std::string::npos) << vram;
    const std::string stats = ask("xlate");
    EXPECT_NE(stats.find("\"vram_applied\":1,\"msg_inplace\":1,\"msg_inplace_patched\":1"), std::string::npos) << stats;
    const RunResult r = stop();
    EXPECT_NE(r.err.find("[xlate] loaded 2 entries + 1 glyph-labels + 1 vram-patches + 1 msg-inplace from 1 file(s)"),
              std::string::npos)
        << r.err;
    const std::vector<std::string> lines = tty_lines(r.err);
    ASSERT_EQ(lines.size(), 2u * XLATE_ROUNDS) << r.err;
    // Every print of the katakana shows the translation; the last in-place message is the patched one.
    for (int round = 0; round < XLATE_ROUNDS; ++round) EXPECT_EQ(lines[size_t(round) * 2], "82678289") << round;
    EXPECT_EQ(lines.back(), "6e826a8240814081");
}

TEST_F(ProductXlate, LanguageOffKeepsTheOriginals) {
    run("off");
    EXPECT_EQ(read(XLATE_LABEL_ADDR, 4), XLATE_LABEL_HEX);
    EXPECT_EQ(read(XLATE_SEP_ADDR, 2), "4081");
    EXPECT_EQ(read(XLATE_INPLACE_ADDR, 9), std::string(XLATE_INPLACE_HEX) + "00");
    const std::string vram = ask("{\"cmd\":\"vram_peek\",\"x\":" + std::to_string(XLATE_GLYPH_X) + ",\"y\":" +
                                 std::to_string(XLATE_GLYPH_Y) + ",\"w\":1,\"h\":1}");
    EXPECT_NE(vram.find("\"hex\":\"1234\""), std::string::npos) << vram;
    const RunResult r = stop();
    EXPECT_NE(r.err.find("(lang=off apply=off)"), std::string::npos) << r.err;
    const std::vector<std::string> lines = tty_lines(r.err);
    ASSERT_EQ(lines.size(), 2u * XLATE_ROUNDS) << r.err;
    EXPECT_EQ(lines[0], XLATE_KANA_HEX);
    EXPECT_EQ(lines.back(), XLATE_INPLACE_HEX);
}

}  // namespace

}  // namespace xlate_product_test
