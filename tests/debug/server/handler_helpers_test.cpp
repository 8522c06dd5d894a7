// The helpers command handlers share: word lists in a text buffer, card transaction objects in
// pieces, and the window arguments of the function-trace dumps.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "debug/debug_reply.h"
#include "debug/server/handler_helpers.h"
#include "debug/server/reply_buffer.h"

namespace handler_helpers_test {

namespace {

TEST(DebugWordArray, WritesWhatThePositionRuleAllowsAndAlwaysTriesTheBracket) {
    const uint32_t words[] = {1, 2, 0xABCD, 0xFFFFFFFF};
    struct Case {
        size_t size;
        const char* before;  // text already in the buffer; the position starts at its end
        uint32_t count;
        const char* after;
    };
    const Case cases[] = {
        {64, "", 0, "[]"},
        {128, "", 4, R"(["0x00000001","0x00000002","0x0000ABCD","0xFFFFFFFF"])"},
        {128, R"({"w":)", 1, R"({"w":["0x00000001"])"},
        // After the second word the position (26) is no longer below 40 - 16.
        {40, "", 4, R"(["0x00000001","0x00000002"])"},
        // No room for a word: the brackets only.
        {17, "", 4, "[]"},
        // The closing bracket is cut at the buffer's end.
        {5, "abc", 4, "abc["},
        {4, "abc", 4, "abc"},
    };
    for (const Case& c : cases) {
        char buffer[160];
        std::memset(buffer, '#', sizeof buffer);
        std::strcpy(buffer, c.before);
        size_t position = std::strlen(c.before);
        append_word_array(buffer, c.size, &position, words, c.count);
        EXPECT_STREQ(buffer, c.after) << c.size << " " << c.count;
        EXPECT_EQ(position, std::strlen(c.after)) << c.size << " " << c.count;
        EXPECT_EQ(buffer[c.size], '#') << "wrote past the buffer: " << c.size;
    }
}

class DebugCardTxnJson : public ::testing::Test {
protected:
    void SetUp() override { reset_debug_commands(); }
    void TearDown() override { reset_debug_commands(); }
    static std::string emitted(const SioCardTxnRecord& txn, bool live) {
        std::string text = "[";
        emit_card_txn_json(&text, &txn, live);
        return text;
    }
};

TEST_F(DebugCardTxnJson, OneObjectPerTransaction) {
    SioCardTxnRecord txn{};
    txn.number = 7;
    txn.port = 1;
    txn.command = 0x52;
    txn.sector = 0x3F;
    txn.bytes = 2;
    txn.probe_acks = 3;
    txn.seq_open = 100;
    txn.seq_last = 101;
    txn.function_open = 0x80012340;
    txn.function_close = 0x80056780;
    txn.close_state = 4;
    txn.close_reason = 1;
    txn.sent[0] = 0x81;
    txn.sent[1] = 0x52;
    txn.returned[0] = 0xFF;
    txn.returned[1] = 0x5A;
    // Appended to the text already there.
    EXPECT_EQ(emitted(txn, false),
              R"([{"txn_seq":7,"slot":1,"cmd":"0x52","sector":"0x003F","bytes":2,"acks":3,"start_byte_seq":100,"end_byte_seq":101,)"
              R"("start_func":"0x80012340","end_func":"0x80056780","end_reason":"success","terminal_state":4,"live":false,"tx":[)"
              R"("0x81","0x52"],"rx":["0xFF","0x5A"]})");
    txn.bytes = 0;
    EXPECT_EQ(emitted(txn, true),
              R"([{"txn_seq":7,"slot":1,"cmd":"0x52","sector":"0x003F","bytes":0,"acks":3,"start_byte_seq":100,"end_byte_seq":101,)"
              R"("start_func":"0x80012340","end_func":"0x80056780","end_reason":"success","terminal_state":4,"live":true,"tx":[)"
              R"(],"rx":[]})");
}

TEST_F(DebugCardTxnJson, ListsAtMost256BytesEachWay) {
    SioCardTxnRecord txn{};
    txn.bytes = 300;
    for (int i = 0; i < 256; ++i) {
        txn.sent[i] = uint8_t(i);
        txn.returned[i] = uint8_t(255 - i);
    }
    const std::string text = emitted(txn, false);
    const size_t tx = text.find("\"tx\":[");
    const size_t rx = text.find("],\"rx\":[");
    ASSERT_NE(tx, std::string::npos);
    ASSERT_NE(rx, std::string::npos);
    std::string expected_tx;
    std::string expected_rx;
    char byte[8];
    for (int i = 0; i < 256; ++i) {
        std::snprintf(byte, sizeof byte, "%s\"0x%02X\"", i ? "," : "", i);
        expected_tx += byte;
        std::snprintf(byte, sizeof byte, "%s\"0x%02X\"", i ? "," : "", 255 - i);
        expected_rx += byte;
    }
    EXPECT_EQ(text.substr(tx + 6, rx - tx - 6), expected_tx);
    EXPECT_EQ(text.substr(rx + 8), expected_rx + "]}");
    EXPECT_NE(text.find("\"bytes\":300,"), std::string::npos);
}

TEST_F(DebugCardTxnJson, EndReasonNames) {
    const struct {
        uint8_t code;
        const char* name;
    } cases[] = {{0, "open"},          {1, "success"},       {2, "abort_reselect"}, {3, "abort_reset"}, {4, "abort_slot"},
                 {5, "abort_bad_cmd"}, {6, "abort_other"},   {7, "unknown"},        {255, "unknown"}};
    for (const auto& c : cases) {
        SioCardTxnRecord txn{};
        txn.close_reason = c.code;
        EXPECT_NE(emitted(txn, false).find(std::string("\"end_reason\":\"") + c.name + "\","), std::string::npos) << int(c.code);
    }
}

TEST(DebugFnDumpParse, DefaultsFormsAndCountClamp) {
    struct Case {
        const char* line;
        uint64_t seq_lo;
        uint64_t seq_hi;
        uint32_t addr_lo;
        uint32_t addr_hi;
        int32_t count;
    };
    const Case cases[] = {
        {R"({"cmd":"fn_entry_dump"})", 0, 0, 0, 0xFFFFFFFFu, 256},
        {R"({"count":0})", 0, 0, 0, 0xFFFFFFFFu, 1},
        {R"({"count":-5})", 0, 0, 0, 0xFFFFFFFFu, 1},
        {R"({"count":1})", 0, 0, 0, 0xFFFFFFFFu, 1},
        {R"({"count":2})", 0, 0, 0, 0xFFFFFFFFu, 2},
        {R"({"count":2048})", 0, 0, 0, 0xFFFFFFFFu, 2048},
        {R"({"count":5000})", 0, 0, 0, 0xFFFFFFFFu, 2048},
        {R"({"count":"7"})", 0, 0, 0, 0xFFFFFFFFu, 7},
        {R"({"count":010})", 0, 0, 0, 0xFFFFFFFFu, 8},
        {R"({"count":true})", 0, 0, 0, 0xFFFFFFFFu, 256},
        {R"({"count":"x3"})", 0, 0, 0, 0xFFFFFFFFu, 256},
        // Kept to 32 bits before the clamp: 2^32 + 3 reads 3.
        {R"({"count":4294967299})", 0, 0, 0, 0xFFFFFFFFu, 3},
        // Sequence bounds: unsigned 64-bit, base 0; a bare decimal reads as itself.
        {R"({"seq_lo":100,"seq_hi":"0x10"})", 100, 16, 0, 0xFFFFFFFFu, 256},
        {R"({"seq_lo":"010","seq_hi":"18446744073709551615"})", 8, UINT64_MAX, 0, 0xFFFFFFFFu, 256},
        // Addresses: hexadecimal text, a bare decimal the same value, a quoted decimal as hexadecimal.
        {R"({"addr_lo":"80010000","addr_hi":"0X8001FFFF"})", 0, 0, 0x80010000u, 0x8001FFFFu, 256},
        {R"({"addr_lo":16,"addr_hi":"10"})", 0, 0, 16, 16, 256},
        // The first occurrence of a key counts, even as another member's value: there no number
        // follows, so the default holds.
        {R"({"note":"count","count":3})", 0, 0, 0, 0xFFFFFFFFu, 256},
        {R"({"seq_lo":"0x10","seq_hi":"99","addr_lo":"80010000","addr_hi":"0x80020000","count":"12"})", 16, 99,
         0x80010000u, 0x80020000u, 12},
    };
    for (const Case& c : cases) {
        uint64_t seq_lo = 1;
        uint64_t seq_hi = 1;
        uint32_t addr_lo = 1;
        uint32_t addr_hi = 1;
        int32_t count = -1;
        fn_dump_parse(c.line, &seq_lo, &seq_hi, &addr_lo, &addr_hi, &count);
        EXPECT_EQ(seq_lo, c.seq_lo) << c.line;
        EXPECT_EQ(seq_hi, c.seq_hi) << c.line;
        EXPECT_EQ(addr_lo, c.addr_lo) << c.line;
        EXPECT_EQ(addr_hi, c.addr_hi) << c.line;
        EXPECT_EQ(count, c.count) << c.line;
    }
}

}  // namespace

}  // namespace handler_helpers_test
