// Memory Card Manager actions: requests to the card service, the views copied back, file dialogs,
// prompts and the unsaved-changes guard.
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "launcher/card_manager/card_manager.h"
#include "launcher/card_manager/card_records.h"
#include "launcher/model/launcher_i18n.h"
#include "launcher/window/ui_browser.h"

namespace card_manager_ui {

namespace {

State s_state;

bool valid_card(int card) { return card == 0 || card == 1; }

void refresh_view(int card) {
    if (s_state.service->view == nullptr) return;
    const ZorvLauncherCCardView* v = s_state.service->view(s_state.instance, card);
    if (v == nullptr) return;
    cardview::View& out = s_state.views[card];
    out.path = v->path != nullptr ? v->path : "";
    out.writable = v->writable != 0;
    out.read_only = !out.writable;
    out.unavailable = v->unavailable != nullptr ? v->unavailable : "";
    out.loaded = v->loaded != 0;
    out.dirty = v->dirty != 0;
    out.revision = v->revision;
    out.card = cardview::Card{};
    out.card.valid = v->valid != 0;
    out.card.structure_ok = v->structure_ok != 0;
    out.card.free_blocks = v->free_blocks;
    if (v->message != nullptr && v->message[0] != '\0') out.card.messages.emplace_back(v->message);
    for (int i = 0; i < 15; ++i) out.card.blocks_used[i] = (v->block_mask >> i) & 1u;
    for (uint64_t i = 0; i < v->save_count; ++i) {
        const ZorvLauncherCCardSave& in = v->saves[i];
        cardview::Save save;
        save.file_name = in.file_name != nullptr ? in.file_name : "";
        save.title = in.title != nullptr ? in.title : "";
        save.region = in.region != nullptr ? in.region : "";
        save.game_id = in.game_id != nullptr ? in.game_id : "";
        save.raw_title = in.raw_title != nullptr ? in.raw_title : "";
        save.size = in.size;
        save.blocks.assign(in.block_count, 0);
        for (uint32_t f = 0; f < in.icon_frame_count && f < 3; ++f) {
            save.icon_frames.emplace_back(in.icon_frames[f], in.icon_frames[f] + 1024);
        }
        out.card.saves.push_back(std::move(save));
    }
    if (out.selected >= static_cast<int32_t>(out.card.saves.size())) out.selected = -1;
}

bool selection_valid(int card) {
    const cardview::View& v = s_state.views[card];
    return v.selected >= 0 && v.selected < static_cast<int32_t>(v.card.saves.size());
}

std::string folder_of(const std::string& path) { return std::filesystem::path(path).parent_path().string(); }

std::string card_number_text(int card) { return std::to_string(card + 1); }

}  // namespace

State& state() { return s_state; }

bool is_open() { return s_state.open; }

void command(uint32_t op, int card, uint64_t save_index, int target, const std::string& path, int confirmed,
             uint64_t revision) {
    if (s_state.service == nullptr || s_state.instance == nullptr || s_state.service->command == nullptr) {
        throw std::runtime_error("No card service");
    }
    ZorvLauncherCCardRequest request{};
    request.op = op;
    request.card = card;
    request.target = target;
    request.confirmed = confirmed;
    request.save_index = save_index;
    request.revision = revision == kCurrentRevision && valid_card(card) ? s_state.views[card].revision : revision;
    request.path = path.c_str();
    char error[1024] = {};
    if (s_state.service->command(s_state.instance, &request, error, sizeof error) == 0) {
        error[sizeof error - 1] = '\0';
        throw std::runtime_error(error);
    }
    refresh_view(0);
    refresh_view(1);
}

bool load(int card, const std::string& path) {
    try {
        command(ZORV_CARD_OPEN, card, 0, 0, path, 0);
        s_state.views[card].selected = -1;
        return true;
    } catch (const std::exception& e) {
        s_state.status = e.what();
        if (valid_card(card) && !s_state.views[card].loaded) {
            s_state.views[card].unavailable = e.what();
            s_state.views[card].path = path;
        }
        return false;
    }
}

void shutdown() {
    if (s_state.instance != nullptr && s_state.service != nullptr && s_state.service->destroy != nullptr) {
        s_state.service->destroy(s_state.instance);
    }
    s_state = State{};
}

bool open_manager(const ZorvLauncherCCardService* service, const char* path0, const char* path1) {
    shutdown();
    s_state.service = service;
    s_state.instance = service != nullptr && service->create != nullptr ? service->create() : nullptr;
    if (s_state.instance == nullptr) {
        s_state.status = "Cannot create card service";
        return false;
    }
    load(0, path0 != nullptr ? path0 : "");
    load(1, path1 != nullptr ? path1 : "");
    s_state.open = true;
    return true;
}

void pick(cardpicker::Kind kind, const std::string& initial, std::function<void(const std::string&)> completion) {
    if (s_state.picker.pending) throw std::runtime_error("A file selection is already pending");
    s_state.picker = Picker{true, kind, initial, std::move(completion)};
}

void consume_pending_choice(LauncherModel* model) {
    if (!s_state.picker.pending) return;
    Picker picker = std::move(s_state.picker);
    s_state.picker = Picker{};
    PickRequest request;
    const bool card_file = picker.kind == cardpicker::OpenCard || picker.kind == cardpicker::SaveCardAs;
    request.kind = picker.kind == cardpicker::OpenCard || picker.kind == cardpicker::ImportSave ? 0 : 1;
    request.title = picker.kind == cardpicker::OpenCard     ? "Open memory card"
                    : picker.kind == cardpicker::SaveCardAs ? "Save memory card as"
                    : picker.kind == cardpicker::ImportSave ? "Import save"
                                                            : "Export save";
    request.patterns = card_file ? std::vector<std::string>{"*.mcd", "*.mcr", "*.mc"} : std::vector<std::string>{"*.mcs"};
    request.description = card_file ? "PS1 memory card (.mcd .mcr .mc)" : "PS1 single save (.mcs)";
    request.start_path = picker.initial;
    request.on_pick = [completion = std::move(picker.completion)](const char* path) {
        if (path == nullptr || path[0] == '\0' || !completion) return;
        try {
            completion(path);
        } catch (const std::exception& e) {
            s_state.status = e.what();
        }
    };
    ui_pick(model, std::move(request));
}

void request_open(int card, std::function<void()> then) {
    pick(cardpicker::OpenCard, s_state.views[card].path, [card, then](const std::string& chosen) {
        request_replace(card, Open, chosen, then);
    });
}

void request_replace(int card, int next, const std::string& path, std::function<void()> then) {
    s_state.guard = Guard{next, card, path, std::move(then), false};
    if (!s_state.views[card].dirty) continue_guard();
}

void continue_guard() {
    Guard& g = s_state.guard;
    if (g.action == 3 || g.action == 4) {
        if (s_state.views[0].dirty || s_state.views[1].dirty) {
            g.card = s_state.views[0].dirty ? 0 : 1;
            return;
        }
        s_state.leave_requested = g.action == 4;
        s_state.open = false;
        g.action = 0;
        return;
    }
    if (g.action == Open || g.action == Refresh) {
        std::function<void()> then = std::move(g.then);
        g.then = nullptr;
        const bool ok = load(g.card, g.path);
        g.action = 0;
        if (ok && then) then();
    }
}

void request_save(int card, bool save_as) {
    if (!save_as) {
        s_state.save = SavePrompt{true, false, card, s_state.views[card].revision, ""};
        return;
    }
    pick(cardpicker::SaveCardAs, s_state.views[card].path, [card](const std::string& chosen) {
        s_state.save = SavePrompt{true, false, card, s_state.views[card].revision, chosen};
    });
}

bool save_now(int card, const std::string& path) {
    try {
        command(path.empty() ? ZORV_CARD_SAVE : ZORV_CARD_SAVE_AS, card, 0, 0, path, 1);
        s_state.status = "Memory Card " + card_number_text(card) + " saved. Backups verified.";
        return true;
    } catch (const std::exception& e) {
        s_state.status = e.what();
        return false;
    }
}

void request_export(int card) {
    if (!selection_valid(card)) return;
    const cardview::View view = s_state.views[card];
    const int32_t selected = view.selected;
    const std::string initial =
        (std::filesystem::path(folder_of(view.path)) / (view.card.saves[selected].file_name + ".mcs")).string();
    pick(cardpicker::ExportSave, initial, [card, view, selected](const std::string& chosen) {
        command(ZORV_CARD_EXPORT, card, static_cast<uint64_t>(selected), 0, chosen, 0, view.revision);
        s_state.status = "MCS exported. No card changed and no backup created.";
    });
}

void request_import(int card) {
    pick(cardpicker::ImportSave, folder_of(s_state.views[card].path), [card](const std::string& chosen) {
        command(ZORV_CARD_IMPORT, card, 0, 0, chosen, 0);
        s_state.status = "Save imported into the draft. Use Save Card to write changes.";
    });
}

void request_delete(int card) {
    if (!selection_valid(card)) return;
    const cardview::View& v = s_state.views[card];
    const cardview::Save& save = v.card.saves[v.selected];
    s_state.remove = DeletePrompt{true, false, card, static_cast<uint64_t>(v.selected), v.revision, save.title,
                                  save.file_name};
}

void copy_entry(const cardview::Drag& drag, int target) {
    try {
        command(ZORV_CARD_COPY, drag.card, drag.save_index, target, "", 0, drag.revision);
        s_state.status = "Save copied to the other card draft. Use Save Card to write it.";
    } catch (const std::exception& e) {
        s_state.status = e.what();
    }
}

void copy_selected(int card) {
    if (!selection_valid(card)) return;
    const cardview::Drag drag{card, static_cast<uint64_t>(s_state.views[card].selected), s_state.views[card].revision};
    const int other = 1 - card;
    if (s_state.views[other].loaded) {
        copy_entry(drag, other);
    } else {
        request_open(other, [drag, other]() { copy_entry(drag, other); });
    }
}

void set_backup_folder(int which, const std::string& folder) {
    try {
        command(which == 0 ? ZORV_CARD_BACKUP_PRIMARY : ZORV_CARD_BACKUP_SECONDARY, 0, 0, 0, folder, 0);
    } catch (const std::exception& e) {
        s_state.status = e.what();
    }
}

std::string backup_folder(int which) {
    if (s_state.service == nullptr || s_state.instance == nullptr || s_state.service->backup_folder == nullptr) return "";
    const char* folder = s_state.service->backup_folder(s_state.instance, which);
    return folder != nullptr ? folder : "";
}

void confirm_save() {
    SavePrompt& p = s_state.save;
    if (s_state.views[p.card].revision == p.revision) {
        save_now(p.card, p.path);
    } else {
        s_state.status = "Draft changed after confirmation was opened; review and save again.";
    }
    p = SavePrompt{};
}

void confirm_delete() {
    DeletePrompt& p = s_state.remove;
    if (!valid_card(p.card)) return;
    if (s_state.views[p.card].revision != p.revision) {
        s_state.status = "Save selection changed; select it again";
    } else {
        try {
            command(ZORV_CARD_DELETE, p.card, p.save_index, 0, "", 1, p.revision);
            s_state.status = "Save removed from the draft. Use Save Card to write changes.";
        } catch (const std::exception& e) {
            s_state.status = e.what();
        }
    }
    p = DeletePrompt{};
}

void keep_editing() { s_state.guard.action = 0; }

void discard_changes() {
    const int card = s_state.guard.card;
    try {
        command(ZORV_CARD_DISCARD, card, 0, 0, "", 1);
        s_state.views[card].selected = -1;
        continue_guard();
    } catch (const std::exception& e) {
        s_state.status = e.what();
    }
}

void save_and_continue() {
    if (save_now(s_state.guard.card, "")) continue_guard();
}

void save_as_and_continue() {
    const int card = s_state.guard.card;
    pick(cardpicker::SaveCardAs, s_state.views[card].path, [card](const std::string& chosen) {
        if (save_now(card, chosen)) continue_guard();
    });
}

bool intercept_close() {
    if (!s_state.views[0].dirty && !s_state.views[1].dirty) return false;
    s_state.guard = Guard{4, -1, "", nullptr, false};
    s_state.open = true;
    continue_guard();
    return true;
}

bool take_quit_request() {
    const bool quit = s_state.leave_requested;
    s_state.leave_requested = false;
    return quit;
}

}  // namespace card_manager_ui
