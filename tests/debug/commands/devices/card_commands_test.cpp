// Memory-card commands over 128 KiB card images in a folder of the test's own.
#include <gtest/gtest.h>

#include <string>

#include "debug/debug_reply.h"
#include "devices/sio/memcard.h"
#include "devices/sio/sio_diag.h"
#include "frontend/program_runner.h"

namespace card_commands_test {

namespace {

std::string error_reply(int id, const std::string& text) {
    return "{\"id\":" + std::to_string(id) + ",\"ok\":false,\"error\":\"" + text + "\"}\n";
}

// The reply's one line without its line feed; empty when the reply is not exactly one line.
std::string single_line(const std::string& reply) {
    if (reply.empty() || reply.find('\n') != reply.size() - 1) return "";
    return reply.substr(0, reply.size() - 1);
}

class DebugCardCommands : public ::testing::Test {
protected:
    void SetUp() override {
        reset_debug_commands();
        memcard_reset_all();
        sio_diag_reset();
        // A folder name with a double quote: the path must come back escaped.
        folder_ = folder_root_.path() / "my \"cards\"";
        std::string image(131072, '\0');
        image[0] = 'M';
        image[1] = 'C';
        for (size_t i = 2; i < image.size(); ++i) image[i] = char(i * 7);
        write_file(folder_ / "card1.mcd", image);
        memcard_init(folder_.c_str());
    }
    void TearDown() override {
        memcard_reset_all();
        sio_diag_reset();
        reset_debug_commands();
    }
    TempFolder folder_root_;
    std::filesystem::path folder_;
};

TEST_F(DebugCardCommands, StatusShowsBothSlotsWithTheirPathsEscaped) {
    const std::string reply = run_debug_request(R"({"cmd":"mc_status","id":3})");
    std::string escaped;
    for (char c : (folder_ / "card1.mcd").string()) {
        if (c == '"' || c == '\\') escaped += '\\';
        escaped += c;
    }
    EXPECT_EQ(reply.rfind("{\"id\":3,\"ok\":true,\"slot0\":{\"present\":true,\"dirty\":false,\"path\":\"" + escaped +
                              "\",\"magic\":\"MC\",\"magic_hex\":\"4D43\",\"flush_result\":0},\"slot1\":{",
                          0),
              0u)
        << reply;
}

TEST_F(DebugCardCommands, BufferDumpChecksAndEdges) {
    struct Case {
        const char* request;
        std::string reply;
    };
    const Case cases[] = {
        {R"({"cmd":"card_buffer_dump","len":4,"id":1})", R"({"id":1,"ok":true,"slot":0,"offset":0,"len":4,"hex":"4d430e15"})" "\n"},
        {R"({"cmd":"card_buffer_dump","slot":2,"offset":-1})", error_reply(0, "bad slot")},
        {R"({"cmd":"card_buffer_dump","offset":-1})", error_reply(0, "bad offset")},
        {R"({"cmd":"card_buffer_dump","offset":131073})", error_reply(0, "bad offset")},
        {R"({"cmd":"card_buffer_dump","len":0})", error_reply(0, "bad len")},
        {R"({"cmd":"card_buffer_dump","offset":131072})", error_reply(0, "slot empty or read failed")},
    };
    for (const Case& c : cases) EXPECT_EQ(run_debug_request(c.request), c.reply) << c.request;
    const std::string tail = run_debug_request(R"({"cmd":"card_buffer_dump","offset":131000,"len":256})");
    EXPECT_EQ(tail.rfind(R"({"id":0,"ok":true,"slot":0,"offset":131000,"len":72,"hex":")", 0), 0u) << tail.substr(0, 100);
    EXPECT_EQ(tail.size(), std::string(R"({"id":0,"ok":true,"slot":0,"offset":131000,"len":72,"hex":""})").size() + 144 + 1);
    // A slot without a card image.
    memcard_reset_all();
    EXPECT_EQ(run_debug_request(R"({"cmd":"card_buffer_dump","slot":1})"), error_reply(0, "slot empty or read failed"));
}

TEST_F(DebugCardCommands, TransactionsOldestFirstWithTheLiveOneLast) {
    // Only a transaction in progress: exactly the live one.
    sio_diag_txn_open(1);
    sio_diag_txn_note_command(0x52);
    // The whole reply is one line.
    EXPECT_EQ(run_debug_request(R"({"cmd":"card_txn_dump","id":2})"),
              R"({"id":2,"ok":true,"total_closed":0,"open":true,"slot_filter":-1,"count":0,"entries":[)"
              R"({"txn_seq":0,"slot":1,"cmd":"0x52","sector":"0xFFFF","bytes":0,"acks":0,"start_byte_seq":0,"end_byte_seq":0,)"
              R"("start_func":"0x00000000","end_func":"0x00000000","end_reason":"open","terminal_state":0,"live":true,"tx":[)"
              R"(],"rx":[)"
              R"(]})"
              R"(],"emitted":1})" "\n");
    sio_diag_txn_close(SIO_TXN_COMPLETED);
    for (int port : {0, 1, 0}) {
        sio_diag_txn_open(port);
        sio_diag_txn_close(SIO_TXN_RESET);
    }
    sio_diag_txn_open(1);
    const std::string slot1 = single_line(run_debug_request(R"({"cmd":"card_txn_dump","slot":1,"count":3})"));
    EXPECT_EQ(slot1.rfind(R"({"id":0,"ok":true,"total_closed":4,"open":true,"slot_filter":1,"count":3,"entries":[{"txn_seq":2,"slot":1,)", 0), 0u)
        << slot1;
    EXPECT_NE(slot1.find(R"("end_reason":"abort_reset")"), std::string::npos);
    EXPECT_NE(slot1.find(R"({"txn_seq":4,"slot":1,)"), std::string::npos);
    EXPECT_EQ(slot1.substr(slot1.size() - 15), "}],\"emitted\":2}");
    const std::string all = single_line(run_debug_request(R"({"cmd":"card_txn_dump","count":99999})"));
    EXPECT_NE(all.find(R"("count":4,"entries":[{"txn_seq":0,)"), std::string::npos) << all;
    EXPECT_NE(all.find(R"("end_reason":"success")"), std::string::npos);
    EXPECT_EQ(all.substr(all.size() - 15), "}],\"emitted\":5}");
}

TEST_F(DebugCardCommands, HandoffAndTraceAnswerEmpty) {
    struct Case {
        const char* request;
        const char* reply;
    };
    const Case cases[] = {
        {R"({"cmd":"card_handoff","count":0,"id":1})", R"({"id":1,"ok":true,"armed":0,"total":0,"count":0,"entries":[]})"},
        {R"({"cmd":"card_trace_dump","addr_lo":"0x1000"})", R"({"id":0,"ok":true,"total":0,"count":200,"filtered":1,"entries":[]})"},
        {R"({"cmd":"card_trace_dump","count":100000,"addr_hi":"9"})", R"({"id":0,"ok":true,"total":0,"count":65536,"filtered":1,"entries":[]})"},
        {R"({"cmd":"card_trace_dump","count":-3})", R"({"id":0,"ok":true,"total":0,"count":-3,"filtered":0,"entries":[]})"},
    };
    for (const Case& c : cases) EXPECT_EQ(run_debug_request(c.request), std::string(c.reply) + "\n") << c.request;
}

}  // namespace

}  // namespace card_commands_test
