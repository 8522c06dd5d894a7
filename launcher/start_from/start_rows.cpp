// Start-from rows: the power-on row, the save-state and replay groups with their hints and notes,
// and the thumbnail cache (each thumbnail file is read once per process).
#include "launcher/start_from/start_rows.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <vector>

#include "launcher/model/launcher_i18n.h"
#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_theme.h"
#include "launcher/model/start_list.h"
#include "launcher/window/ui_widgets.h"

namespace {

struct StartThumb {
    std::string key;
    LauncherTexture texture;
};

// Only grows: a thumbnail that failed stays as an empty texture, so its file is not read again.
std::vector<StartThumb> s_thumbs;

ImU32 col(const ZuzColor& c) { return ImGui::GetColorU32(ImVec4(c.r, c.g, c.b, c.a)); }

void wrapped(const ZuzColor& c, const char* text) {
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextColored(ImVec4(c.r, c.g, c.b, c.a), "%s", text);
    ImGui::PopTextWrapPos();
}

std::string date_of(int64_t time) {
    const std::time_t t = static_cast<std::time_t>(time);
    std::tm local{};
    char text[32] = "";
    if (localtime_r(&t, &local) != nullptr) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return text;
}

const LauncherTexture* thumbnail(const LauncherStartEntry& e) {
    if (e.thumbnail_path[0] == '\0' || e.thumbnail_width <= 0 || e.thumbnail_height <= 0) return nullptr;
    const std::string key = std::string(e.thumbnail_path) + "@" + std::to_string(e.thumbnail_offset);
    auto found = std::find_if(s_thumbs.begin(), s_thumbs.end(), [&](const StartThumb& t) { return t.key == key; });
    if (found == s_thumbs.end()) {
        const std::string rgba = start_thumbnail_rgba(e);
        LauncherTexture texture{};
        if (!rgba.empty()) {
            texture = launcher_texture_from_rgba(reinterpret_cast<const unsigned char*>(rgba.data()), e.thumbnail_width,
                                                 e.thumbnail_height);
        }
        s_thumbs.push_back({key, texture});
        found = s_thumbs.end() - 1;
    }
    return found->texture.id != 0 ? &found->texture : nullptr;
}

}  // namespace

std::string start_thumbnail_rgba(const LauncherStartEntry& e) {
    if (e.thumbnail_width <= 0 || e.thumbnail_height <= 0 || e.thumbnail_width > 512 || e.thumbnail_height > 512 ||
        e.thumbnail_offset < 0) {
        return "";
    }
    std::ifstream in(e.thumbnail_path, std::ios::binary);
    const size_t size = static_cast<size_t>(e.thumbnail_width) * static_cast<size_t>(e.thumbnail_height) * 4;
    std::string pixels(size, '\0');
    if (!in.seekg(e.thumbnail_offset) || !in.read(pixels.data(), static_cast<std::streamsize>(size))) return "";
    // Stored blue, green, red and an ignored byte.
    for (size_t i = 0; i < size; i += 4) {
        std::swap(pixels[i], pixels[i + 2]);
        pixels[i + 3] = static_cast<char>(255);
    }
    return pixels;
}

std::string start_row_title(const LauncherStartEntry& e) {
    if (e.kind != 1 || e.disc < 1) return e.label;
    char text[160];
    std::snprintf(text, sizeof text, "%s \xC2\xB7 %s %d", e.label, launcher_i18n_text("Disc"), e.disc);
    return text;
}

std::string start_row_subtitle(const LauncherStartEntry& e) {
    const std::string date = date_of(e.time);
    if (e.kind != 2) return date;
    const unsigned frames = e.frames > 0 ? static_cast<unsigned>(e.frames) : 0u;
    char text[256];
    std::snprintf(text, sizeof text, "%s \xC2\xB7 %u:%02u \xC2\xB7 %s%s", date.c_str(), frames / 3600, (frames / 60) % 60,
                  launcher_i18n_text(e.from_power_on != 0 ? "from power-on" : "from a save state"),
                  e.not_finished != 0 ? " \xC2\xB7 not finished" : "");
    return text;
}

bool start_row(const char* id, bool selected, bool with_thumbnail, const LauncherTexture* texture, const char* title,
               const char* subtitle, const char* badge, const LauncherTheme* th, float width) {
    const float line = ImGui::GetTextLineHeight();
    const float height = with_thumbnail ? 58.0f : 2.0f * line + 18.0f;
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const bool clicked = ImGui::InvisibleButton(id, ImVec2(std::max(width, 1.0f), height));
    const bool hovered = ImGui::IsItemHovered();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 q(p.x + width, p.y + height);
    const float mid = p.y + height * 0.5f;
    dl->AddRectFilled(p, q, col(selected ? th->control : hovered ? th->panel_hover : th->panel), th->rounding_sm);
    if (selected) dl->AddRect(p, q, col(th->accent), th->rounding_sm, 0, 1.5f);
    dl->AddCircle(ImVec2(p.x + 15.0f, mid), 6.5f, col(selected ? th->accent : th->text_muted), 0, 1.5f);
    if (selected) dl->AddCircleFilled(ImVec2(p.x + 15.0f, mid), 3.5f, col(th->accent));
    float text_x = p.x + 30.0f;
    if (with_thumbnail) {
        const ImVec2 a(p.x + 30.0f, p.y + 8.0f), b(a.x + 56.0f, a.y + 42.0f);
        if (texture != nullptr && texture->id != 0) {
            dl->AddImageRounded(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(texture->id)), a, b, ImVec2(0, 0),
                                ImVec2(1, 1), IM_COL32_WHITE, 3.0f);
        } else {
            dl->AddRectFilled(a, b, col(th->control_hover), 3.0f);
        }
        dl->AddRect(a, b, col(th->border), 3.0f, 0, 1.0f);
        text_x += 64.0f;
    }
    float text_end = q.x - 8.0f;
    if (badge != nullptr && badge[0] != '\0') {
        const ImVec2 size = ImGui::CalcTextSize(badge);
        const ImVec2 b_max(q.x - 8.0f, mid + size.y * 0.5f + 3.0f);
        const ImVec2 b_min(b_max.x - size.x - 12.0f, mid - size.y * 0.5f - 3.0f);
        dl->AddRect(b_min, b_max, col(th->warn), 4.0f, 0, 1.0f);
        dl->AddText(ImVec2(b_min.x + 6.0f, b_min.y + 3.0f), col(th->warn), badge);
        text_end = b_min.x - 8.0f;
    }
    // A text too long for the row ends in "…", and the row's tooltip holds it whole.
    const float room = std::max(0.0f, text_end - text_x);
    bool cut = false;
    const auto fitted = [&](const char* text) {
        if (ImGui::CalcTextSize(text).x <= room) return std::string(text);
        char shown[256];
        cut_right_to_fit(text, room, shown, sizeof shown);
        cut = true;
        return std::string(shown);
    };
    const std::string shown_title = fitted(title), shown_subtitle = fitted(subtitle);
    const ImVec4 clip(text_x, p.y, std::max(text_x, text_end), q.y);
    dl->AddText(nullptr, 0.0f, ImVec2(text_x, mid - line - 1.0f), col(th->text), shown_title.c_str(), nullptr, 0.0f,
                &clip);
    dl->AddText(nullptr, 0.0f, ImVec2(text_x, mid + 1.0f), col(th->text_muted), shown_subtitle.c_str(), nullptr, 0.0f,
                &clip);
    if (cut && hovered) ImGui::SetTooltip("%s\n%s", title, subtitle);
    return clicked;
}

void draw_start_from(LauncherModel* m, const LauncherTheme* th, float width, float height) {
    if (m == nullptr || th == nullptr) return;
    // Growing with the rows: the height measured the frame before, at most 330 (the first frame takes 330).
    const bool grow = height <= 0.0f;
    const ImGuiID key = ImGui::GetID("start_from");
    const float measured = ImGui::GetStateStorage()->GetFloat(key, 330.0f);
    const bool visible = ImGui::BeginChild("start_from", ImVec2(width, grow ? std::min(measured, 330.0f) : height), true);
    if (!visible) {
        ImGui::EndChild();
        return;
    }
    eyebrow_tracked(launcher_i18n_text("START FROM"));
    const float row_width = ImGui::GetContentRegionAvail().x;
    const int selected = launcher_model_start_selected(m);
    if (start_row("##power_on", selected < 0, false, nullptr, launcher_i18n_text("Power on"),
                  launcher_i18n_text("The game starts as the console does."), nullptr, th, row_width)) {
        launcher_model_select_start(m, -1);
    }
    const int count = launcher_model_start_count(m);
    const LauncherStartStatus& status = m->start_status;
    for (const int kind : {1, 2}) {
        ImGui::Dummy(ImVec2(0.0f, 6.0f));
        ImGui::TextColored(ImVec4(th->text_muted.r, th->text_muted.g, th->text_muted.b, th->text_muted.a), "%s",
                           launcher_i18n_text(kind == 1 ? "Save states" : "Replays"));
        int shown = 0;
        for (int i = 0; i < count; ++i) {
            const LauncherStartEntry* e = launcher_model_start_entry(m, i);
            if (e == nullptr || e->kind != kind) continue;
            ++shown;
            ImGui::Dummy(ImVec2(0.0f, 4.0f));
            char id[32];
            std::snprintf(id, sizeof id, "##start%d", i);
            const std::string title = start_row_title(*e);
            const std::string subtitle = start_row_subtitle(*e);
            if (start_row(id, selected == i, true, thumbnail(*e), title.c_str(), subtitle.c_str(),
                          e->build_match == 2 ? launcher_i18n_text("other build") : nullptr, th, row_width)) {
                launcher_model_select_start(m, i);
            }
        }
        char note[160];
        if (shown == 0) {
            wrapped(th->text_muted,
                    launcher_i18n_text(kind == 1 ? "No save state yet. In the game, the save-state menu (F7) makes one."
                                                 : "No replay yet. Tick Record replay below, or record in the game "
                                                   "(F12)."));
        }
        const int beyond = kind == 1 ? status.savestates_beyond : status.replays_beyond;
        if (beyond > 0) {
            std::snprintf(note, sizeof note, "%d %s", beyond, launcher_i18n_text("older ones are not listed."));
            wrapped(th->text_muted, note);
        }
        if (kind == 1 && status.other_folder_or_game > 0) {
            std::snprintf(note, sizeof note, "%d %s", status.other_folder_or_game,
                          launcher_i18n_text("of the other BIOS or of another program are not listed."));
            wrapped(th->text_muted, note);
        }
    }
    const LauncherStartEntry* chosen = selected >= 0 ? launcher_model_start_entry(m, selected) : nullptr;
    if (chosen != nullptr && chosen->build_match == 2) {
        ImGui::Dummy(ImVec2(0.0f, 6.0f));
        wrapped(th->warn, launcher_i18n_text(chosen->kind == 1
                                                 ? "Another build made this save state. This build refuses it and "
                                                   "starts from power-on."
                                                 : "Another build made this replay. It may go out of sync."));
    }
    if (count > 0 && status.identity_known == 0) {
        ImGui::Dummy(ImVec2(0.0f, 6.0f));
        wrapped(th->text_muted, launcher_i18n_text("Not checked: whether this build made them (no "
                                                   "overlay_codegen_hash.h beside the game)."));
    }
    const float content = ImGui::GetCursorPosY() + ImGui::GetStyle().WindowPadding.y;
    ImGui::EndChild();
    if (grow) ImGui::GetStateStorage()->SetFloat(key, std::max(content, 1.0f));
}
