// The Lobby view over a scripted netplay callbacks record: a room of four, its statuses and
// latencies, the host's kick, the leaving state, and nothing at all without an enabled record.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "launcher/model/system_profiles.h"
#include "launcher/emoji/emoji_display.h"
#include "launcher/emoji/emoji_flags.h"
#include "launcher/netplay_screens/chat_panel.h"
#include "launcher/netplay_screens/lobby_snapshot.h"
#include "mods/package_store/selection/launcher_provider.h"
#include "support/files.h"
#include "support/lobby_screen.h"

namespace lobby_view_test {

namespace {

class LobbyView : public lobby_screen::LobbyScreen {
protected:
    LobbyView() : LobbyScreen("lobby-view") {}
    void SetUp() override {
        zorv_emoji_flags_unload();
        emoji_sprite_cache_reset();
        open_room();
        game_.system_name = "PLAYSTATION";
        open_lobby();
    }
    void launchable(bool on) {
        std::snprintf(model_->image_path, sizeof model_->image_path, "%s", on ? "/games/quarrelmoor.cue" : "");
        std::snprintf(model_->image_size_text, sizeof model_->image_size_text, "700 MB");
        model_->disc.verdict = on ? 1 : 0;
    }
    void TearDown() override {
        emoji_sprite_cache_reset();
        LobbyScreen::TearDown();
    }
    // The view in a window whose content area is `width` pixels wide (8 pixels of padding each side).
    std::function<void()> draw(float width = 1084.0f) {
        return [this, width] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(width + 16.0f, 880));
            ImGui::Begin("screen", nullptr, ImGuiWindowFlags_NoDecoration);
            draw_lobby(model_.get(), &theme_);
            ImGui::End();
        };
    }
};

TEST_F(LobbyView, ARoomOfFour) {
    const std::string seen = frames(draw(), 3);
    for (const char* text : {"PLAYERS", "4 / 4 seated", "P1", "P4", "Hostess", "Ann", "Bea", "Cal", "Host", "Connected",
                             "Not ready", "42 ms", "87 ms", "Slot", "Player", "Status", "Latency", "Kick", "CHAT",
                             "[US]", "Say hello", "Drag a row to move a player to another seat.",
                             "All users agree on proprietary BIOS SCPH1001.bin for this session."}) {
        EXPECT_TRUE(shows(seen, text)) << text << "\n" << seen;
    }
    EXPECT_FALSE(shows(seen, "Open slot"));
    EXPECT_GE(room_.polls, 3) << "polled every frame";
}

TEST_F(LobbyView, TheChatStandsBesideTheSeatsFrom920Pixels) {
    struct Case {
        float width;
        bool beside;
    };
    for (const Case c : {Case{919.0f, false}, Case{920.0f, true}}) {
        frames(draw(c.width), 3);
        const ImVec2 hint = place_of("Drag a row to move a player to another seat.");
        const ImVec2 chat = place_of("CHAT");
        const ImVec2 send = place_of("Send");
        ASSERT_GE(hint.y, 0.0f) << c.width;
        ASSERT_GE(chat.y, 0.0f) << c.width;
        ASSERT_GE(send.y, 0.0f) << c.width;
        if (c.beside) {
            // 380 pixels wide after the seat area (width - 400) and a 20-pixel gap, as tall as the view.
            EXPECT_NEAR(chat.x, 8.0f + c.width - 380.0f, 4.0f);
            EXPECT_LT(chat.y, hint.y);
            EXPECT_GT(send.y, 880.0f - 60.0f) << "the input row sits at the view's foot";
        } else {
            // Under the seats after 12 pixels, 320 pixels high.
            EXPECT_NEAR(chat.x, 8.0f, 4.0f);
            EXPECT_GT(chat.y, hint.y + 12.0f);
            EXPECT_LT(chat.y, hint.y + 60.0f) << "the seat area grows to its content only";
            EXPECT_NEAR(send.y - chat.y, 320.0f - 30.0f, 16.0f) << "the panel is 320 pixels high";
        }
    }
}

TEST_F(LobbyView, TheHostKicksAPlayer) {
    frames(draw(), 3);
    const ImVec2 ann = place_of("[US]Ann");  // the flag's fallback and the name in one run
    ASSERT_GE(ann.y, 0.0f);
    // The kick button is centred in the last column of the seat table, which ends 400 pixels before
    // the window's content edge.
    const ImVec2 kick(1100.0f - 8.0f - 400.0f - 28.0f, ann.y);
    frames(draw(), 2, kick);
    frames(draw(), 3, kick, true);
    EXPECT_EQ(room_.kicked, std::vector<int>{1});
}

TEST_F(LobbyView, LeavingAndAbsent) {
    room_.in_lobby = 0;
    EXPECT_TRUE(shows(frames(draw(), 3), "Leaving lobby"));
    game_.netplay_enabled = 0;
    launcher_model_init(model_.get(), nullptr, &game_, nullptr);
    const std::string seen = frames(draw(), 3);
    EXPECT_FALSE(shows(seen, "Leaving lobby"));
    EXPECT_FALSE(shows(seen, "PLAYERS"));
}

TEST_F(LobbyView, TheRoomChatWithAnEmojiAndAnIgnoredPlayer) {
    room_.say("Ann", "acct-ann", "gg \xF0\x9F\x98\x80 well played", 1);
    room_.say("Troll", "acct-troll", "spam spam", 2);
    room_.say("Hostess", "acct-host", "thanks", 3, true);
    ASSERT_EQ(zorv_moderation_set("acct-troll", "Troll", 1), 0);
    const std::string seen = frames(draw(), 3);
    EXPECT_TRUE(shows(seen, "Ann")) << seen;
    EXPECT_TRUE(shows(seen, "gg")) << seen;
    EXPECT_TRUE(shows(seen, "well played")) << seen;
    EXPECT_TRUE(shows(seen, "thanks")) << seen;
    EXPECT_FALSE(shows(seen, "spam")) << "an ignored sender's lines are left out";
    EXPECT_EQ(g_netplay_screen.lobby_chat_serial, 3u);
}

TEST_F(LobbyView, SendingAChatLine) {
    std::snprintf(g_netplay_screen.lobby_chat, sizeof g_netplay_screen.lobby_chat, "   ");
    frames(draw(), 3);
    press(draw(), "Send");
    EXPECT_TRUE(room_.sent.empty()) << "only spaces: nothing sent";
    EXPECT_STREQ(g_netplay_screen.lobby_chat, "   ") << "and the input keeps them";
    std::snprintf(g_netplay_screen.lobby_chat, sizeof g_netplay_screen.lobby_chat, "  hello  ");
    frames(draw(), 2);
    press(draw(), "Send");
    ASSERT_EQ(room_.sent.size(), 1u);
    EXPECT_EQ(room_.sent[0], "hello");
    EXPECT_STREQ(g_netplay_screen.lobby_chat, "");
    room_.send_result = 1;
    std::snprintf(g_netplay_screen.lobby_chat, sizeof g_netplay_screen.lobby_chat, "again");
    frames(draw(), 2);
    press(draw(), "Send");
    EXPECT_STREQ(g_netplay_screen.lobby_chat, "again") << "a refused line stays";
    EXPECT_STREQ(g_netplay_screen.status, "Chat is not available in this room.");
}

TEST_F(LobbyView, TheGameImagePromptUntilLater) {
    launchable(false);
    std::string seen = frames(draw(), 3);
    EXPECT_TRUE(shows(seen, "Every player runs the match from their own copy of Quarrelmoor. Select your Disc so the "
                            "match can start.")) << seen;
    press(draw(), "Later");
    seen = frames(draw(), 3);
    EXPECT_FALSE(shows(seen, "Every player runs the match")) << "Later keeps it closed";
    launchable(true);
    frames(draw(), 2);
    launchable(false);
    EXPECT_TRUE(shows(frames(draw(), 3), "Every player runs the match")) << "a launchable image resets Later";
}

TEST_F(LobbyView, ASeatSwapRequestAndItsCooldown) {
    static int answers[2] = {0, 0};  // declined, accepted
    answers[0] = answers[1] = 0;
    room_.set(66, +[](void*, char* name, int size, int* seat) {
        std::snprintf(name, size_t(size), "Bea");
        *seat = 2;
        return 1;
    });
    room_.set(67, +[](void*, int accept) { ++answers[accept != 0 ? 1 : 0]; });
    std::string seen = frames(draw(), 3);
    EXPECT_TRUE(shows(seen, "Bea wants to swap seats with you.")) << seen;
    EXPECT_TRUE(shows(seen, "They are in P3; you would move there."));
    press(draw(), "Keep my seat");
    EXPECT_EQ(answers[0], 1);
    seen = frames(draw(), 3);
    EXPECT_FALSE(shows(seen, "wants to swap seats")) << "declined without a prompt for 30 seconds";
    EXPECT_TRUE(shows(seen, "Declining seat requests for another 30 s.")) << seen;
    EXPECT_GE(answers[0], 4);
    EXPECT_EQ(answers[1], 0);
}

TEST_F(LobbyView, ASwapRequestWhoseNameFillsItsBufferIsCutInside) {
    room_.set(66, +[](void*, char* name, int size, int* seat) {
        std::memset(name, 'Z', size_t(size));
        *seat = -1;
        return 1;
    });
    const std::string seen = frames(draw(), 3);
    EXPECT_TRUE(shows(seen, std::string(63, 'Z') + "wants to swap seats with you.")) << seen;
    EXPECT_FALSE(shows(seen, "They are in")) << "no seat given";
}

TEST_F(LobbyView, ViewSizeCardOfferLaunchabilityAndP2sCard) {
    static int offers = 0, offered_available = -9, offer_choice = -9, can_launch = -9;
    offers = 0;
    room_.set(77, +[](void*, int available, int choice) {
        ++offers;
        offered_available = available;
        offer_choice = choice;
    });
    room_.set(122, +[](void*, int value) { can_launch = value; });
    room_.members[1].memcard_capable = room_.members[1].has_slot1_card = room_.members[1].offers_card = 1;
    static const char* const kSizes[] = {"4:3", "16:9"};
    game_.netplay_options = kSizes;
    game_.netplay_option_count = 2;
    launcher_model_init(model_.get(), nullptr, &game_, nullptr);
    launchable(true);
    const std::string seen = frames(draw(), 3);
    EXPECT_TRUE(shows(seen, "Your display")) << seen;
    EXPECT_TRUE(shows(seen, "P2 (Ann) brings their memory card")) << seen;
    EXPECT_GE(offers, 3);
    EXPECT_EQ(offer_choice, -1) << "publishes availability without changing the offer";
    EXPECT_EQ(offered_available, launcher_model_memcard_enabled(model_.get(), 0) != 0 ? 1 : 0);
    EXPECT_EQ(can_launch, 1);
    room_.set(78, +[](void*) { return 0; });  // the host turned guest cards off
    EXPECT_FALSE(shows(frames(draw(), 3), "brings their memory card"));
}

TEST(EmojiRestore, SpritesBackToTheirEmoji) {
    emoji_sprite_cache_reset();
    EmojiSpriteCache& cache = emoji_sprite_cache();
    cache.sprites.resize(1);
    cache.sprites[0].key = "\xF0\x9F\x87\xBA\xF0\x9F\x87\xB8";
    char out[1024];
    emoji_restore("a\xF3\xB0\x80\x80" "b\xF3\xB0\x80\x81", out);
    EXPECT_STREQ(out, "a\xF0\x9F\x87\xBA\xF0\x9F\x87\xB8" "b\xF3\xB0\x80\x81") << "a code point past the sprites stays";
    emoji_restore(nullptr, out);
    EXPECT_STREQ(out, "");
    const std::string long_text(1500, 'x');
    emoji_restore(long_text.c_str(), out);
    EXPECT_EQ(std::strlen(out), 1023u);
    emoji_sprite_cache_reset();
}

// Packages the room fetched from its host, handed over one by one: the lobby's frame installs only
// those whose bytes match the host's digest.
struct Fetched {
    std::vector<std::pair<std::string, std::string>> waiting;  // archive, digest
    std::vector<std::string> installed;  // the bytes of each package the provider was given
};
Fetched g_fetched;

TEST_F(LobbyView, AFetchedModIsInstalledOnlyWhenItMatchesTheHostsDigest) {
    g_fetched = Fetched{};
    const std::string good = dir_.file("good.zip");
    const std::string forged = dir_.file("forged.zip");
    ASSERT_TRUE(testsupport::write_text(good, "abc"));
    ASSERT_TRUE(testsupport::write_text(forged, "abd"));
    // SHA-256 of "abc".
    const std::string abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    g_fetched.waiting = {{good, abc}, {forged, abc}};
    ZorvLauncherCModProvider provider{};
    provider.install = [](void*, const char* archive) {
        g_fetched.installed.emplace_back(testsupport::read_text(archive));
        return 1;
    };
    game_.mod_provider = &provider;
    launcher_model_init(model_.get(), nullptr, &game_, nullptr);
    launchable(true);
    room_.set(47, +[](void*, char* archive, int archive_size, char* digest, int digest_size) {
        if (g_fetched.waiting.empty()) return 0;
        std::snprintf(archive, size_t(archive_size), "%s", g_fetched.waiting.front().first.c_str());
        std::snprintf(digest, size_t(digest_size), "%s", g_fetched.waiting.front().second.c_str());
        g_fetched.waiting.erase(g_fetched.waiting.begin());
        return 1;
    });
    frames(draw(), 2);
    EXPECT_TRUE(g_fetched.waiting.empty()) << "every fetched package was taken";
    EXPECT_EQ(g_fetched.installed, std::vector<std::string>{"abc"}) << "the forged package never reached the provider";
    EXPECT_STREQ(model_->mod_status, "The downloaded mod does not match the host's plan, so it is not installed.");
    game_.mod_provider = nullptr;
    g_fetched = Fetched{};
}

}  // namespace

}  // namespace lobby_view_test
