// Memory Card Manager window: the two draft panes, backup locations, the status line and the
// details, Save Card, delete and unsaved-changes prompts.
#include "launcher/ui_card_manager.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "launcher/file_pickers.h"
#include "launcher/launcher_i18n.h"
#include "launcher/ui_card_manager_state.h"

namespace card_manager_ui {

namespace {

constexpr const char* kDragSave = "card_save";  // payload: card index, first block

const char* tr(const char* text) { return launcher_i18n_text(text); }

float unit() { return ImGui::GetFontSize() / 16.0f; }

ImVec2 display() { return ImGui::GetIO().DisplaySize; }

const SaveInfo* find_save(int card, int first_block, std::vector<SaveInfo>& list) {
    list = saves(card);
    for (const SaveInfo& s : list) {
        if (s.first_block == first_block) return &s;
    }
    return nullptr;
}

void copy_with_status(int from_card, int save, int to_card) {
    try {
        copy_save(from_card, save, to_card);
        state().status = "Save copied into the draft. Use Save Card to write changes.";
    } catch (const std::exception& e) {
        state().status = e.what();
    }
}

void backup_locations() {
    if (!ImGui::CollapsingHeader(tr("Backup locations (required before Save)"))) return;
    ImGui::TextWrapped("%s", tr("Choose two folders on distinct local NTFS volumes. Opening cards creates no backups. "
                                "Existing backup versions are verified and reused."));
    State& s = state();
    for (int location = 0; location < 2; ++location) {
        ImGui::PushID(location);
        ImGui::Text("%s: %s", tr(location == 0 ? "Primary" : "Secondary"),
                    s.backup[location].empty() ? tr("Not configured") : s.backup[location].c_str());
        if (ImGui::Button(tr("Choose backup folder"))) {
            char folder[1024] = {};
            if (launcher_pick_folder(tr("Memory card backup folder"), folder, sizeof folder) == 1) {
                set_backup_folder(location, folder);
            }
        }
        ImGui::PopID();
    }
}

void cards_canvas(LauncherModel* model) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const float height = std::max(ImGui::GetContentRegionAvail().y - ImGui::GetTextLineHeightWithSpacing() -
                                      style.ItemSpacing.y, 70.0f);
    ImGui::BeginChild("cards_canvas", ImVec2(0.0f, height), false, ImGuiWindowFlags_HorizontalScrollbar);
    const float available = ImGui::GetContentRegionAvail().x;
    const float content = std::max(available, 560.0f * unit() + style.ItemSpacing.x);
    float pane_height = ImGui::GetContentRegionAvail().y;
    if (content > available) pane_height -= style.ScrollbarSize;
    pane_height = std::max(pane_height, 60.0f);
    const float width = (content - style.ItemSpacing.x) / 2.0f;
    pane(model, 0, width, pane_height);
    ImGui::SameLine(0.0f, style.ItemSpacing.x);
    pane(model, 1, width, pane_height);
    ImGui::EndChild();
}

void details_prompt() {
    State& s = state();
    if (!s.details.set) return;
    if (!s.details.shown) {
        ImGui::OpenPopup("Save details");
        const ImVec2 d = display();
        ImGui::SetNextWindowSize(ImVec2(std::min(700.0f, d.x - 40.0f), std::min(570.0f, d.y - 40.0f)));
        s.details.shown = true;
    }
    if (!ImGui::BeginPopupModal("Save details", nullptr, 0)) return;
    std::vector<SaveInfo> list;
    const SaveInfo* save = find_save(s.details.card, s.details.save, list);
    if (save != nullptr) {
        ImGui::TextWrapped("%s", save->title.c_str());
        ImGui::Separator();
        ImGui::Text(tr("Memory Card: %d"), s.details.card + 1);
        ImGui::Text(tr("Path: %s"), path(s.details.card).c_str());
        ImGui::Text(tr("PS1 file: %s"), save->file_name.c_str());
        const std::string& name = save->file_name;
        ImGui::Text(tr("Game ID: %s"), name.size() >= 12 ? name.substr(2, 10).c_str() : "");
        ImGui::Text(tr("Region: %s"), name.size() >= 2 ? name.substr(0, 2).c_str() : "");
        ImGui::Text(tr("Size: %zu bytes | %zu blocks | %zu icon frames"), save->size, save->blocks, save->icon_frames);
        ImGui::Text(tr("Structure: %s"), tr("Valid chain and directory"));
        ImGui::TextDisabled("%s", tr("PS1 cards do not store per-save modification dates."));
        if (ImGui::CollapsingHeader(tr("Raw Shift-JIS title (unchanged)"))) ImGui::TextUnformatted(save->title.c_str());
    }
    if (ImGui::Button(tr("Close"))) {
        s.details = Request{};
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

void save_prompt() {
    State& s = state();
    if (!s.save.set) return;
    if (!s.save.shown) {
        ImGui::OpenPopup("Save Card confirmation");
        ImGui::SetNextWindowSize(ImVec2(std::min(600.0f, display().x - 32.0f), 0.0f));
        s.save.shown = true;
    }
    if (!ImGui::BeginPopupModal("Save Card confirmation", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    const int card = s.save.card;
    ImGui::Text(tr("Save Memory Card %d?"), card + 1);
    ImGui::TextUnformatted(s.save.target.empty() ? path(card).c_str() : s.save.target.c_str());
    ImGui::TextWrapped("%s", tr("Write this complete card draft after validation and verified backups? Existing Save "
                                "As targets are never overwritten."));
    bool done = ImGui::Button(tr("Cancel"));
    ImGui::SameLine();
    if (ImGui::Button(tr("Save"))) {
        confirm_save();
        done = true;
    }
    if (done) {
        s.save = Request{};
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

void delete_prompt() {
    State& s = state();
    if (!s.remove.set) return;
    if (!s.remove.shown) {
        ImGui::OpenPopup("Delete save from draft");
        s.remove.shown = true;
    }
    if (!ImGui::BeginPopupModal("Delete save from draft", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    ImGui::Text(tr("Delete from Memory Card %d draft?"), s.remove.card + 1);
    ImGui::TextUnformatted(s.remove.title.c_str());
    ImGui::TextUnformatted(s.remove.file_name.c_str());
    ImGui::TextWrapped("%s", tr("The disk file stays unchanged until Save Card."));
    bool done = ImGui::Button(tr("Cancel"));
    ImGui::SameLine();
    if (ImGui::Button(tr("Delete"))) {
        confirm_delete();
        done = true;
    }
    if (done) {
        s.remove = Request{};
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

void unsaved_prompt() {
    State& s = state();
    if (s.pending_action == 0 || s.unsaved_card < 0) return;
    if (!ImGui::IsPopupOpen("Unsaved card changes")) {
        ImGui::OpenPopup("Unsaved card changes");
        ImGui::SetNextWindowSize(ImVec2(std::min(650.0f, display().x - 32.0f), 0.0f));
    }
    if (!ImGui::BeginPopupModal("Unsaved card changes", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    const int card = s.unsaved_card;
    ImGui::Text(tr("Memory Card %d has unsaved changes."), card + 1);
    ImGui::TextUnformatted(path(card).c_str());
    ImGui::TextWrapped("%s", tr("Save the draft before closing or opening another card?"));
    if (ImGui::Button(tr("Keep Editing"))) {
        s.pending_action = 0;
        s.unsaved_card = -1;
    }
    ImGui::SameLine();
    if (ImGui::Button(tr("Discard Changes"))) discard_changes();
    ImGui::SameLine();
    const bool in_place = !path(card).empty();
    if (!in_place) ImGui::PushStyleVar(ImGuiStyleVar_Alpha, ImGui::GetStyle().Alpha * 0.5f);
    if (ImGui::Button(tr("Save and Continue")) && in_place && save_now(card, "") != 0) continue_guard();
    if (!in_place) ImGui::PopStyleVar();
    ImGui::SameLine();
    if (ImGui::Button(tr("Save As and Continue"))) {
        pick(1, card, "", [card](const std::string& chosen) {
            if (save_now(card, chosen.c_str()) != 0) continue_guard();
        });
    }
    if (s.pending_action == 0 || s.unsaved_card < 0) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

}  // namespace

void confirm_save() {
    State& s = state();
    if (revision(s.save.card) == s.save.revision) {
        save_now(s.save.card, s.save.target.c_str());
    } else {
        s.status = "Draft changed after confirmation was opened; review and save again.";
    }
}

void confirm_delete() {
    State& s = state();
    if (revision(s.remove.card) != s.remove.revision) {
        s.status = "Save selection changed; select it again";
        return;
    }
    try {
        command(3, s.remove.card, s.remove.save, 0, "", true, s.remove.revision);
        s.status = "Save removed from the draft. Use Save Card to write changes.";
    } catch (const std::exception& e) {
        s.status = e.what();
    }
}

void discard_changes() {
    State& s = state();
    try {
        command(1, s.unsaved_card, 0, 0, "", false, 0);
        continue_guard();
    } catch (const std::exception& e) {
        s.status = e.what();
    }
}

std::string fit(const std::string& text, float width) {
    if (ImGui::CalcTextSize(text.c_str()).x <= width) return text;
    std::string cut = text;
    while (!cut.empty() && ImGui::CalcTextSize((cut + "...").c_str()).x > width) cut.pop_back();
    return cut + "...";
}

void pane(LauncherModel*, int card, float width, float height) {
    State& s = state();
    ImGui::PushID(card);
    ImGui::BeginChild("card_pane", ImVec2(width, height), true);
    ImGui::Text(tr("Memory Card %d"), card + 1);
    ImGui::TextUnformatted(fit(path(card).empty() ? tr("(no card)") : path(card), ImGui::GetContentRegionAvail().x).c_str());
    const bool can_save = dirty(card);
    if (!can_save) ImGui::PushStyleVar(ImGuiStyleVar_Alpha, ImGui::GetStyle().Alpha * 0.5f);
    if (ImGui::Button(tr("Save Card")) && can_save) {
        s.save = Request{};
        s.save.set = true;
        s.save.card = card;
        s.save.revision = revision(card);
    }
    if (!can_save) ImGui::PopStyleVar();
    ImGui::Separator();
    for (const SaveInfo& save : saves(card)) {
        ImGui::PushID(save.first_block);
        char row[64];
        std::snprintf(row, sizeof row, "%s  (%zu)", save.file_name.c_str(), save.blocks);
        ImGui::Selectable(row, false, 0, ImVec2(ImGui::CalcTextSize(row).x, 0.0f));
        if (ImGui::BeginDragDropSource()) {
            const int payload[2] = {card, save.first_block};
            ImGui::SetDragDropPayload(kDragSave, payload, sizeof payload);
            ImGui::TextUnformatted(row);
            ImGui::EndDragDropSource();
        }
        ImGui::SameLine();
        if (ImGui::SmallButton(tr("Details"))) {
            s.details = Request{};
            s.details.set = true;
            s.details.card = card;
            s.details.save = save.first_block;
        }
        ImGui::SameLine();
        if (ImGui::SmallButton(card == 0 ? tr("Copy to Card 2") : tr("Copy to Card 1"))) {
            copy_with_status(card, save.first_block, 1 - card);
        }
        ImGui::SameLine();
        if (ImGui::SmallButton(tr("Delete"))) {
            s.remove = Request{};
            s.remove.set = true;
            s.remove.card = card;
            s.remove.save = save.first_block;
            s.remove.revision = revision(card);
            s.remove.title = save.title;
            s.remove.file_name = save.file_name;
        }
        ImGui::PopID();
    }
    ImGui::EndChild();
    if (ImGui::BeginDragDropTarget()) {  // a save dropped from the other pane is copied here
        const ImGuiPayload* payload = ImGui::AcceptDragDropPayload(kDragSave);
        const int* from = payload != nullptr ? static_cast<const int*>(payload->Data) : nullptr;
        if (from != nullptr && from[0] != card) copy_with_status(from[0], from[1], card);
        ImGui::EndDragDropTarget();
    }
    ImGui::PopID();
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
    if (!ImGui::BeginPopupModal("Memory Card Manager", &keep,
                                ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoSavedSettings)) {
        keep = true;
    } else {
        ImGui::TextWrapped("%s", tr("Drag or copy saves between card drafts. Disk files change only when you choose Save Card."));
        backup_locations();
        cards_canvas(model);
        if (!s.status.empty()) {
            ImGui::TextUnformatted(fit(s.status, ImGui::GetContentRegionAvail().x).c_str());
            if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", s.status.c_str());
        }
        details_prompt();
        save_prompt();
        delete_prompt();
        unsaved_prompt();
        if (!s.open) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
    if (!keep) {  // the window's close button
        s.pending_action = 3;
        s.pending_path.clear();
        s.pending_continuation = nullptr;
        continue_guard();
    }
}

}  // namespace card_manager_ui
