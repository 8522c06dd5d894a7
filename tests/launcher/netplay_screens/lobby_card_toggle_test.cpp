// P2's memory-card toggle in the seat table: who may click it, how it is inked and what it says,
// and what a click asks of the netplay callbacks.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "launcher/netplay_screens/lobby_seats.h"
#include "support/lobby_screen.h"

namespace lobby_card_toggle_test {

namespace {

ZorvLauncherCNetplayMember p2(bool local, bool capable, bool has, bool offers) {
    ZorvLauncherCNetplayMember m;
    std::memset(&m, 0, sizeof m);
    m.seat = 1;
    std::snprintf(m.name, sizeof m.name, "Ann");
    m.local = local ? 1 : 0;
    m.memcard_capable = capable ? 1 : 0;
    m.has_slot1_card = has ? 1 : 0;
    m.offers_card = offers ? 1 : 0;
    return m;
}

TEST(LobbyCardToggle, Rules) {
    struct Case {
        bool local, capable, has, offers, host, allowed;
        bool clickable, card_in;
        LobbyCardInk ink;
        const char* hover_start;
        const char* hover_end;
    };
    const Case cases[] = {
        // The card is in: the host may turn guest cards off; P2 may take theirs back.
        {false, true, true, true, true, true, true, true, LOBBY_CARD_ACCENT, "P2's memory card is in: Ann brings",
         "\nClick to turn it off."},
        {true, true, true, true, false, true, true, true, LOBBY_CARD_ACCENT, "P2's memory card is in", "off."},
        {false, true, true, true, false, true, false, true, LOBBY_CARD_ACCENT, "P2's memory card is in",
         "is not used."},
        // The host turned guest cards off.
        {false, true, true, true, true, false, true, false, LOBBY_CARD_TEXT, "Guest memory cards are turned off",
         "\nClick to allow P2's card."},
        {false, true, true, true, false, false, false, false, LOBBY_CARD_TEXT, "Guest memory cards are turned off",
         "slot choices only."},
        // An older launcher, no card, not offered.
        {false, false, true, true, true, true, false, false, LOBBY_CARD_BORDER,
         "Ann's launcher cannot bring a memory card (older build).", "(older build)."},
        {true, true, false, false, false, true, false, false, LOBBY_CARD_BORDER, "No memory card enabled in your slot 1.",
         "to the match."},
        {false, true, false, false, true, true, false, false, LOBBY_CARD_BORDER, "Ann has no slot-1 memory card to bring.",
         "to bring."},
        {true, true, true, false, false, true, true, false, LOBBY_CARD_TEXT, "Bring your memory card",
         "Click to turn it on."},
        {false, true, true, false, true, true, false, false, LOBBY_CARD_TEXT,
         "Ann has a memory card but has not offered it. Only Ann can turn", "that on."},
    };
    for (const Case& c : cases) {
        const LobbyCardToggle t = lobby_card_toggle(p2(c.local, c.capable, c.has, c.offers), c.host, c.allowed);
        const std::string where = std::to_string(&c - cases);
        EXPECT_EQ(t.clickable, c.clickable) << where;
        EXPECT_EQ(t.card_in, c.card_in) << where;
        EXPECT_EQ(t.ink, c.ink) << where;
        EXPECT_EQ(t.hover.rfind(c.hover_start, 0), 0u) << where << ": " << t.hover;
        EXPECT_GE(t.hover.size(), std::strlen(c.hover_end)) << where;
        EXPECT_EQ(t.hover.substr(t.hover.size() - std::strlen(c.hover_end)), c.hover_end) << where;
    }
}

struct Calls {
    std::vector<int> allowed_set;
    std::vector<int> offers;  // the offer argument of set_memcard_offer other than -1
    int allowed = 1;
};
Calls g_calls;

class CardToggleInTheTable : public lobby_screen::LobbyScreen {
protected:
    CardToggleInTheTable() : LobbyScreen("card-toggle") {}
    void SetUp() override {
        open_room();
        g_calls = Calls();
        room_.members[1].memcard_capable = room_.members[1].has_slot1_card = room_.members[1].offers_card = 1;
        room_.set(77, +[](void*, int, int offer) {
            if (offer != -1) g_calls.offers.push_back(offer);
        });
        room_.set(78, +[](void*) { return g_calls.allowed; });
        room_.set(79, +[](void*, int v) { g_calls.allowed_set.push_back(v); });
        game_.system_name = "PLAYSTATION";
        open_lobby();
    }
    std::function<void()> draw() {
        return in_screen([this] { draw_lobby(model_.get(), &theme_); });
    }
    // Clicks the card glyph right of P2's name; returns the texts while hovering it.
    std::string click_card() {
        frames(draw(), 2);
        const ImVec2 name = place_of("[US]Ann");
        EXPECT_GE(name.y, 0.0f);
        const ImVec2 card(name.x + ImGui::CalcTextSize("[US]Ann").x + 10.0f + 13.0f, name.y + 6.0f);
        const std::string hovered = frames(draw(), 2, card);
        frames(draw(), 3, card, true);
        return hovered;
    }
};

TEST_F(CardToggleInTheTable, TheHostTurnsGuestCardsOff) {
    const std::string hovered = click_card();
    EXPECT_TRUE(shows(hovered, "P2's memory card is in: Ann brings their slot-1 card")) << hovered;
    EXPECT_EQ(g_calls.allowed_set, std::vector<int>{0});
    EXPECT_TRUE(g_calls.offers.empty());
}

TEST_F(CardToggleInTheTable, P2OffersTheirCard) {
    room_.members[0].local = 0;
    room_.members[1].local = 1;
    room_.members[1].offers_card = 0;
    const std::string hovered = click_card();
    EXPECT_TRUE(shows(hovered, "Click to turn it on.")) << hovered;
    EXPECT_EQ(g_calls.offers, std::vector<int>{1});
    EXPECT_TRUE(g_calls.allowed_set.empty());
}

TEST_F(CardToggleInTheTable, AGuestWatchingCannotClick) {
    room_.members[0].local = 0;
    room_.members[2].local = 1;  // Bea in P3 looks at Ann's card
    const std::string hovered = click_card();
    EXPECT_TRUE(shows(hovered, "P2's memory card is in")) << hovered;
    EXPECT_TRUE(g_calls.allowed_set.empty());
    EXPECT_TRUE(g_calls.offers.empty());
}

}  // namespace

}  // namespace lobby_card_toggle_test
