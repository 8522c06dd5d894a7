// Memory Card Manager window: backup locations, the two card panes with their saves, the status line
// and the details, Save Card, delete and unsaved-changes dialogs.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "launcher/card_manager/card_manager.h"
#include "launcher/model/launcher_i18n.h"
#include "launcher/window/ui_browser.h"

namespace card_manager_ui {

namespace {

constexpr const char* kPayload = "PS1_CARD_SAVE";

const char* tr(const char* text) { return launcher_i18n_text(text); }

float unit() { return ImGui::GetFontSize() / 16.0f; }

ImVec2 display() { return ImGui::GetIO().DisplaySize; }

// Runs a button's request; a refused request (a second pending dialog) goes to the status line.
template <typename F>
void guarded(F action) {
    try {
        action();
    } catch (const std::exception& e) {
        state().status = e.what();
    }
}

bool editable(const cardview::View& v) { return v.loaded && v.card.structure_ok; }

bool has_selection(const cardview::View& v) {
    return v.selected >= 0 && v.selected < static_cast<int32_t>(v.card.saves.size());
}

void backup_locations(LauncherModel* model) {
    if (!ImGui::CollapsingHeader(tr("Backup locations (required before Save)"))) return;
    ImGui::TextWrapped("%s", tr("Choose two folders on distinct local NTFS volumes. Opening cards creates no backups. "
                                "Existing backup versions are verified and reused."));
    for (int which = 0; which < 2; ++which) {
        ImGui::PushID(which);
        const std::string folder = backup_folder(which);
        ImGui::TextWrapped("%s: %s", tr(which == 0 ? "Primary" : "Secondary"),
                           folder.empty() ? tr("Not configured") : folder.c_str());
        if (ImGui::Button(tr("Choose backup folder"))) {
            PickRequest request;
            request.kind = 2;
            request.title = "Memory card backup folder";
            request.on_pick = [which](const char* chosen) {
                if (chosen != nullptr && chosen[0] != '\0') set_backup_folder(which, chosen);
            };
            ui_pick(model, std::move(request));
        }
        ImGui::PopID();
    }
}

void block_strip(const cardview::Card& card) {
    const float side = std::clamp((ImGui::GetContentRegionAvail().x - 42.0f) / 15.0f, 2.0f, 22.0f);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const ImU32 free_colour = ImGui::GetColorU32(ImGuiCol_FrameBg);
    for (int i = 0; i < 15; ++i) {
        const ImVec2 a(origin.x + (side + 3.0f) * i, origin.y);
        const ImVec2 b(a.x + side, a.y + side);
        draw->AddRectFilled(a, b, card.blocks_used[i] ? IM_COL32(60, 160, 130, 255) : free_colour, 3.0f);
        if (ImGui::IsMouseHoveringRect(a, b)) {
            ImGui::SetTooltip(tr("Block %d: %s"), i + 1, card.blocks_used[i] ? tr("Used") : tr("Free / deleted"));
        }
    }
    ImGui::Dummy(ImVec2(15.0f * side + 42.0f, side));
}

void icon(const cardview::Save& save) {
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(origin, ImVec2(origin.x + 32.0f, origin.y + 32.0f), ImGui::GetColorU32(ImGuiCol_FrameBg), 4.0f);
    if (!save.icon_frames.empty()) {
        const double period = save.icon_frames.size() == 2 ? 0.32 : 0.22;
        const size_t shown = static_cast<size_t>(std::floor(ImGui::GetTime() / period)) % save.icon_frames.size();
        const std::vector<uint8_t>& f = save.icon_frames[shown];
        for (int p = 0; p < 256; ++p) {
            const uint8_t* c = &f[static_cast<size_t>(p) * 4];
            if (c[3] == 0) continue;
            const ImVec2 a(origin.x + (p % 16) * 2.0f, origin.y + (p / 16) * 2.0f);
            draw->AddRectFilled(a, ImVec2(a.x + 2.0f, a.y + 2.0f), IM_COL32(c[0], c[1], c[2], c[3]));
        }
    }
    ImGui::Dummy(ImVec2(32.0f, 32.0f));
}

void save_table(int card) {
    cardview::View& v = state().views[card];
    const float height = std::max(ImGui::GetContentRegionAvail().y - ImGui::GetTextLineHeightWithSpacing(), 90.0f);
    const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH | ImGuiTableFlags_ScrollY;
    if (!ImGui::BeginTable("saves", 3, flags, ImVec2(0.0f, height))) return;
    ImGui::TableSetupScrollFreeze(0, 1);
    ImGui::TableSetupColumn(tr("Icon"), ImGuiTableColumnFlags_WidthFixed, 38.0f);
    ImGui::TableSetupColumn(tr("Save / PS1 file"), ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn(tr("Blocks"), ImGuiTableColumnFlags_WidthFixed, ImGui::CalcTextSize(tr("Blocks")).x);
    ImGui::TableHeadersRow();
    for (size_t row = 0; row < v.card.saves.size(); ++row) {
        const cardview::Save& save = v.card.saves[row];
        ImGui::PushID(static_cast<int>(row));
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        icon(save);
        ImGui::TableSetColumnIndex(1);
        const ImVec2 cell = ImGui::GetCursorScreenPos();
        const float row_height = std::max(2.0f * ImGui::GetTextLineHeightWithSpacing(), 36.0f);
        if (ImGui::Selectable("##save", v.selected == static_cast<int32_t>(row), ImGuiSelectableFlags_SpanAllColumns,
                              ImVec2(0.0f, row_height))) {
            v.selected = static_cast<int32_t>(row);
        }
        if (editable(v) && ImGui::BeginDragDropSource()) {
            const cardview::Drag drag{card, row, v.revision};
            ImGui::SetDragDropPayload(kPayload, &drag, sizeof drag);
            ImGui::TextWrapped("%s", save.title.c_str());
            ImGui::Text(tr("Copy %zu block(s)"), save.blocks.size());
            ImGui::EndDragDropSource();
        }
        if (ImGui::BeginPopupContextItem("save_actions")) {
            v.selected = static_cast<int32_t>(row);
            if (ImGui::MenuItem(card == 0 ? tr("Copy to Card 2") : tr("Copy to Card 1"), nullptr, false, editable(v))) {
                guarded([card] { copy_selected(card); });
            }
            if (ImGui::MenuItem(tr("Export"), nullptr, false, editable(v))) guarded([card] { request_export(card); });
            if (ImGui::MenuItem(tr("Delete from draft"), nullptr, false, editable(v))) request_delete(card);
            if (ImGui::MenuItem(tr("Details"))) {
                state().details_open = true;
                state().details_card = card;
            }
            ImGui::EndPopup();
        }
        const float width = ImGui::GetColumnWidth();
        ImDrawList* draw = ImGui::GetWindowDrawList();
        draw->PushClipRect(cell, ImVec2(cell.x + width, cell.y + row_height), true);
        draw->AddText(cell, ImGui::GetColorU32(ImGuiCol_Text), fit(save.title, width).c_str());
        draw->AddText(ImVec2(cell.x, cell.y + ImGui::GetTextLineHeightWithSpacing()),
                      ImGui::GetColorU32(ImGuiCol_TextDisabled), fit(save.file_name, width).c_str());
        draw->PopClipRect();
        ImGui::TableSetColumnIndex(2);
        ImGui::Text("%d", static_cast<int>(save.blocks.size()));
        ImGui::PopID();
    }
    ImGui::EndTable();
}

// Draws a button that is disabled unless `enabled`; true when clicked.
bool action_button(const char* label, bool enabled) {
    ImGui::BeginDisabled(!enabled);
    const bool clicked = ImGui::Button(label);
    ImGui::EndDisabled();
    return clicked && enabled;
}

// Places the next button on the same line when `label` still fits there.
void flow(const char* label, bool first) {
    if (first) return;
    const ImGuiStyle& style = ImGui::GetStyle();
    const float width = ImGui::CalcTextSize(label).x + 2.0f * style.FramePadding.x;
    const float right = ImGui::GetItemRectMax().x + style.ItemSpacing.x + width;
    if (right <= ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x) ImGui::SameLine();
}

void refresh_mark() {
    const ImVec2 min = ImGui::GetItemRectMin();
    const float r = 0.27f * ImGui::GetFontSize();
    const float x = min.x + ImGui::GetStyle().FramePadding.x + r;
    const float y = min.y + ImGui::GetFrameHeight() * 0.5f;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImU32 colour = ImGui::GetColorU32(ImGuiCol_Text);
    draw->PathArcTo(ImVec2(x, y), r, -2.1f, 2.5f, 16);
    draw->PathStroke(colour, 0, 1.5f);
    draw->AddTriangleFilled(ImVec2(x + r, y - r), ImVec2(x + r + 2.0f, y + 1.0f), ImVec2(x - 1.0f, y - r), colour);
}

void pane_body(int card) {
    State& s = state();
    cardview::View& v = s.views[card];
    ImGui::Text(tr("Memory Card %d%s"), card + 1, v.dirty ? tr("  * Unsaved changes") : "");
    const std::string name = std::filesystem::path(v.path).filename().string();
    ImGui::TextUnformatted(fit(name.empty() ? tr("No card selected") : name, ImGui::GetContentRegionAvail().x).c_str());
    if (!v.path.empty() && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", v.path.c_str());
    if (ImGui::Button(tr("Open Card"))) guarded([card] { request_open(card, nullptr); });
    flow(tr("   Refresh"), false);
    const bool refresh = ImGui::Button(tr("   Refresh"));
    refresh_mark();
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tr("Read the card again. No backup is created."));
    if (refresh) {
        const std::string path = v.path;
        request_replace(card, Refresh, path, nullptr);
    }
    flow(tr("Save Card"), false);
    if (action_button(tr("Save Card"), v.dirty && editable(v) && v.writable)) request_save(card, false);
    flow(tr("Save Card As"), false);
    if (action_button(tr("Save Card As"), editable(v))) guarded([card] { request_save(card, true); });
    if (!v.unavailable.empty()) {
        ImGui::TextWrapped(tr("Unavailable: %s"), v.unavailable.c_str());
        return;
    }
    if (!v.loaded) return;
    ImGui::TextColored(v.card.valid ? ImVec4(0.35f, 0.85f, 0.55f, 1.0f) : ImVec4(1.0f, 0.4f, 0.35f, 1.0f), "%s",
                       v.card.valid ? tr("Valid card") : tr("Damaged card"));
    ImGui::SameLine(0.0f, 0.0f);
    ImGui::Text(tr(" | %d / 15 blocks free"), v.card.free_blocks);
    if (v.read_only) ImGui::TextDisabled("%s", tr("Disk file is read-only: use Save Card As."));
    for (const std::string& message : v.card.messages) ImGui::TextWrapped("%s", message.c_str());
    block_strip(v.card);
    save_table(card);
    if (v.card.saves.empty() && v.card.valid) ImGui::TextDisabled("%s", tr("No saves. Drop a save from the other card here."));
}

}  // namespace

std::string fit(const std::string& text, float width) {
    if (ImGui::CalcTextSize(text.c_str()).x <= width) return text;
    std::string cut = text;
    while (!cut.empty()) {
        size_t end = cut.size() - 1;
        while (end > 0 && (static_cast<unsigned char>(cut[end]) & 0xC0) == 0x80) --end;  // a whole UTF-8 character
        cut.erase(end);
        if (ImGui::CalcTextSize((cut + "...").c_str()).x <= width) break;
    }
    return cut + "...";
}

void pane(LauncherModel*, int card, float width, float height) {
    State& s = state();
    cardview::View& v = s.views[card];
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::PushID(card);
    ImGui::BeginChild("card_pane", ImVec2(width, height), true, ImGuiWindowFlags_NoScrollbar);
    const char* copy_label = card == 0 ? tr("Copy to Card 2") : tr("Copy to Card 1");
    const char* labels[] = {tr("Export"), tr("Import"), copy_label, tr("Delete"), tr("Details")};
    int rows = 1;
    float line = 0.0f;
    const float avail = ImGui::GetContentRegionAvail().x;
    for (const char* label : labels) {
        const float w = std::min(ImGui::CalcTextSize(label).x + 2.0f * style.FramePadding.x, avail);
        if (line > 0.0f && line + style.ItemSpacing.x + w > avail) {
            ++rows;
            line = 0.0f;
        }
        line += (line > 0.0f ? style.ItemSpacing.x : 0.0f) + w;
    }
    const float body = std::max(ImGui::GetContentRegionAvail().y -
                                    (rows * ImGui::GetFrameHeightWithSpacing() + 2.0f * style.WindowPadding.y), 1.0f);
    ImGui::BeginChild("card_body", ImVec2(0.0f, body), false);
    pane_body(card);
    ImGui::EndChild();
    if (editable(v) && ImGui::BeginDragDropTarget()) {
        const ImGuiPayload* payload = ImGui::AcceptDragDropPayload(kPayload);
        if (payload != nullptr && payload->DataSize == static_cast<int>(sizeof(cardview::Drag))) {
            cardview::Drag drag;
            std::memcpy(&drag, payload->Data, sizeof drag);
            copy_entry(drag, card);
        }
        ImGui::EndDragDropTarget();
    }
    const bool selected = has_selection(v);
    if (action_button(labels[0], selected && editable(v))) guarded([card] { request_export(card); });
    flow(labels[1], false);
    if (action_button(labels[1], editable(v))) guarded([card] { request_import(card); });
    flow(labels[2], false);
    if (action_button(labels[2], selected && editable(v))) guarded([card] { copy_selected(card); });
    flow(labels[3], false);
    if (action_button(labels[3], selected && editable(v))) request_delete(card);
    flow(labels[4], false);
    if (action_button(labels[4], selected)) {
        s.details_open = true;
        s.details_card = card;
    }
    ImGui::EndChild();
    ImGui::PopID();
}

namespace {

void details_dialog() {
    State& s = state();
    if (!s.details_open) return;
    if (!ImGui::IsPopupOpen("Save details")) {
        ImGui::OpenPopup("Save details");
        const ImVec2 d = display();
        ImGui::SetNextWindowSize(ImVec2(std::min(d.x - 40.0f, 700.0f), std::min(d.y - 40.0f, 570.0f)));
    }
    if (!ImGui::BeginPopupModal("Save details", nullptr, 0)) return;
    const cardview::View& v = s.views[s.details_card];
    if (has_selection(v)) {
        const cardview::Save& save = v.card.saves[v.selected];
        ImGui::TextWrapped("%s", save.title.c_str());
        ImGui::Separator();
        ImGui::Text(tr("Memory Card: %d"), s.details_card + 1);
        ImGui::Text(tr("Path: %s"), v.path.c_str());
        ImGui::Text(tr("PS1 file: %s"), save.file_name.c_str());
        ImGui::Text(tr("Game ID: %s"), save.game_id.c_str());
        ImGui::Text(tr("Region: %s"), save.region.c_str());
        ImGui::Text(tr("Size: %zu bytes | %zu blocks | %zu icon frames"), static_cast<size_t>(save.size),
                    save.blocks.size(), save.icon_frames.size());
        ImGui::Text(tr("Structure: %s"), v.card.structure_ok ? tr("Valid chain and directory")
                                                             : tr("Card has errors / unsupported features"));
        ImGui::TextDisabled("%s", tr("PS1 cards do not store per-save modification dates."));
        if (ImGui::CollapsingHeader(tr("Raw Shift-JIS title (unchanged)"))) ImGui::TextWrapped("%s", save.raw_title.c_str());
    }
    if (ImGui::Button(tr("Close"))) {
        s.details_open = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

void save_dialog() {
    State& s = state();
    if (!s.save.open) return;
    if (!s.save.dialog_shown) {
        ImGui::OpenPopup("Save Card confirmation");
        s.save.dialog_shown = true;
    }
    ImGui::SetNextWindowSizeConstraints(ImVec2(0.0f, 0.0f), ImVec2(std::min(600.0f, display().x - 32.0f), FLT_MAX));
    if (!ImGui::BeginPopupModal("Save Card confirmation", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    const int card = s.save.card;
    ImGui::Text(tr("Save Memory Card %d?"), card + 1);
    ImGui::TextWrapped("%s", s.save.path.empty() ? s.views[card].path.c_str() : s.save.path.c_str());
    ImGui::TextWrapped("%s", tr("Write this complete card draft after validation and verified backups? Existing Save "
                                "As targets are never overwritten."));
    if (ImGui::Button(tr("Cancel"))) s.save = SavePrompt{};
    ImGui::SameLine();
    if (ImGui::Button(tr("Save"))) confirm_save();
    if (!s.save.open) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

void delete_dialog() {
    State& s = state();
    if (!s.remove.open) return;
    if (!s.remove.dialog_shown) {
        ImGui::OpenPopup("Delete save from draft");
        s.remove.dialog_shown = true;
    }
    if (!ImGui::BeginPopupModal("Delete save from draft", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    ImGui::Text(tr("Delete from Memory Card %d draft?"), s.remove.card + 1);
    ImGui::Text("%s\n%s", s.remove.title.c_str(), s.remove.file_name.c_str());
    ImGui::TextWrapped("%s", tr("The disk file stays unchanged until Save Card."));
    if (ImGui::Button(tr("Cancel"))) s.remove = DeletePrompt{};
    ImGui::SameLine();
    if (ImGui::Button(tr("Delete"))) confirm_delete();
    if (!s.remove.open) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

void unsaved_dialog() {
    State& s = state();
    Guard& g = s.guard;
    if (g.action == 0 || g.card < 0) return;
    if (!g.dialog_shown) {
        ImGui::OpenPopup("Unsaved card changes");
        g.dialog_shown = true;
    }
    ImGui::SetNextWindowSizeConstraints(ImVec2(0.0f, 0.0f), ImVec2(std::min(650.0f, display().x - 32.0f), FLT_MAX));
    if (!ImGui::BeginPopupModal("Unsaved card changes", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    const int card = g.card;
    const cardview::View& v = s.views[card];
    ImGui::Text(tr("Memory Card %d has unsaved changes."), card + 1);
    ImGui::TextWrapped("%s", v.path.c_str());
    ImGui::TextWrapped("%s", tr("Save the draft before closing or opening another card?"));
    if (ImGui::Button(tr("Keep Editing"))) keep_editing();
    ImGui::SameLine();
    if (ImGui::Button(tr("Discard Changes"))) discard_changes();
    ImGui::SameLine();
    if (action_button(tr("Save and Continue"), editable(v) && v.writable)) save_and_continue();
    ImGui::SameLine();
    if (ImGui::Button(tr("Save As and Continue"))) guarded([] { save_as_and_continue(); });
    if (g.action == 0) {
        g.dialog_shown = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

void cards_canvas(LauncherModel* model) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const float height = std::max(ImGui::GetContentRegionAvail().y - ImGui::GetTextLineHeightWithSpacing() -
                                      style.ItemSpacing.y, 70.0f);
    ImGui::BeginChild("cards_canvas", ImVec2(0.0f, height), false, ImGuiWindowFlags_HorizontalScrollbar);
    const float available = ImGui::GetContentRegionAvail().x;
    const float needed = 560.0f * unit() + style.ItemSpacing.x;
    float pane_height = ImGui::GetContentRegionAvail().y;
    if (needed > available) pane_height -= style.ScrollbarSize;
    pane_height = std::max(pane_height, 60.0f);
    const float width = (std::max(available, needed) - style.ItemSpacing.x) / 2.0f;
    pane(model, 0, width, pane_height);
    ImGui::SameLine(0.0f, style.ItemSpacing.x);
    pane(model, 1, width, pane_height);
    ImGui::EndChild();
}

}  // namespace

void dialogs() {
    details_dialog();
    save_dialog();
    delete_dialog();
    unsaved_dialog();
}

void draw(LauncherModel* model) {
    State& s = state();
    if (!s.open) return;
    const float u = unit();
    const ImVec2 d = display();
    const ImVec2 max(d.x - 24.0f, d.y - 24.0f);
    const ImVec2 min(std::min(620.0f * u, max.x), std::min(330.0f * u, max.y));
    if (!ImGui::IsPopupOpen("Memory Card Manager")) {
        ImGui::OpenPopup("Memory Card Manager");
        ImGui::SetNextWindowSize(ImVec2(std::min(1280.0f * u, max.x), std::min(840.0f * u, max.y)));
    }
    ImGui::SetNextWindowSizeConstraints(min, max);
    bool keep = true;
    if (ImGui::BeginPopupModal("Memory Card Manager", &keep, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoSavedSettings)) {
        ImGui::TextWrapped("%s", tr("Drag or copy saves between card drafts. Disk files change only when you choose Save Card."));
        backup_locations(model);
        cards_canvas(model);
        if (!s.status.empty()) {
            ImGui::TextUnformatted(fit(s.status, ImGui::GetContentRegionAvail().x).c_str());
            if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", s.status.c_str());
        }
        // Esc closes the manager as its close button does, unless one of its own dialogs or a text
        // field is taking the key.
        const bool dialog = s.details_open || s.save.open || s.remove.open || s.guard.action != 0;
        if (!dialog && !ImGui::GetIO().WantTextInput && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false))
            keep = false;
        dialogs();
        if (!s.open) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
    if (!keep) {  // the window's close button or Esc
        s.guard = Guard{3, -1, "", nullptr, false};
        continue_guard();
    }
}

}  // namespace card_manager_ui
