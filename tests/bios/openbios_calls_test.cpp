// The open BIOS's call tables, called the way programs call them (jump to 0xA0/0xB0 with the
// number in t1) after it has booted the demo disc: printf's formats, events, files, unknown calls.
#include "openbios_machine.h"

#include <string>
#include <vector>

#include "demo/scene.h"

namespace openbios_test {
namespace openbios_calls_test {
namespace {

constexpr uint32_t kReturn = 0x80001FF0u;  // in kernel RAM; never executed, only compared
constexpr uint32_t kStack = 0x801FE000u;
constexpr uint32_t kStrings = 0x80180000u;
constexpr uint32_t kBuffer = 0x80190000u;

class OpenBiosCalls : public OpenBiosMachine {
protected:
    void SetUp() override {
        OpenBiosMachine::SetUp();
        if (IsSkipped()) return;
        ASSERT_TRUE(fake_cdrom::insert(std::string(PSXZORV_DEMO_DIR) + "/demo.iso"));
        boot();
        ASSERT_TRUE(ended);
        psx_guest_tty_reset();
        next_string = kStrings;
    }

    uint32_t call(uint32_t vector, uint32_t function, std::vector<uint32_t> args = {}) {
        args.resize(4, 0);
        for (int i = 0; i < 4; ++i) cpu.r[4 + i] = args[i];
        cpu.r[9] = function;
        cpu.r[29] = kStack;
        cpu.r[31] = kReturn;
        dispatch_call(&cpu, vector, kReturn);
        EXPECT_EQ(cpu.pc, 0u) << "the call came back to its return address";
        return cpu.r[2];
    }

    // Copies a string into guest RAM and answers its address.
    uint32_t guest_string(const std::string& s) {
        const uint32_t at = next_string;
        for (size_t i = 0; i <= s.size(); ++i) psx_write_byte(at + uint32_t(i), i < s.size() ? uint8_t(s[i]) : 0);
        next_string += uint32_t(s.size() + 4) & ~3u;
        return at;
    }

    std::string printed() {
        std::string text(65536, '\0');
        text.resize(psx_guest_tty_snapshot(text.data(), text.size(), nullptr));
        return text;
    }

    uint32_t next_string = kStrings;
};

TEST_F(OpenBiosCalls, PrintfFormats) {
    struct Case {
        const char* format;
        std::vector<uint32_t> args;  // numbers; a string argument is given as text below
        const char* string_arg;
        const char* expected;
    };
    const Case cases[] = {
        {"%d|%i|%u", {uint32_t(-42), 7, 0xFFFFFFFFu}, nullptr, "-42|7|4294967295"},
        {"%5d|%05d|%-3d", {uint32_t(-42), uint32_t(-42), 5}, nullptr, "  -42|-0042|5  "},
        {"%x|%X|%08x", {0xBEEFu, 0xBEEFu, 0x1Fu}, nullptr, "beef|BEEF|0000001f"},
        {"%c%c|%%|%p", {'o', 'k', 0x80010000u}, nullptr, "ok|%|80010000"},
        {"[%6s][%s]", {}, "abc", "[   abc][(null)]"},
        {"%d", {0}, nullptr, "0"},
        {"end%", {}, nullptr, "end"},
        {"end%-5", {}, nullptr, "end"},
        // Flags in any order, with a width after them.
        {"[%-5d]|%08x", {7, 0x1F}, nullptr, "[7    ]|0000001f"},
        {"%+d|% d|%+ d", {5, 5, uint32_t(-5)}, nullptr, "+5| 5|-5"},
        {"%#x|%#X|%#o", {255, 255, 8}, nullptr, "0xff|0XFF|010"},
        {"%#x|%#o|%o", {0, 0, 8}, nullptr, "0|0|10"},
        {"[%-#6x]|[%0-4d]|[%-+4d]", {10, 3, 3}, nullptr, "[0xa   ]|[3   ]|[+3  ]"},
        {"[%3c][%-3c]", {'a', 'b'}, nullptr, "[  a][b  ]"},
        // Precision: least digits of a number (the 0 flag then pads nothing), most characters of a text.
        {"%.3d|%5.3d|%-6.2x", {7, uint32_t(-7), 10}, nullptr, "007| -007|0a    "},
        {"[%08.3d]|[%.0d]|[%#.4o]", {42, 0, 8}, nullptr, "[     042]|[]|[0010]"},
        {"[%.2s][%-8s]", {}, "abc", "[ab][(null)  ]"},
        // Width and precision from the arguments; a negative width left-justifies.
        {"[%*d][%c]", {uint32_t(-4), 7, 'z'}, nullptr, "[7   ][z]"},
        {"[%*d]", {3, 7}, nullptr, "[  7]"},
        {"[%.*d]", {3, 7}, nullptr, "[007]"},
        // Sizes: h narrows to 16 bits, l changes nothing.
        {"%hd|%hx|%lu", {0xFFFF8000u, 0x12345678u, 5}, nullptr, "-32768|5678|5"},
        // A conversion it does not know is printed as written and takes no argument.
        {"%q|%d|%-5y|%d", {1, 2}, nullptr, "%q|1|%-5y|2"},
    };
    for (const Case& c : cases) {
        psx_guest_tty_reset();
        std::vector<uint32_t> args = {guest_string(c.format)};
        if (c.string_arg) args.push_back(guest_string(c.string_arg));
        for (uint32_t a : c.args) args.push_back(a);
        if (c.string_arg) args.push_back(0);  // the second %s gets a null pointer
        const uint32_t count = call(0xA0, 0x3F, args);
        EXPECT_EQ(printed(), c.expected) << c.format;
        EXPECT_EQ(count, std::string(c.expected).size()) << c.format;
    }
}

TEST_F(OpenBiosCalls, PutcharOfBothTablesPrintsOnceAndAnswersTheCharacter) {
    EXPECT_EQ(call(0xA0, 0x3C, {'A'}), uint32_t('A'));
    EXPECT_EQ(call(0xB0, 0x3D, {0x142}), 0x42u);
    EXPECT_EQ(printed(), "AB");
}

TEST_F(OpenBiosCalls, UnknownNumbersPrintALineAndReturnZero) {
    EXPECT_EQ(call(0xA0, 0x3E), 0u);
    EXPECT_EQ(call(0xB0, 0x60), 0u) << "one past the B0 table";
    EXPECT_EQ(call(0xC0, 0x00), 0u);
    EXPECT_EQ(printed(), "openbios: unknown call A0:3E\nopenbios: unknown call B0:60\nopenbios: unknown call C0:00\n");
    EXPECT_EQ(call(0xA0, 0x44), 0u) << "FlushCache";
}

TEST_F(OpenBiosCalls, EventsOpenDeliverTestAndRunOut) {
    const uint32_t table = word_at(0x80000120u), count = word_at(0x80000124u) / 28;
    ASSERT_EQ(count, 16u) << "EVENT = 10 on the demo disc";
    const uint32_t ready = call(0xB0, 0x08, {0xF2000003u, 2, 0x2000, 0});
    const uint32_t other_spec = call(0xB0, 0x08, {0xF2000003u, 4, 0x2000, 0});
    const uint32_t disabled = call(0xB0, 0x08, {0xF2000003u, 2, 0x2000, 0});
    EXPECT_EQ(ready, 0xF1000000u);
    EXPECT_EQ(other_spec, 0xF1000001u);
    EXPECT_EQ(disabled, 0xF1000002u);
    EXPECT_EQ(word_at(table + 4), 0x1000u) << "opened disabled";
    EXPECT_EQ(call(0xB0, 0x0C, {ready}), 1u);
    EXPECT_EQ(call(0xB0, 0x0C, {other_spec}), 1u);

    EXPECT_EQ(call(0xB0, 0x0B, {ready}), 0u) << "nothing delivered yet";
    call(0xB0, 0x07, {0xF2000003u, 2});
    EXPECT_EQ(word_at(table + 4), 0x4000u);
    EXPECT_EQ(word_at(table + 28 + 4), 0x2000u) << "another spec stays enabled";
    EXPECT_EQ(word_at(table + 56 + 4), 0x1000u) << "a disabled event is not delivered";
    EXPECT_EQ(call(0xB0, 0x0B, {ready}), 1u);
    EXPECT_EQ(call(0xB0, 0x0B, {ready}), 0u) << "TestEvent consumes the ready state";

    EXPECT_EQ(call(0xB0, 0x0D, {ready}), 1u);
    EXPECT_EQ(word_at(table + 4), 0x1000u);
    EXPECT_EQ(call(0xB0, 0x09, {ready}), 1u);
    EXPECT_EQ(word_at(table + 4), 0u);
    EXPECT_EQ(call(0xB0, 0x0C, {ready}), 1u);
    EXPECT_EQ(word_at(table + 4), 0u) << "a closed event is not enabled again";

    for (uint32_t i = 0; i < count - 2; ++i) EXPECT_NE(call(0xB0, 0x08, {1, 1, 0x2000, 0}), 0xFFFFFFFFu) << i;
    EXPECT_EQ(call(0xB0, 0x08, {1, 1, 0x2000, 0}), 0xFFFFFFFFu) << "table full";
    EXPECT_EQ(call(0xB0, 0x0B, {0xF1000000u | count}), 0u) << "a handle past the table";
}

TEST_F(OpenBiosCalls, FilesReadInPiecesUpToTheirEnd) {
    std::vector<uint8_t> expected;
    for (uint32_t y = 0; y < TEXTURE_H; ++y)
        for (uint32_t x = 0; x < TEXTURE_W; ++x) {
            expected.push_back(uint8_t(TEXEL(x, y)));
            expected.push_back(uint8_t(TEXEL(x, y) >> 8));
        }
    const uint32_t fd = call(0xB0, 0x32, {guest_string("cdrom:\\TEX.BIN;1"), 1});
    ASSERT_EQ(fd, 0u);
    EXPECT_EQ(call(0xB0, 0x34, {fd, kBuffer, 100}), 100u);
    EXPECT_EQ(call(0xB0, 0x34, {fd, kBuffer + 100, 1000}), 412u) << "stops at the file's end";
    EXPECT_EQ(call(0xB0, 0x34, {fd, kBuffer + 512, 16}), 0u);
    for (uint32_t i = 0; i < expected.size(); ++i) {
        uint32_t b = 0;
        psx_peek_word((kBuffer + i) & ~3u, &b);
        ASSERT_EQ(uint8_t(b >> (8 * ((kBuffer + i) & 3))), expected[i]) << i;
    }
    EXPECT_EQ(call(0xB0, 0x36, {fd}), fd);
    EXPECT_EQ(call(0xB0, 0x36, {fd}), 0xFFFFFFFFu) << "closed twice";
    EXPECT_EQ(call(0xB0, 0x34, {fd, kBuffer, 4}), 0xFFFFFFFFu) << "read after close";
}

TEST_F(OpenBiosCalls, OpenRefusesWhatItCannotServe) {
    struct Case {
        const char* name;
        uint32_t mode;
    } refused[] = {
        {"cdrom:\\NOPE.BIN;1", 1},  // not on the disc
        {"TEX.BIN", 1},             // no device
        {"cdrom:\\TEX.BIN;1", 2},   // writing
        {"cdrom:\\", 1},            // the root folder
    };
    for (const Case& c : refused) EXPECT_EQ(call(0xB0, 0x32, {guest_string(c.name), c.mode}), 0xFFFFFFFFu) << c.name;
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(call(0xB0, 0x32, {guest_string("cdrom:TEX.BIN"), 1}), i);
    EXPECT_EQ(call(0xB0, 0x32, {guest_string("cdrom:TEX.BIN"), 1}), 0xFFFFFFFFu) << "four files at most";
}

TEST_F(OpenBiosCalls, InterruptHandlerAcknowledgesTheLinesItTakesAndReturnsThroughRfe) {
    constexpr uint32_t kResume = 0x80010000u;
    struct Case {
        uint32_t line;
        uint32_t event_class;  // 0: the line delivers no event
    } cases[] = {{0, 0xF2000003u}, {4, 0xF2000000u}, {5, 0xF2000001u}, {6, 0xF2000002u}, {2, 0}};
    for (const Case& c : cases) {
        const uint32_t event = c.event_class ? call(0xB0, 0x08, {c.event_class, 2, 0x2000, 0}) : 0;
        if (c.event_class) call(0xB0, 0x0C, {event});
        i_stat = 0;
        i_mask = 1u << c.line;
        psx_irq_raise(c.line, 0);
        psx_irq_raise(1, 0);  // pending but masked: the handler leaves it alone
        cpu.cop0[PSX_COP0_SR] = 0x40000401u;
        cpu.r[16] = 0x12345678u;
        cpu.r[4] = 0xCAFEF00Du;
        const uint64_t deliveries = psx_exception_entry_count();
        psx_check_interrupts_at(&cpu, kResume);
        EXPECT_EQ(psx_exception_entry_count(), deliveries + 1) << c.line;
        EXPECT_EQ(i_stat & (1u << c.line), 0u) << "line " << c.line << " acknowledged";
        EXPECT_NE(i_stat & 2u, 0u) << "a masked line stays pending";
        EXPECT_EQ(cpu.cop0[PSX_COP0_SR] & 0x3Fu, 0x01u) << "RFE popped the mode stack";
        EXPECT_EQ(cpu.r[16], 0x12345678u);
        EXPECT_EQ(cpu.r[4], 0xCAFEF00Du);
        EXPECT_EQ(psx_get_in_exception(), 0);
        if (c.event_class) {
            EXPECT_EQ(call(0xB0, 0x0B, {event}), 1u) << "line " << c.line << " delivered its event";
            call(0xB0, 0x09, {event});
        }
    }
    i_mask = 0;
    i_stat = 0;
}

}  // namespace
}  // namespace openbios_calls_test
}  // namespace openbios_test
