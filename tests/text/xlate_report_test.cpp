// VRAM glyph patches after uploads and the translation report.
#include <gtest/gtest.h>

#include "gpu/backend.h"
#include "gpu/vram.h"
#include "support/machine/machine_reset.h"
#include "text/report/xlate_report.h"
#include "xlate_ram.h"

namespace xlate_report_test {

using namespace xlate_ram;

std::string halfwords(int count, const char* hex) {
    std::string out;
    for (int i = 0; i < count; ++i) out += hex;
    return out;
}

class XlateReport : public ::testing::Test {
protected:
    void SetUp() override {
        xlate_state_reset();
        testsupport::reset_gpu();
        gr_set_backend(GR_BACKEND_SOFTWARE);
        gr_init(gpu_get_vram_ptr());
    }
    void TearDown() override {
        xlate_state_reset();
        testsupport::reset_gpu();
    }
    std::string report(const char* action, int size = 1 << 20) {
        std::vector<char> buffer(size_t(size), '\x7f');
        const int n = text_xlate_debug_json(action, buffer.data(), size);
        EXPECT_EQ(buffer[size_t(n)], '\0');
        return std::string(buffer.data(), size_t(n));
    }
    void fill(int x, int y, int w, int h, uint16_t v) {
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) gr_vram_write(x + c, y + r, v);
    }
    // An 8 x 8 patch at (16, 32): 0x1234 becomes 0x7FFF.
    void load_patch() {
        load_tables(dir, "[[vram_patch]]\nx = 16\ny = 32\nw = 8\nh = 8\nsrc_hex = \"" + halfwords(64, "3412") +
                             "\"\nen_hex = \"" + halfwords(64, "ff7f") + "\"\n");
    }

    testsupport::ScratchDir dir{"xlate_report"};
    testsupport::ScopedEnv lang{"PSX_LANG", nullptr};
};

TEST_F(XlateReport, PatchInsideTheUploadIsWrittenOnce) {
    load_patch();
    fill(16, 32, 8, 8, 0x1234);
    text_xlate_vram_upload(0, 0, 64, 64);
    EXPECT_EQ(gr_vram_read(16, 32), 0x7FFF);
    EXPECT_EQ(gr_vram_read(23, 39), 0x7FFF);
    EXPECT_EQ(gr_vram_read(24, 39), 0x0000);
    text_xlate_vram_upload(0, 0, 64, 64);
    EXPECT_EQ(xlate_state().vram_patches[0].applied, 1u);
}

TEST_F(XlateReport, PatchOutsideTheUploadOrNotAppliedIsLeft) {
    load_patch();
    fill(16, 32, 8, 8, 0x1234);
    text_xlate_vram_upload(20, 32, 64, 64);  // starts right of the patch
    EXPECT_EQ(gr_vram_read(16, 32), 0x1234);
    gr_vram_write(23, 39, 0x1235);  // one pixel differs
    text_xlate_vram_upload(0, 0, 64, 64);
    EXPECT_EQ(gr_vram_read(16, 32), 0x1234);
    gr_vram_write(23, 39, 0x1234);
    xlate_state().apply = false;
    text_xlate_vram_upload(0, 0, 64, 64);
    EXPECT_EQ(gr_vram_read(16, 32), 0x1234);
    xlate_state().apply = true;
    EXPECT_EQ(report("vpatch"), R"({"applied_now":1,"patches":[{"x":16,"y":32,"w":8,"h":8,"applied":1}]})");
    EXPECT_EQ(gr_vram_read(16, 32), 0x7FFF);
}

TEST_F(XlateReport, StatsGlyphsAndCaptures) {
    load_tables(dir, "[[entry]]\nsrc_hex = \"8341834383458347\"\nen = \"Hi\"\n[[glyph_label]]\naddr = 0x80020000\n"
                     "src_hex = \"1111\"\nen = \"say \\\"hi\\\"\"\n");
    EXPECT_EQ(report(nullptr),
              "{\"lang\":\"en\",\"apply\":true,\"capture\":false,\"table_entries\":1,\"distinct_captured\":0,"
              "\"calls\":0,\"hits\":0,\"glyph_labels\":1,\"glyph_patched\":0,\"glyph_pending\":1,\"vram_patches\":0,"
              "\"vram_applied\":0,\"msg_inplace\":0,\"msg_inplace_patched\":0,\"msg_inplace_pending\":0}");
    EXPECT_EQ(report("glyph"), R"([{"addr":"80020000","width":2,"patched":false,"en":"say \"hi\""}])");
    CapRec known;
    known.held = 2;
    known.head[0] = 0xAB;
    known.head[1] = 0x01;
    known.len = 2;
    known.addr = 0x80030000u;
    known.pc = 0x80011000u;
    known.ra = 0x80012000u;
    known.count = 3;
    known.known = true;
    CapRec long_one;
    long_one.held = 96;
    long_one.len = 200;
    long_one.term = 2;
    long_one.head.fill(0x83);
    xlate_state().captures[0x1122334455667788ull] = known;
    xlate_state().captures[0x99ull] = long_one;
    const std::string all = report("");
    EXPECT_NE(all.find(R"({"hash":"1122334455667788","addr":"80030000","pc":"80011000","ra":"80012000","len":2,)"
                       R"("count":3,"term":"nul","xl":true,"hex":"ab01"})"),
              std::string::npos)
        << all;
    // 200 bytes long, 96 held: 192 digits.
    EXPECT_NE(all.find("\"len\":200,\"count\":0,\"term\":\"ffff\",\"xl\":false,\"hex\":\"" + halfwords(96, "83") + "\"}"),
              std::string::npos)
        << all;
    const std::string todo = report("todo");
    EXPECT_EQ(todo.find("1122334455667788"), std::string::npos);
    EXPECT_NE(todo.find("\"hash\":\"0000000000000099\""), std::string::npos);
    // A record is begun only with 512 bytes of room.
    EXPECT_EQ(report("", 300), "[]");
    EXPECT_EQ(report("reload"), R"({"reloaded":true,"entries":1})");
}

}  // namespace xlate_report_test
