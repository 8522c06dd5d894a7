// The Memory Card Manager's shared state: the two drafts, the requests of its prompts and the
// pending action. Owned by ui_card_manager_drafts.cpp, drawn by ui_card_manager.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "launcher/launcher_records.h"

namespace card_manager_ui {

struct Draft {
    std::vector<uint8_t> bytes;  // 131,072 bytes when loaded
    std::string path;
    uint32_t revision = 0;  // 0: not known (no draft)
    bool dirty = false;
};

struct Request {
    bool set = false;
    bool shown = false;
    int card = 0;
    int save = 0;
    uint32_t revision = 0;
    std::string target;  // Save As path
    std::string title;
    std::string file_name;
};

struct PendingChoice {
    bool set = false;
    int card = 0;
    std::string path;
    std::function<void(const std::string&)> continuation;
};

struct State {
    bool open = false;
    const ZorvLauncherCCardService* service = nullptr;
    void* instance = nullptr;
    std::string status;
    int pending_action = 0;  // 0 none, 1/2 open or load, 3 close the manager, 4 close the launcher
    int pending_card = 0;
    std::string pending_path;
    std::function<void()> pending_continuation;
    int unsaved_card = -1;  // the card the unsaved prompt names
    bool quit_request = false;
    Request details;
    Request save;
    Request remove;
    PendingChoice choice;
    std::string backup[2];
    Draft cards[2];
};

State& state();

}  // namespace card_manager_ui
