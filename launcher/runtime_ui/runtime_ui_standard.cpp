// The standard in-game menu: the family's common rows chosen by a bit set, then the console's own.
#include "launcher/runtime_ui/runtime_ui_standard.h"

#include <cstdlib>

const char* const kFullscreenChoices[3] = {"Windowed", "Borderless", "Exclusive"};
const char* const kTextureFilterChoices[2] = {"Nearest", "Linear"};
const char* const kFmvFilterChoices[4] = {"Nearest", "Bilinear", "Sharp", "Bicubic"};

namespace {

enum Kind : uint32_t { kToggle = 0, kInteger = 1, kChoice = 2, kAction = 3 };

struct StdRow {
    int bit;
    const char* key;
    const char* section;
    const char* label;
    uint32_t kind;
    int32_t min, max, step;  // max -1: window scale, -2: resolution scale, -3: state slots
    const char* const* choices;
    size_t choice_count;
    const char* help;
    const char* confirm;
};

constexpr int32_t kWindowMax = -1, kResolutionMax = -2, kSlotsMax = -3;

const StdRow kRows[] = {
    {0, "display.fullscreen", "Display", "Fullscreen", kChoice, 0, 2, 1, kFullscreenChoices, 3,
     "Choose windowed or fullscreen output.", nullptr},
    {1, "display.window_scale", "Display", "Window scale", kInteger, 1, kWindowMax, 1, nullptr, 0,
     "Resize the window in native-size steps.", nullptr},
    {2, "display.view_mode", "Display", "View mode", kChoice, 0, 2, 1, nullptr, 0,
     "Native, fixed widescreen, or live window aspect.", nullptr},
    {3, "display.widescreen_hud", "Display", "Edge HUD", kToggle, 0, 1, 1, nullptr, 0,
     "Anchor status groups to widescreen edges.", nullptr},
    {19, "display.menu_dim", "Display", "Game dimming", kInteger, 0, 100, 10, nullptr, 0,
     "How dark the game gets behind a menu.", nullptr},
    {19, "display.menu_opacity", "Display", "Menu opacity", kInteger, 0, 100, 10, nullptr, 0,
     "How solid the menus' backgrounds are.", nullptr},
    {4, "graphics.integer_scale", "Graphics", "Integer scaling", kToggle, 0, 1, 1, nullptr, 0,
     "Snap output to whole native-pixel multiples.", nullptr},
    {5, "graphics.linear_filter", "Graphics", "Linear filter", kToggle, 0, 1, 1, nullptr, 0,
     "Smooth the final game image.", nullptr},
    {6, "graphics.texture_filter", "Graphics", "Texture filtering", kChoice, 0, 1, 1, kTextureFilterChoices, 2,
     "Choose nearest or linear sampling.", nullptr},
    {16, "graphics.fmv_filter", "Graphics", "FMV filtering", kChoice, 0, 3, 1, kFmvFilterChoices, 4,
     "Choose how full-motion video is scaled up.", nullptr},
    {7, "graphics.resolution_scale", "Graphics", "Resolution scale", kInteger, 1, kResolutionMax, 1, nullptr, 0,
     "Set the internal rendering resolution.", nullptr},
    {8, "graphics.color_correction", "Graphics", "Color correction", kToggle, 0, 1, 1, nullptr, 0,
     "Use display-aware handheld color correction.", nullptr},
    {9, "graphics.lcd_ghosting", "Graphics", "LCD ghosting", kToggle, 0, 1, 1, nullptr, 0,
     "Simulate the original LCD response.", nullptr},
    {10, "audio.enabled", "Audio", "Audio", kToggle, 0, 1, 1, nullptr, 0, "Enable or mute game audio output.",
     nullptr},
    {11, "audio.volume", "Audio", "Volume", kInteger, 0, 100, 5, nullptr, 0, "Set the in-game mixer volume.", nullptr},
    {12, "system.resume", "System", "Resume game", kAction, 0, 0, 0, nullptr, 0,
     "Close settings and return to the game.", nullptr},
    {21, "system.state_slot", "System", "State slot", kInteger, 1, kSlotsMax, 1, nullptr, 0,
     "The slot Save state and Load state use.", nullptr},
    {13, "system.save_state", "System", "Save state", kAction, 0, 0, 0, nullptr, 0, "Save the current state.",
     nullptr},
    {14, "system.load_state", "System", "Load state", kAction, 0, 0, 0, nullptr, 0, "Load the current state slot.",
     nullptr},
    {20, "system.pause_in_menu", "System", "Pause in menu", kToggle, 0, 1, 1, nullptr, 0,
     "Hold the game while a menu is open.", nullptr},
    {15, "system.reset", "System", "Reset game", kAction, 0, 0, 0, nullptr, 0, "Reset the emulated machine.",
     nullptr},
    {17, "system.return_to_launcher", "System", "Return to launcher", kAction, 0, 0, 0, nullptr, 0,
     "Close the game, open the launcher. Press twice.", "Press again for the launcher"},
    {18, "system.quit", "System", "Quit game", kAction, 0, 0, 0, nullptr, 0, "Close the game. Press twice.",
     "Press again to quit"},
};

bool wanted(uint64_t rows, int bit) { return ((rows >> bit) & 1u) != 0; }

int32_t or_default(int32_t value) { return value <= 0 ? 8 : value; }

}  // namespace

extern "C" ZorvRuntimeUi* zorv_runtime_ui_create_standard(const ZorvRuntimeUiStandardDesc* desc) {
    if (desc == nullptr) return nullptr;
    size_t std_count = 0;
    for (const StdRow& r : kRows) std_count += wanted(desc->std_rows, r.bit) ? 1 : 0;
    const size_t extra = desc->extra_items != nullptr ? desc->extra_count : 0;
    const size_t total = std_count + extra;
    if (total == 0) return nullptr;
    auto* items = static_cast<ZorvRuntimeUiItem*>(std::calloc(total, sizeof(ZorvRuntimeUiItem)));
    const char** confirms = nullptr;
    const char** view_labels = nullptr;
    int32_t* view_values = nullptr;
    bool ok = items != nullptr;
    if (ok && (wanted(desc->std_rows, 17) || wanted(desc->std_rows, 18))) {
        confirms = static_cast<const char**>(std::calloc(total, sizeof(const char*)));
        ok = confirms != nullptr;
    }
    size_t view_count = 0;
    if (ok && wanted(desc->std_rows, 2)) {
        view_labels = static_cast<const char**>(std::calloc(3, sizeof(const char*)));
        view_values = static_cast<int32_t*>(std::calloc(3, sizeof(int32_t)));
        ok = view_labels != nullptr && view_values != nullptr;
        if (ok) {
            view_labels[view_count] = desc->view_label_native != nullptr ? desc->view_label_native : "Native";
            view_values[view_count++] = 0;
            if ((desc->view_modes & 2u) != 0) {
                view_labels[view_count] = desc->view_label_fixed != nullptr ? desc->view_label_fixed : "16:9 fixed";
                view_values[view_count++] = 1;
            }
            if ((desc->view_modes & 4u) != 0) {
                view_labels[view_count] = desc->view_label_live != nullptr ? desc->view_label_live : "Adaptive";
                view_values[view_count++] = 2;
            }
        }
    }
    if (!ok) {
        std::free(items);
        std::free(confirms);
        std::free(view_labels);
        std::free(view_values);
        return nullptr;
    }
    size_t n = 0;
    for (const StdRow& r : kRows) {
        if (!wanted(desc->std_rows, r.bit)) continue;
        ZorvRuntimeUiItem& it = items[n];
        it.key = r.key;
        it.section = r.section;
        it.label = r.label;
        it.help = r.help;
        it.kind = r.kind;
        it.min = r.min;
        it.max = r.max == kWindowMax       ? or_default(desc->window_scale_max)
                 : r.max == kResolutionMax ? or_default(desc->resolution_scale_max)
                 : r.max == kSlotsMax      ? (desc->state_slots <= 0 ? 10 : desc->state_slots)
                                           : r.max;
        it.step = r.step;
        it.choice_labels = r.choices;
        it.choice_count = r.choice_count;
        if (r.bit == 2) {
            it.choice_labels = view_labels;
            it.choice_count = view_count;
            it.choice_values = view_values;
        }
        if (r.confirm != nullptr) confirms[n] = r.confirm;
        ++n;
    }
    for (size_t i = 0; i < extra; ++i) items[n++] = desc->extra_items[i];
    ZorvRuntimeUiDesc base = desc->base;
    base.items = items;
    base.item_count = total;
    ZorvRuntimeUi* ui = zorv_runtime_ui_create(&base);
    if (ui == nullptr) {
        std::free(items);
        std::free(confirms);
        std::free(view_labels);
        std::free(view_values);
        return nullptr;
    }
    ui->owned_items = items;
    ui->confirm_texts = confirms;
    ui->owned_labels = view_labels;
    ui->owned_values = view_values;
    return ui;
}
