// The chat panel of the netplay screens, the player menu on a name, and country flags.
#include "launcher/netplay_screens/chat_panel.h"

#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/emoji/emoji_display.h"
#include "launcher/emoji/emoji_flags.h"
#include "launcher/model/launcher_i18n.h"
#include "launcher/model/launcher_model.h"
#include "launcher/moderation/moderation_list.h"
#include "launcher/netplay_screens/netplay_table.h"
#include "launcher/netplay_screens/netplay_views.h"
#include "launcher/window/launcher_theme.h"

namespace {

constexpr int kSlotReportMessage = 98;

ImVec4 vec(const ZuzColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }

// The byte length of the UTF-8 piece at `p` with `left` bytes after the lead byte.
size_t piece_length(unsigned char lead, size_t left) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0 && left >= 1) return 2;
    if ((lead & 0xF0) == 0xE0 && left >= 2) return 3;
    if ((lead & 0xF8) == 0xF0 && left >= 3) return 4;
    return 1;
}

bool report_offered(const LauncherModel* m) {
    const ZorvLauncherCNetplayCallbacks* t = m != nullptr && m->game != nullptr ? m->game->netplay : nullptr;
    return netplay_table::slot<void*>(t, kSlotReportMessage) != nullptr;
}

}  // namespace

void emoji_restore(const char* text, char out[1024]) {
    out[0] = '\0';
    if (text == nullptr) return;
    const EmojiSpriteCache& cache = emoji_sprite_cache();
    const size_t length = std::strlen(text);
    size_t at = 0;
    for (size_t i = 0; i < length;) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(text + i);
        const size_t n = piece_length(p[0], length - i - 1);
        const char* piece = text + i;
        size_t piece_size = n;
        if (n == 4) {
            const uint32_t cp = uint32_t(p[0] & 7) << 18 | uint32_t(p[1] & 0x3F) << 12 | uint32_t(p[2] & 0x3F) << 6 |
                                (p[3] & 0x3F);
            if (cp >= kEmojiFirstCodePoint && cp < kEmojiFirstCodePoint + cache.sprites.size()) {
                const std::string& key = cache.sprites[cp - kEmojiFirstCodePoint].key;
                piece = key.data();
                piece_size = key.size();
            }
        }
        if (at + piece_size > 1023) break;
        std::memcpy(out + at, piece, piece_size);
        at += piece_size;
        i += n;
    }
    out[at] = '\0';
}

int emoji_input_callback(ImGuiInputTextCallbackData* data) {
    if (data->EventFlag != ImGuiInputTextFlags_CallbackEdit) return 0;
    char restored[1024];
    char shown[1024];
    emoji_restore(data->Buf, restored);
    emoji_display(restored, shown, sizeof shown);
    const size_t length = std::strlen(shown);
    if (std::strcmp(shown, data->Buf) == 0 || length >= size_t(data->BufSize)) return 0;
    int cursor = std::clamp(data->CursorPos, 0, std::min(data->BufTextLen, 1023));
    char prefix[1024];
    std::memcpy(prefix, data->Buf, size_t(cursor));
    prefix[cursor] = '\0';
    char prefix_restored[1024];
    char prefix_shown[1024];
    emoji_restore(prefix, prefix_restored);
    emoji_display(prefix_restored, prefix_shown, sizeof prefix_shown);
    cursor = int(std::strlen(prefix_shown));
    data->DeleteChars(0, data->BufTextLen);
    data->InsertChars(0, shown);
    data->CursorPos = data->SelectionStart = data->SelectionEnd = cursor;
    return 0;
}

void np_draw_country_flag(const LauncherTheme* th, const char* code) {
    if (code == nullptr || std::strlen(code) < 2) return;
    const char a = char(std::toupper(static_cast<unsigned char>(code[0])));
    const char b = char(std::toupper(static_cast<unsigned char>(code[1])));
    if (a < 'A' || a > 'Z' || b < 'A' || b > 'Z') return;
    const bool backend = zorv_emoji_backend_available() != 0 && std::strcmp(zorv_emoji_backend_name(), "directwrite") != 0;
    if (zorv_emoji_flags_has(a, b) != 0 || backend) {
        const unsigned char pair[9] = {0xF0, 0x9F, 0x87, static_cast<unsigned char>(0xA6 + (a - 'A')),
                                       0xF0, 0x9F, 0x87, static_cast<unsigned char>(0xA6 + (b - 'A')), 0};
        char shown[32];
        emoji_display(reinterpret_cast<const char*>(pair), shown, sizeof shown);
        ImGui::TextUnformatted(shown);
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%c%c", a, b);
    } else {
        ImGui::TextColored(vec(th->text_muted), "[%c%c]", a, b);
    }
    ImGui::SameLine(0.0f, 6.0f);
}

void np_player_menu(LauncherModel* m, const LauncherTheme* th, const char* account, const char* name,
                    const char* message_id) {
    if (g_netplay_screen.mode != 2 || !ImGui::BeginPopupContextItem("##player_menu")) return;
    char shown[96];
    emoji_display(name != nullptr && name[0] != '\0' ? name : "Player", shown, sizeof shown);
    ImGui::TextColored(vec(th->text_muted), "%s", shown);
    ImGui::Separator();
    if (account != nullptr && account[0] != '\0') {
        const int32_t level = zorv_moderation_level(account);
        // An account id the list cannot hold as it is is refused, and the player is told.
        const auto set_level = [&](int32_t to) {
            if (zorv_moderation_set(account, name, to) == -1 && zorv_moderation_level(account) != to) {
                std::snprintf(g_netplay_screen.status, sizeof g_netplay_screen.status, "%s",
                              "That player's account id cannot be kept in your moderation list, so nothing changed.");
            }
        };
        if (ImGui::MenuItem("Ignore Player", nullptr, level != 0, level != 2)) set_level(level == 0 ? 1 : 0);
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
            ImGui::SetTooltip("%s", level == 2 ? "Already blocked, which includes this"
                                               : "Hide their chat. They can still be in your lobby.");
        }
        if (ImGui::MenuItem("Block Player", nullptr, level == 2)) set_level(level == 2 ? 0 : 2);
        if (ImGui::IsItemHovered()) {
            ImGui::SetTooltip("Hide their chat, hide them from the lists, and ask the matchmaker not to pair you.");
        }
        if (message_id != nullptr && message_id[0] != '\0' && report_offered(m)) {
            ImGui::Separator();
            if (ImGui::MenuItem("Report Message...")) {
                NetplayScreenState& st = g_netplay_screen;
                std::snprintf(st.report_message_ref, sizeof st.report_message_ref, "%s", message_id);
                std::snprintf(st.report_name, sizeof st.report_name, "%s",
                              name != nullptr && name[0] != '\0' ? name : "Player");
                st.report_reason = 0;
                st.report_note[0] = '\0';
                st.report_error[0] = '\0';
                st.report_prompt = true;
            }
            if (ImGui::IsItemHovered()) {
                ImGui::SetTooltip("Send this line to the server's moderation queue. The server records what IT "
                                  "relayed, not text from here.");
            }
        }
        ImGui::Separator();
        if (ImGui::MenuItem("Moderation list...")) g_netplay_screen.moderation_prompt = true;
    } else {
        ImGui::TextColored(vec(th->text_muted), "Signed-out players cannot be ignored:");
        ImGui::TextColored(vec(th->text_muted), "there is no account to remember.");
    }
    ImGui::EndPopup();
}

void draw_chat_panel(LauncherModel* m, const LauncherTheme* th, const ChatPanelIo& io, const char* id,
                     const char* title, const char* empty_hint, const char* input_hint, const char* failure,
                     char* input, uint32_t* last_serial, bool* refocus) {
    ImGui::PushID(id);
    ImGui::TextColored(vec(th->highlight), "%s", title);
    ImGui::Spacing();
    const float row = ImGui::GetFrameHeight() + 10.0f;
    const float height = std::max(ImGui::GetContentRegionAvail().y - row, 80.0f);
    ImGui::BeginChild("##chat_log", ImVec2(ImGui::GetContentRegionAvail().x, height), true);
    ImGui::PushTextWrapPos(0.0f);
    const int32_t n = io.count != nullptr ? io.count(io.user) : 0;
    uint32_t serial = *last_serial;
    if (n < 1) ImGui::TextColored(vec(th->text_muted), "%s", empty_hint);
    for (int32_t i = 0; i < n; ++i) {
        ZorvLauncherCNetplayChatLine line;
        std::memset(&line, 0, sizeof line);
        if (io.get == nullptr || io.get(io.user, i, &line) == 0) continue;
        serial = line.serial;
        line.text[sizeof line.text - 1] = '\0';
        line.sender[sizeof line.sender - 1] = '\0';
        line.account_id[sizeof line.account_id - 1] = '\0';
        line.message_id[sizeof line.message_id - 1] = '\0';
        char text[640];
        emoji_display(line.text, text, sizeof text);
        if (line.system != 0) {
            ImGui::TextColored(vec(th->text_muted), "%s", text);
            continue;
        }
        if (line.own == 0 && zorv_moderation_is_ignored(line.account_id) != 0) continue;
        char sender[128];
        emoji_display(line.sender[0] != '\0' ? line.sender : "?", sender, sizeof sender);
        ImGui::PushID(i);
        ImGui::TextColored(vec(line.own != 0 ? th->good : th->accent), "%s", sender);
        if (line.own == 0) np_player_menu(m, th, line.account_id, line.sender, line.message_id);
        ImGui::SameLine(0.0f, 6.0f);
        ImGui::TextUnformatted(text);
        ImGui::PopID();
    }
    if (serial != *last_serial) {
        ImGui::SetScrollHereY(1.0f);
        *last_serial = serial;
    }
    ImGui::PopTextWrapPos();
    ImGui::EndChild();
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - 72.0f - 8.0f);
    if (*refocus) {
        ImGui::SetKeyboardFocusHere();
        *refocus = false;
    }
    bool submit = ImGui::InputTextWithHint("##chat_edit", input_hint, input, 256,
                                           ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackEdit,
                                           emoji_input_callback);
    if (submit) *refocus = true;
    ImGui::SameLine(0.0f, 8.0f);
    submit = ImGui::Button(launcher_i18n_text("Send"), ImVec2(72.0f, 0.0f)) || submit;
    if (submit) {
        const char* start = input;
        while (*start == ' ') ++start;
        // A line of spaces only is not sent and stays as typed.
        if (*start != '\0') {
            size_t end = std::strlen(input);
            while (end > 0 && input[end - 1] == ' ') input[--end] = '\0';
            char restored[1024];
            emoji_restore(start, restored);
            if (io.send != nullptr && io.send(io.user, restored) == 0) {
                input[0] = '\0';
            } else {
                std::snprintf(g_netplay_screen.status, sizeof g_netplay_screen.status, "%s", failure);
            }
        }
    }
    ImGui::PopID();
}
