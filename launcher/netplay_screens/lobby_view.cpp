// The Lobby view: the room's seats and spectators drawn each frame from a fresh snapshot of the
// product's netplay callbacks, with drag and drop between seats, kicks and the room's notices.
#include <imgui.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "launcher/emoji/emoji_display.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/system_profiles.h"
#include "launcher/netplay_screens/chat_panel.h"
#include "launcher/netplay_screens/lobby_dialogs.h"
#include "launcher/netplay_screens/lobby_mod_install.h"
#include "launcher/netplay_screens/lobby_mods.h"
#include "launcher/netplay_screens/lobby_seats.h"
#include "launcher/netplay_screens/lobby_settings.h"
#include "launcher/netplay_screens/lobby_snapshot.h"
#include "launcher/netplay_screens/netplay_actions.h"
#include "launcher/netplay_screens/netplay_table.h"
#include "launcher/netplay_screens/netplay_views.h"
#include "launcher/setup/prep_job.h"
#include "launcher/window/launcher_theme.h"
#include "launcher/window/views/ui_views.h"

namespace {

enum {
    NP_SLOT_POLL = 5,
    NP_SLOT_IN_LOBBY = 16,
    NP_SLOT_MOVE_MEMBER = 20,
    NP_SLOT_LAUNCH_PENDING = 25,
    NP_SLOT_KICK_MEMBER = 29,
    NP_SLOT_REQUEST_SEAT = 64,
    NP_SLOT_REQUEST_SWAP = 65,
    NP_SLOT_SWAP_RESULT = 68,
    NP_SLOT_SET_MEMCARD_OFFER = 77,
    NP_SLOT_GUEST_MEMCARDS_ALLOWED = 78,
    NP_SLOT_SET_GUEST_MEMCARDS_ALLOWED = 79,
    NP_SLOT_CHAT_SEND = 80,
    NP_SLOT_CHAT_COUNT = 81,
    NP_SLOT_CHAT_GET = 82,
    NP_SLOT_SET_CAN_LAUNCH = 122,
    NP_SLOT_CLEAR_SWAP_RESULT = 69,
};

constexpr float kRowHeight = 42.0f;
constexpr const char* kPayload = "NETPLAY_MEMBER_SLOT";

using netplay_table::slot;
using netplay_table::user;

ImVec4 vec(const ZuzColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }

void wrapped(const ZuzColor& c, const char* text) {
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextColored(vec(c), "%s", text);
    ImGui::PopTextWrapPos();
}

const ZuzColor& status_colour(const LauncherTheme* th, LobbyStatusColour colour) {
    return colour == LOBBY_STATUS_GOOD ? th->good : colour == LOBBY_STATUS_WARN ? th->warn : th->text_muted;
}

bool psx_profile(const LauncherModel* m) {
    return m->profile != nullptr && m->profile->id != nullptr && std::strcmp(m->profile->id, "psx") == 0;
}

// This player's slot-1 card can come to the match: switched on, and not found unusable.
int slot1_card_available(const LauncherModel* m) {
    const bool inspected_bad = m->game != nullptr && m->game->memcard_inspect != nullptr && m->card_inspected[0] &&
                               !m->card_valid[0];
    return launcher_model_memcard_enabled(m, 0) != 0 && !inspected_bad ? 1 : 0;
}

// The seat tables of one frame over one snapshot.
struct SeatTables {
    LauncherModel* model;
    const LauncherTheme* th;
    const ZorvLauncherCNetplayCallbacks* table;
    const LobbySnapshot& snapshot;
    LobbySeatGroup groups[2];
    int group_count;

    void grip(const LobbySeatGroup& g, int row, int seat, const ZorvLauncherCNetplayMember& m, bool occupied) {
        const bool host_moves = snapshot.local_host != 0 && slot<void*>(table, NP_SLOT_MOVE_MEMBER) != nullptr;
        const bool own_moves = m.local != 0 && (slot<void*>(table, NP_SLOT_REQUEST_SEAT) != nullptr ||
                                                slot<void*>(table, NP_SLOT_REQUEST_SWAP) != nullptr);
        const bool draggable = occupied && (host_moves || own_moves);
        const ImVec2 at = ImGui::GetCursorScreenPos();
        ImGui::InvisibleButton("##member_drag_handle", ImVec2(28.0f, kRowHeight));
        const ImU32 colour = ImGui::GetColorU32(vec(draggable ? th->text_muted : th->border));
        ImDrawList* draw = ImGui::GetWindowDrawList();
        const float cx = at.x + 14.0f;
        const float cy = at.y + kRowHeight / 2.0f;
        for (int i = -1; i <= 1; ++i) {
            draw->AddLine(ImVec2(cx - 7.0f, cy + 4.0f * i), ImVec2(cx + 7.0f, cy + 4.0f * i), colour, 1.5f);
        }
        if (!draggable) return;
        if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        if (ImGui::BeginDragDropSource()) {
            const int32_t payload = seat;
            ImGui::SetDragDropPayload(kPayload, &payload, sizeof payload);
            ImGui::Text("%s%d", g.prefix, row + 1);
            ImGui::SameLine(0.0f, 28.0f);
            ImGui::TextUnformatted(m.name);
            ImGui::SameLine(0.0f, 28.0f);
            ImGui::TextColored(vec(th->good), "%s", m.host != 0 ? "Host" : g.spectators ? "Watching" : "Connected");
            ImGui::EndDragDropSource();
        }
    }

    void kick(const LobbySeatGroup& g, int seat, const ZorvLauncherCNetplayMember& m, bool occupied) {
        const auto kick_member = slot<void (*)(void*, int)>(table, NP_SLOT_KICK_MEMBER);
        const std::string hint = lobby_kick_hint(snapshot.local_host != 0, occupied, m, g.spectators, kick_member != nullptr);
        const float x = ImGui::GetCursorPosX() + (ImGui::GetContentRegionAvail().x - 34.0f) / 2.0f;
        ImGui::SetCursorPosX(x);
        const ImVec2 at = ImGui::GetCursorScreenPos();
        const char* boot = "\xF0\x9F\xA5\xBE";
        const ImVec2 size = ImGui::CalcTextSize(boot);
        const ImVec2 glyph(at.x + (34.0f - size.x) / 2.0f, at.y + (34.0f - size.y) / 2.0f);
        if (hint.empty()) {
            if (ImGui::Button("##kick", ImVec2(34.0f, 34.0f))) kick_member(user(table), seat);
            ImGui::GetWindowDrawList()->AddText(glyph, ImGui::GetColorU32(ImGuiCol_Text), boot);
            if (ImGui::IsItemHovered()) ImGui::SetTooltip("Kick player");
            return;
        }
        ImGui::Dummy(ImVec2(34.0f, 34.0f));
        ImGui::GetWindowDrawList()->AddRect(at, ImVec2(at.x + 34.0f, at.y + 34.0f), ImGui::GetColorU32(ImGuiCol_Border),
                                            ImGui::GetStyle().FrameRounding);
        ImGui::GetWindowDrawList()->AddText(glyph, ImGui::GetColorU32(ImGuiCol_TextDisabled), boot);
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", hint.c_str());
    }

    // P2's memory-card toggle after the name: the host allows guest cards, P2 offers theirs.
    void card_toggle(const ZorvLauncherCNetplayMember& p2) {
        const auto allowed_op = slot<int (*)(void*)>(table, NP_SLOT_GUEST_MEMCARDS_ALLOWED);
        const bool allowed = allowed_op == nullptr || allowed_op(user(table)) != 0;
        const LobbyCardToggle t = lobby_card_toggle(p2, snapshot.local_host != 0, allowed);
        ImGui::SameLine(0.0f, 10.0f);
        const float h = 18.0f;
        const float w = 26.0f;
        ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (ImGui::GetTextLineHeight() - h) / 2.0f);
        const ImVec2 a = ImGui::GetCursorScreenPos();
        const bool pressed = ImGui::InvisibleButton("##p2_memcard", ImVec2(w, h));
        const bool hovered = ImGui::IsItemHovered();
        if (hovered && t.clickable) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        const ZuzColor& ink = t.ink == LOBBY_CARD_ACCENT   ? th->accent
                              : t.ink == LOBBY_CARD_BORDER ? th->border
                              : t.clickable && hovered     ? th->text
                                                           : th->text_muted;
        const ImU32 col = ImGui::GetColorU32(vec(ink));
        const ImVec2 b(a.x + w, a.y + h);
        ImDrawList* d = ImGui::GetWindowDrawList();
        if (t.card_in) {
            const ImVec4 fill(ink.r, ink.g, ink.b, ink.a * (hovered ? 0.55f : 0.35f));
            d->AddRectFilled(a, b, ImGui::GetColorU32(fill), 0.18f * h);
        }
        d->AddRect(a, b, col, 0.18f * h, 0, 1.5f);
        d->AddRectFilled(ImVec2(a.x + 0.16f * w, a.y), ImVec2(b.x - 0.16f * w, a.y + 0.24f * h), col, 0.09f * h);
        d->AddRectFilled(ImVec2(a.x + 0.16f * w, b.y - 0.22f * h), ImVec2(a.x + 0.58f * w, b.y - 1.5f), col);
        if (hovered) ImGui::SetTooltip("%s", t.hover.c_str());
        if (!pressed || !t.clickable) return;
        if (snapshot.local_host != 0 && p2.local == 0) {
            if (const auto set = slot<void (*)(void*, int)>(table, NP_SLOT_SET_GUEST_MEMCARDS_ALLOWED)) {
                set(user(table), t.card_in ? 0 : 1);
            }
        } else if (p2.local != 0) {
            slot<void (*)(void*, int, int)>(table, NP_SLOT_SET_MEMCARD_OFFER)(user(table), slot1_card_available(model),
                                                                               p2.offers_card == 0 ? 1 : 0);
        }
    }

    // Rows first .. end - 1 of group `index`, under `title` when given.
    void draw(const char* id, const char* title, int index, int first, int end) {
        if (index >= group_count) return;
        const LobbySeatGroup& g = groups[index];
        if (title != nullptr) ImGui::TextColored(vec(th->text_muted), "%s", title);
        const ImGuiTableFlags flags =
            ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH | ImGuiTableFlags_SizingStretchProp;
        if (!ImGui::BeginTable(id, 6, flags)) return;
        ImGui::TableSetupColumn("##move", ImGuiTableColumnFlags_WidthFixed | ImGuiTableColumnFlags_NoHeaderLabel, 32.0f);
        ImGui::TableSetupColumn("Slot", ImGuiTableColumnFlags_WidthFixed, 40.0f);
        ImGui::TableSetupColumn(g.spectators ? "Spectator" : "Player", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn("Status", ImGuiTableColumnFlags_WidthFixed, 100.0f);
        ImGui::TableSetupColumn("Latency", ImGuiTableColumnFlags_WidthFixed, 72.0f);
        ImGui::TableSetupColumn("Kick", ImGuiTableColumnFlags_WidthFixed, 56.0f);
        ImGui::TableHeadersRow();
        const float text_offset = (kRowHeight - ImGui::GetTextLineHeight()) / 2.0f;
        for (int row = first; row < end && row < g.count; ++row) {
            const int seat = g.first_seat + row;
            const ZorvLauncherCNetplayMember& m = g.members[row];
            const bool occupied = g.present[row] != 0;
            ImGui::PushID(seat);
            ImGui::TableNextRow(ImGuiTableRowFlags_None, kRowHeight);
            ImGui::TableSetColumnIndex(0);
            const ImVec2 row_top = ImGui::GetCursorPos();
            ImGui::Selectable("##member_row_drop", false,
                              ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowItemOverlap,
                              ImVec2(0.0f, kRowHeight));
            if (ImGui::BeginDragDropTarget()) {
                if (const ImGuiPayload* p = ImGui::AcceptDragDropPayload(kPayload); p != nullptr && p->DataSize == 4) {
                    int32_t dragged = 0;
                    std::memcpy(&dragged, p->Data, sizeof dragged);
                    lobby_seat_drop(table, snapshot, groups, group_count, dragged, seat);
                }
                ImGui::EndDragDropTarget();
            }
            ImGui::SetCursorPos(row_top);
            grip(g, row, seat, m, occupied);
            ImGui::TableSetColumnIndex(1);
            ImGui::SetCursorPosY(ImGui::GetCursorPosY() + text_offset);
            ImGui::Text("%s%d", g.prefix, row + 1);
            ImGui::TableSetColumnIndex(2);
            ImGui::SetCursorPosY(ImGui::GetCursorPosY() + text_offset);
            if (occupied) {
                char code[sizeof m.country + 1] = {};
                std::memcpy(code, m.country, sizeof m.country);
                np_draw_country_flag(th, code);
                char name[128];
                emoji_display(m.name, name, sizeof name);
                ImGui::TextUnformatted(name);
                if (m.local == 0) np_player_menu(model, th, m.account_id, m.name, nullptr);
                if (!g.spectators && row == 1 && slot<void*>(table, NP_SLOT_SET_MEMCARD_OFFER) != nullptr &&
                    psx_profile(model)) {
                    card_toggle(m);
                }
            } else {
                ImGui::TextColored(vec(th->text_muted), "%s", g.spectators ? "Open seat" : "Open slot");
            }
            ImGui::TableSetColumnIndex(3);
            ImGui::SetCursorPosY(ImGui::GetCursorPosY() + text_offset);
            const LobbySeatStatus status = lobby_seat_status(model, m, occupied, g.spectators);
            ImGui::TextColored(vec(status_colour(th, status.colour)), "%s", status.text);
            if (!status.hover.empty() && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", status.hover.c_str());
            ImGui::TableSetColumnIndex(4);
            ImGui::SetCursorPosY(ImGui::GetCursorPosY() + text_offset);
            const std::string latency = lobby_latency_text(m, occupied);
            ImGui::TextColored(vec(latency == "\u2014" ? th->text_muted : th->text), "%s", latency.c_str());
            ImGui::TableSetColumnIndex(5);
            ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (kRowHeight - 34.0f) / 2.0f);
            kick(g, seat, m, occupied);
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
};

void bios_notice(const LauncherTheme* th, const LobbySnapshot& s) {
    int occupied = 0;
    bool host_found = false;
    bool host_openbios = false;
    bool all_dump = true;
    for (int seat = 0; seat < s.seat_count; ++seat) {
        if (!s.player_present[seat]) continue;
        const ZorvLauncherCNetplayMember& m = s.players[seat];
        ++occupied;
        if (m.bios_reported != 0) {
            if (m.has_retail_bios == 0) all_dump = false;
            if (m.host != 0) {
                host_found = true;
                host_openbios = m.uses_openbios != 0;
            }
        } else {
            all_dump = false;
            if (m.host != 0) host_found = host_openbios = true;
        }
    }
    if (occupied == 0 || !host_found) return;
    static const char kNote[] = "\nNote: Save states are not cross compatible with SCPH1001 and OpenBIOS sessions";
    ImGui::Spacing();
    std::string text = host_openbios ? "Host has selected OpenBIOS for this session."
                       : all_dump    ? "All users agree on proprietary BIOS SCPH1001.bin for this session."
                                     : "1 or more users lacks proprietary BIOS, using OpenBIOS for this session instead.";
    text.append(kNote);
    wrapped(host_openbios || all_dump ? th->good : th->warn, text.c_str());
}

void seat_area(LauncherModel* m, const LauncherTheme* th, const ZorvLauncherCNetplayCallbacks* t,
               const LobbySnapshot& s) {
    SeatTables tables{m, th, t, s, {}, 0};
    tables.group_count = lobby_seat_groups(s, tables.groups);
    ImGui::TextColored(vec(th->highlight), "PLAYERS");
    ImGui::SameLine(0.0f, 0.0f);
    ImGui::TextColored(vec(th->text_muted), "  %d / %d seated", s.seated, s.seat_count);
    if (g_netplay_screen.status[0] != '\0') wrapped(th->warn, g_netplay_screen.status);
    ImGui::Spacing();
    if (s.link != 0) {
        ImGui::TextColored(vec(th->accent), "DEV-Odad lobby");
        ImGui::SameLine(0.0f, 0.0f);
        ImGui::TextColored(vec(th->text_muted), " \u2014 two linked consoles, 2 players each");
        tables.draw("##console_a", "Console A \u2014 Players 1 & 2", 0, 0, 2);
        ImGui::Spacing();
        const int end = s.seat_count < 4 ? s.seat_count : 4;
        tables.draw("##console_b", "Console B \u2014 Players 3 & 4", 0, 2, end);
        bool any = false;
        for (int seat = 2; seat < end; ++seat) any = any || s.player_present[seat] != 0;
        if (!any) {
            ImGui::TextColored(vec(th->text_muted),
                               "Console B is empty \u2014 the match will start as a standard 2-player race.");
        }
    } else {
        tables.draw("##lobby_players", s.spectator_places > 0 ? "Players" : nullptr, 0, 0, s.seat_count);
    }
    const auto allowed = slot<int (*)(void*)>(t, NP_SLOT_GUEST_MEMCARDS_ALLOWED);
    const ZorvLauncherCNetplayMember& p2 = s.players[1];
    if (s.seat_count >= 2 && s.player_present[1] && slot<void*>(t, NP_SLOT_SET_MEMCARD_OFFER) != nullptr &&
        psx_profile(m) && p2.memcard_capable != 0 && p2.has_slot1_card != 0 && p2.offers_card != 0 &&
        (allowed == nullptr || allowed(user(t)) != 0)) {
        ImGui::TextColored(vec(th->text_muted), "P2 (%s) brings their memory card \u2014 it is slot 2 for everyone this match.",
                           p2.name);
    }
    if (s.spectator_places > 0) {
        ImGui::Spacing();
        tables.draw("##lobby_spectators", "Spectators", 1, 0, s.spectator_places);
        for (int i = 0; i < s.spectator_places; ++i) {
            if (!s.spectator_present[i] || s.spectators[i].host == 0) continue;
            wrapped(th->text_muted, s.local_host != 0 ? "You are hosting from the spectator table: you keep save states "
                                                        "and the host controls; your controller is not in the game."
                                                      : "The host is spectating and still runs the match.");
            break;
        }
    }
    if (psx_profile(m)) bios_notice(th, s);
    if (const auto result = slot<int (*)(void*)>(t, NP_SLOT_SWAP_RESULT)) {
        const auto clear = slot<void (*)(void*)>(t, NP_SLOT_CLEAR_SWAP_RESULT);
        const int state = result(user(t));
        if (state == -1) {
            ImGui::TextColored(vec(th->warn), "That player kept their seat.");
            ImGui::SameLine();
            if (ImGui::SmallButton("OK##swapres") && clear != nullptr) clear(user(t));
        } else if (state == 2) {
            if (clear != nullptr) clear(user(t));
        } else if (state == 1) {
            ImGui::TextColored(vec(th->text_muted), "Waiting for the other player to accept the seat swap\u2026");
        }
    }
    if (const double left = lobby_swap_decline_until() - ImGui::GetTime(); left > 0.0) {
        ImGui::TextColored(vec(th->text_muted), "Declining seat requests for another %d s.", int(left) + 1);
    }
    if (s.local_host != 0 && (slot<void*>(t, NP_SLOT_MOVE_MEMBER) != nullptr || slot<void*>(t, NP_SLOT_KICK_MEMBER) != nullptr)) {
        ImGui::Spacing();
        ImGui::TextColored(vec(th->text_muted), "%s",
                           s.spectator_places > 0
                               ? "Drag a row to move a player; drag between the tables to move somebody in or out of play."
                               : "Drag a row to move a player to another seat.");
    }
}

}  // namespace

void draw_lobby(LauncherModel* m, const LauncherTheme* th) {
    const ZorvLauncherCNetplayCallbacks* t = np_table(m);
    if (t == nullptr || th == nullptr) return;
    np_view_size_combo(m);
    if (const auto poll = slot<void (*)(void*)>(t, NP_SLOT_POLL)) poll(user(t));
    np_ingest_last_error(m, t);
    lobby_install_fetched_mods(m, t);
    if (const auto offer = slot<void (*)(void*, int, int)>(t, NP_SLOT_SET_MEMCARD_OFFER); offer != nullptr && psx_profile(m)) {
        offer(user(t), slot1_card_available(m), -1);
    }
    if (const auto can_launch = slot<void (*)(void*, int)>(t, NP_SLOT_SET_CAN_LAUNCH)) {
        can_launch(user(t), launcher_model_can_launch(m) != 0 ? 1 : 0);
    }
    if (const auto pending = slot<int (*)(void*)>(t, NP_SLOT_LAUNCH_PENDING); pending != nullptr && pending(user(t)) != 0) {
        np_try_launch(m);
    }
    const auto in_lobby = slot<int (*)(void*)>(t, NP_SLOT_IN_LOBBY);
    if (in_lobby != nullptr ? in_lobby(user(t)) == 0 : !g_netplay_screen.lan_lobby) {
        ImGui::TextColored(vec(th->text_muted), "Leaving lobby\u2026");
        return;
    }
    auto snapshot = std::make_unique<LobbySnapshot>();
    np_lobby_snapshot(m, t, snapshot.get());
    const float width = ImGui::GetContentRegionAvail().x;
    const bool wide = width >= 920.0f;
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    if (wide) {
        ImGui::BeginChild("lobby_seats", ImVec2(width - 400.0f, 0.0f));
        seat_area(m, th, t, *snapshot);
        ImGui::EndChild();
        ImGui::SameLine(0.0f, 20.0f);
    } else {
        // A child region would take the rest of the view's height; the seats grow to their content.
        ImGui::PushID("lobby_seats");
        ImGui::BeginGroup();
        seat_area(m, th, t, *snapshot);
        ImGui::EndGroup();
        ImGui::PopID();
        ImGui::Dummy(ImVec2(0.0f, 12.0f));
    }
    ImGui::BeginChild("lobby_side", ImVec2(wide ? 380.0f : width, wide ? 0.0f : 320.0f));
    const ChatPanelIo chat{user(t), slot<int32_t (*)(void*, const char*)>(t, NP_SLOT_CHAT_SEND),
                           slot<int32_t (*)(void*)>(t, NP_SLOT_CHAT_COUNT),
                           slot<int32_t (*)(void*, int32_t, ZorvLauncherCNetplayChatLine*)>(t, NP_SLOT_CHAT_GET)};
    if (chat.send != nullptr && chat.count != nullptr && chat.get != nullptr) {
        NetplayScreenState& st = g_netplay_screen;
        draw_chat_panel(m, th, chat, "lobby_chat", "CHAT", "Say hello \u2014 everyone in the room sees this.",
                        "Message the lobby\u2026", "Chat is not available in this room.", st.lobby_chat,
                        &st.lobby_chat_serial, &st.lobby_chat_refocus);
    } else {
        ImGui::TextColored(vec(th->highlight), "CHAT");
        ImGui::Spacing();
        wrapped(th->text_muted, "This build does not have lobby chat.");
    }
    ImGui::EndChild();
    ImGui::PopStyleColor();
    lobby_settings_dialog(m, th, t, snapshot->local_host != 0);
    lobby_swap_prompt(th, t, *snapshot, ImGui::GetTime());
    lobby_game_image_prompt(m, th, *snapshot);
    lobby_mods_dialog(m, th, t, snapshot->local_host != 0);
    lobby_mod_files_dialog(m, th, t, snapshot->local_host != 0,
                           g_netplay_screen.lobby_mods_open || snapshot->cannot_launch != 0);
}
