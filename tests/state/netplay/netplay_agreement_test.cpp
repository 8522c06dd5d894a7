// Netplay agreement rules: BIOS settlement and its texts, CRC text, start-failure texts and their
// report variant, seat refusal, boot switches, LAN join lines and agreement, transport decision and
// hub seat mapping.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "state/netplay/netplay_agreement.h"

namespace netplay_agreement_test {

namespace {

NetplayBiosOffer offer(int openbios, int dump, uint32_t crc, int p = 0, int q = 0) {
    return NetplayBiosOffer{1, openbios, dump, p, crc, q};
}

TEST(NetplayAgreement, BiosSettlement) {
    struct Case {
        const char* name;
        std::vector<NetplayBiosOffer> offers;
        NetplayBiosSettlement expected;
    };
    const uint32_t a = 0x37157331u;  // SCPH-1001
    const uint32_t b = 0xD786F0B9u;  // SCPH-5552
    const Case cases[] = {
        {"empty", {}, {0, 0, -1, -1}},
        {"second has no dump, nobody has OpenBIOS", {offer(0, 1, a), offer(0, 0, 0), offer(0, 1, a)}, {2, 0, 1, -1}},
        {"different dumps, nobody has OpenBIOS", {offer(0, 1, a), offer(0, 1, b)}, {2, 0, 0, 1}},
        {"different dumps, everybody has OpenBIOS", {offer(1, 1, a), offer(1, 1, b)}, {0, 0, -1, -1}},
        {"same dump, OpenBIOS and P", {offer(1, 1, a, 1), offer(1, 1, a)}, {0, 0, -1, -1}},
        {"same dump, Q without P", {offer(1, 1, a, 1), offer(1, 1, a, 0, 1)}, {1, a, -1, -1}},
        {"same dump, no P", {offer(1, 1, a), offer(1, 1, a)}, {1, a, -1, -1}},
        {"an absent offer is a problem that OpenBIOS covers", {offer(1, 1, a, 1), NetplayBiosOffer{0, 0, 1, 0, a, 0}},
         {0, 0, -1, -1}},
        {"an absent offer is a problem", {offer(0, 1, a), NetplayBiosOffer{0, 0, 1, 0, a, 0}}, {2, 0, 1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const NetplayBiosSettlement s = netplay_bios_settle(c.offers.data(), int(c.offers.size()));
        EXPECT_EQ(s.kind, c.expected.kind);
        EXPECT_EQ(s.crc, c.expected.crc);
        EXPECT_EQ(s.index_a, c.expected.index_a);
        EXPECT_EQ(s.index_b, c.expected.index_b);
    }
}

TEST(NetplayAgreement, BiosTexts) {
    char buffer[256];
    const NetplayBiosOffer offers[] = {offer(0, 1, 0x37157331u), offer(0, 1, 0x12345678u)};
    NetplayBiosSettlement s{2, 0, 0, 1};
    EXPECT_STREQ(netplay_bios_describe_refusal(&s, offers, 2, buffer, sizeof buffer),
                 "Players use different BIOS images (SCPH-1001 and BIOS 12345678), and not everyone has OpenBIOS. Use "
                 "the same BIOS dump.");
    s.index_b = -1;
    EXPECT_STREQ(netplay_bios_describe_refusal(&s, offers, 2, buffer, sizeof buffer),
                 "A player has no usable BIOS dump for this game (or an older build), and not everyone has OpenBIOS.");
    s.kind = 1;
    EXPECT_STREQ(netplay_bios_describe_refusal(&s, offers, 2, buffer, sizeof buffer), "");
    EXPECT_STREQ(netplay_bios_token(0), "openbios");
    EXPECT_STREQ(netplay_bios_token(1), "scph1001");
    EXPECT_STREQ(netplay_bios_token(2), "");
    EXPECT_STREQ(netplay_bios_format_crc(0xABCu, buffer, sizeof buffer), "00000abc");
    EXPECT_STREQ(netplay_bios_format_crc(0, buffer, sizeof buffer), "");
}

TEST(NetplayAgreement, CrcText) {
    const struct {
        const char* text;
        uint32_t value;
    } cases[] = {
        {"  \tAbCd1234 \n", 0xABCD1234u}, {"abcd123", 0}, {"abcd12345", 0}, {"abcd1234x", 0},
        {"abcd1234\r\n", 0xABCD1234u},    {"", 0},        {" 0000000g", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(netplay_bios_parse_crc(c.text), c.value) << c.text;
    EXPECT_EQ(netplay_bios_parse_crc(nullptr), 0u);
}

TEST(NetplayAgreement, ExitReasons) {
    EXPECT_STREQ(netplay_exit_reason_text("netplay_link_stall"),
                 "The match ended: could not connect to the other player in time.");
    EXPECT_STREQ(netplay_exit_reason_text("netplay_admit_stall"),
                 "The match ended: the players' games stopped running in step.");
    EXPECT_EQ(netplay_exit_reason_text("netplay_start_failed"), nullptr);
    EXPECT_EQ(netplay_exit_reason_text(nullptr), nullptr);
}

TEST(NetplayAgreement, StartFailureTexts) {
    struct Case {
        int code, library, kind, error;
        const char* bind;
        const char* peer;
        const char* system;
        const char* text;
        const char* report;
    };
    const Case cases[] = {
        {-3, 0, 1, 98, "1.2.3.4:7777", "", "",
         "This build has no netplay: it was built without the netplay library.",
         "This build has no netplay: it was built without the netplay library."},
        {-3, 1, 1, 98, "lan-host.example:7777", "", "",
         "Netplay could not open UDP port 7777 on lan-host.exampl (system error 98). Another program or the operating "
         "system holds that port. Choose another port and start again.",
         "Netplay could not open UDP port 7777 on (address) (system error 98). Another program or the operating "
         "system holds that port. Choose another port and start again."},
        {-3, 1, 1, 10013, ":123456", "", "",
         "Netplay could not open UDP port 12345 on 0.0.0.0 (system error 10013). The operating system does not allow "
         "this port. Choose another port and start again.",
         "Netplay could not open UDP port 12345 on (address) (system error 10013). The operating system does not "
         "allow this port. Choose another port and start again."},
        {-3, 1, 1, 99, "[::1]:7777", "", "",
         "Netplay could not listen on [::1] (system error 99). That address is not one of this computer's addresses. "
         "Check the listen address and start again.",
         "Netplay could not listen on (address) (system error 99). That address is not one of this computer's "
         "addresses. Check the listen address and start again."},
        {-3, 1, 1, 5, "h:1", "", "I/O error", "Netplay could not open UDP port 1 on h (system error 5: I/O error).",
         "Netplay could not open UDP port 1 on (address) (system error 5: I/O error)."},
        {-3, 1, 3, 24, "h:1", "", "bad\ttext", "Netplay could not open a network socket (system error 24).",
         "Netplay could not open a network socket (system error 24)."},
        {-3, 1, 2, 0, "nocolon", "", "",
         "Netplay could not start: \"nocolon\" is not an address and a port to listen on.",
         "Netplay could not start: \"(address)\" is not an address and a port to listen on."},
        {-3, 1, 4, 0, "h:1", "peer:2", "",
         "Netplay could not start: the other player's address \"peer:2\" could not be used.",
         "Netplay could not start: the other player's address \"(address)\" could not be used."},
        {-3, 1, 9, 0, "h:77", "", "", "Netplay could not start its connection on h:77.",
         "Netplay could not start its connection on (address):77."},
        {-3, 1, 9, 0, "h:port", "", "", "Netplay could not start its connection on h:port.",
         "Netplay could not start its connection on (address)."},
        {-4, 1, 0, 0, "", "", "", "Netplay could not start the online connection.",
         "Netplay could not start the online connection."},
        {-9, 1, 0, 0, "", "", "", "Netplay could not start (code -9).", "Netplay could not start (code -9)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        char buffer[192] = "junk";
        int n = netplay_start_failure_text(c.code, c.library, c.bind, c.peer, c.kind, c.error, c.system, buffer,
                                           sizeof buffer);
        EXPECT_STREQ(buffer, c.text);
        EXPECT_EQ(n, int(std::string(c.text).size()));
        n = netplay_start_failure_report_text(c.code, c.library, c.bind, c.peer, c.kind, c.error, c.system, buffer,
                                              sizeof buffer);
        EXPECT_STREQ(buffer, c.report);
    }
    EXPECT_EQ(bind_error_kind(48), 1);
    EXPECT_EQ(bind_error_kind(13), 2);
    EXPECT_EQ(bind_error_kind(10049), 3);
    EXPECT_EQ(bind_error_kind(0), 0);
}

TEST(NetplayAgreement, SeatRefusal) {
    char buffer[160];
    EXPECT_EQ(netplay_seat_refusal(0, 1, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
    const char* names[] = {"PS1 Mouse", "neGcon", "GunCon", "device that is not a pad"};
    for (int kind = 1; kind <= 4; ++kind) {
        EXPECT_EQ(netplay_seat_refusal(kind, 1, buffer, sizeof buffer), 1);
        EXPECT_EQ(std::string(buffer), std::string("Netplay needs a pad or the keyboard: port 1 is set to a ") +
                                           names[kind - 1] + ". Change the controller for that port and start again.");
    }
}

TEST(NetplayAgreement, BootSwitches) {
    NetplayBootSwitches agreed{0, 0, 0};
    const NetplayBootSwitches local{5, 0, 1};
    EXPECT_EQ(netplay_boot_mode_settle(&local, &agreed), 1);
    EXPECT_EQ(agreed.bios_hle, 1);
    EXPECT_EQ(agreed.fast_boot, 1);
    EXPECT_EQ(netplay_boot_mode_settle(&local, &agreed), 0);
    EXPECT_EQ(netplay_boot_mismatch_final(0, 5000, 3000), 0);
    EXPECT_EQ(netplay_boot_mismatch_final(1000, 3999, 3000), 0);
    EXPECT_EQ(netplay_boot_mismatch_final(1000, 4000, 3000), 1);
    EXPECT_EQ(netplay_boot_mismatch_final(0xFFFFFF00u, 3000, 3000), 1) << "wraps";
}

TEST(NetplayAgreement, LanJoinLinesAndCompatibility) {
    const char* join = "1\n2\n3\n4\n5\n6\n0.1.1\x01x\r\nQuarrelmoor \xc3\xa9\x02\n9";
    char buffer[64];
    EXPECT_STREQ(netplay_lan_join_version(join, buffer, sizeof buffer), "0.1.1?x");
    EXPECT_STREQ(netplay_lan_join_game(join, buffer, sizeof buffer), "Quarrelmoor \xc3\xa9?");
    EXPECT_STREQ(netplay_lan_join_game(join, buffer, 5), "Quar");
    EXPECT_EQ(netplay_lan_join_game("1\n2\n3\n4\n5\n6\n7", buffer, sizeof buffer), nullptr);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(netplay_lan_version_ok(" 0.1.1\r\n", "0.1.1"), 1);
    EXPECT_EQ(netplay_lan_version_ok("", "dev"), 1);
    EXPECT_EQ(netplay_lan_version_ok("0.1.1", "0.1.2"), 0);
    EXPECT_EQ(netplay_lan_game_ok("", ""), 0);
    EXPECT_EQ(netplay_lan_game_ok("\tQ ", "Q"), 1);
}

TEST(NetplayAgreement, TransportDecision) {
    struct Case {
        int t, a, f, f2, f3, f4, b, expected;
    };
    const Case cases[] = {
        {0, 1, 0, 0, 0, 0, 1, 2}, {2, 1, 0, 0, 0, 0, 1, -1}, {0, 1, 0, 0, 0, 0, 0, -1}, {2, 0, 0, 0, 0, 0, 1, 0},
        {1, 0, 1, 0, 0, 0, 1, 0}, {1, 0, 0, 1, 0, 1, 1, 0},  {1, 0, 0, 0, 1, 0, 1, -1}, {1, 0, 0, 0, 0, 0, 1, 1},
        {1, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(psx_transport_decide(c.t, c.a, c.f, c.f2, c.f3, c.f4, c.b), c.expected)
            << c.t << c.a << c.f << c.f2 << c.f3 << c.f4 << c.b;
    }
}

TEST(NetplayAgreement, HubSeatMapping) {
    struct Case {
        const char* name;
        int use_ids, slot_count, offset;
        std::vector<int32_t> seats;
        int result, error;
        std::vector<int32_t> slots;
    };
    const int32_t ids[4] = {900, 11, 22, 33};
    const Case cases[] = {
        {"index {1,2}", 0, 3, 0, {1, 2}, 0, 0, {1, 2}},
        {"index {1,1}", 0, 3, 0, {1, 1}, -1, 3, {}},
        {"index {1}", 0, 3, 0, {1}, -1, 4, {}},
        {"index offset {0,1}", 0, 3, 1, {1, 0}, 0, 0, {2, 1}},
        {"index out of range", 0, 3, 0, {0, 1}, -1, 2, {}},
        {"index negative", 0, 3, 0, {-1}, -1, 2, {}},
        {"slot count 1", 0, 1, 0, {1}, -1, 1, {}},
        {"slot count 33", 0, 33, 0, {1}, -1, 1, {}},
        {"nine seats", 0, 3, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9}, -1, 1, {}},
        {"ids", 1, 4, 0, {33, 11, 22}, 0, 0, {3, 1, 2}},
        {"id of the hub", 1, 4, 0, {900, 11, 22}, -1, 2, {}},
        {"repeated id", 1, 4, 0, {11, 11, 22}, -1, 3, {}},
        {"missing id slot", 1, 4, 0, {11, 22}, -1, 4, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t slots[9] = {};
        int error = -7;
        EXPECT_EQ(psx_ice_hub_map_seats(ids, c.use_ids, c.slot_count, c.offset, c.seats.data(), int(c.seats.size()),
                                        slots, &error),
                  c.result);
        EXPECT_EQ(error, c.error);
        for (size_t i = 0; i < c.slots.size(); ++i) EXPECT_EQ(slots[i], c.slots[i]);
    }
    int error = -1;
    const int32_t seat = 1;
    EXPECT_EQ(psx_ice_hub_map_seats(nullptr, 1, 3, 0, &seat, 1, nullptr, &error), -1);
    EXPECT_EQ(error, 1);
    EXPECT_STREQ(psx_ice_hub_map_error_text(0), "ok");
    EXPECT_STREQ(psx_ice_hub_map_error_text(4), "a session slot has no connection");
    EXPECT_STREQ(psx_ice_hub_map_error_text(5), "unknown");
}

}  // namespace

}  // namespace netplay_agreement_test
