// Every command's reply is a sequence of lines, each one JSON object, with no empty line.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

#include "debug/server/command_table.h"
#include "debug/debug_reply.h"
#include "debug/server/debug_server.h"
#include "debug/server/output_folders.h"
#include "debug/commands/traces/trace_rings.h"
#include "gpu/gpu_registers.h"
#include "support/scratch_dir.h"

namespace reply_lines_test {

namespace {

// A strict reader of one JSON value (RFC 8259 grammar), enough to tell a whole object on a line.
class ReplyJsonReader {
public:
    explicit ReplyJsonReader(const std::string& text) : text_(text) {}
    // True when the whole text is exactly one JSON object (with optional blanks around it).
    bool whole_object() {
        skip_blanks();
        if (peek() != '{' || !value()) return false;
        skip_blanks();
        return at_ == text_.size();
    }

private:
    char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
    void skip_blanks() {
        while (peek() == ' ' || peek() == '\t') ++at_;
    }
    bool literal(const char* word) {
        if (text_.compare(at_, std::strlen(word), word) != 0) return false;
        at_ += std::strlen(word);
        return true;
    }
    bool string() {
        if (peek() != '"') return false;
        for (++at_; at_ < text_.size(); ++at_) {
            const unsigned char c = static_cast<unsigned char>(text_[at_]);
            if (c == '"') {
                ++at_;
                return true;
            }
            if (c < 0x20) return false;
            if (c == '\\') ++at_;
        }
        return false;
    }
    bool number() {
        const size_t start = at_;
        if (peek() == '-') ++at_;
        while (std::isdigit(static_cast<unsigned char>(peek())) || peek() == '.' || peek() == 'e' || peek() == 'E' ||
               peek() == '+' || peek() == '-') {
            ++at_;
        }
        return at_ > start && std::isdigit(static_cast<unsigned char>(text_[at_ - 1]));
    }
    bool members(char close, bool keyed) {
        ++at_;
        skip_blanks();
        if (peek() == close) {
            ++at_;
            return true;
        }
        for (;;) {
            skip_blanks();
            if (keyed) {
                if (!string()) return false;
                skip_blanks();
                if (peek() != ':') return false;
                ++at_;
            }
            if (!value()) return false;
            skip_blanks();
            if (peek() == close) {
                ++at_;
                return true;
            }
            if (peek() != ',') return false;
            ++at_;
        }
    }
    bool value() {
        skip_blanks();
        switch (peek()) {
            case '{': return members('}', true);
            case '[': return members(']', false);
            case '"': return string();
            case 't': return literal("true");
            case 'f': return literal("false");
            case 'n': return literal("null");
            default: return number();
        }
    }

    const std::string& text_;
    size_t at_ = 0;
};

class DebugReplyLines : public ::testing::Test {
protected:
    void SetUp() override {
        reset_debug_commands();
        debug_set_output_folders(scratch_.file("shots").c_str(), scratch_.file("diag").c_str());
        debug_trace_rings_allocate();
        gpu_reset_state(1);
    }
    void TearDown() override {
        reset_debug_commands();
        gpu_reset_state(1);
    }
    testsupport::ScratchDir scratch_{"reply_lines"};
};

TEST_F(DebugReplyLines, EveryCommandAnswersOneObjectPerLine) {
    ASSERT_EQ(run_debug_request(R"({"cmd":"no_such_command","id":5})"),
              "{\"id\":5,\"ok\":false,\"error\":\"unknown command\"}\n");
    int commands = 0;
    for (const DebugCommand* row = s_commands; row->name != nullptr; ++row) {
        const std::string request = std::string("{\"cmd\":\"") + row->name + "\",\"id\":5}";
        const std::string reply = run_debug_request(request);
        ++commands;
        if (reply.empty()) {
            EXPECT_STREQ(row->name, "synth_recurse");  // the one command that answers nothing
            continue;
        }
        EXPECT_EQ(reply.back(), '\n') << row->name;
        EXPECT_EQ(reply.find("unknown command"), std::string::npos) << row->name;
        size_t start = 0;
        while (start < reply.size()) {
            const size_t end = reply.find('\n', start);
            const std::string line = reply.substr(start, end - start);
            EXPECT_TRUE(ReplyJsonReader(line).whole_object()) << row->name << ": " << line;
            start = end + 1;
        }
    }
    EXPECT_EQ(commands, 377);
}

}  // namespace

}  // namespace reply_lines_test
