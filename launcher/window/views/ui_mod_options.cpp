// Mod option controls: booleans, choices, integers, texts and input bindings of a mod feature.
#include "launcher/window/views/ui_mod_options.h"

#include <SDL.h>
#include <imgui.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "launcher/model/launcher_model.h"
#include "launcher/model/launcher_records.h"
#include "launcher/window/launcher_theme.h"
#include "launcher/setup/mod_listing.h"
#include "launcher/setup/mod_text_paths.h"
#include "launcher/mods_page/mod_resources.h"
#include "launcher/setup/prep_job.h"
#include "launcher/settings_pages/settings_rows.h"
#include "launcher/window/ui_browser.h"
#include "launcher/window/ui_input.h"
#include "launcher/window/ui_widgets.h"
#include "mods/package_store/selection/launcher_provider.h"

namespace {

constexpr char kFailed[] = "The mod operation failed.";
constexpr size_t kValueSize = 128;
constexpr char kPathTooLong[] = "The chosen path is too long (at most 127 bytes).";

// The refusal mod_note_error last put into the status line, which the next saved change clears.
char s_refusal[256];

struct IntegerEdit {
    int64_t value;
    std::string seen;
};

struct TextEdit {
    char text[kValueSize];
};

// Each text field's own edit buffer: the one being typed in keeps its text while others redraw.
std::unordered_map<ImGuiID, TextEdit> s_text_edits;
ImGuiID s_text_owner = 0;
std::unordered_map<ImGuiID, IntegerEdit> s_integer_edits;

const ZorvLauncherCModProvider* provider_of(const LauncherModel* m) {
    return m != nullptr && m->game != nullptr ? m->game->mod_provider : nullptr;
}

void copy_text(char* out, size_t size, const char* text) {
    if (out != nullptr && size > 0) std::snprintf(out, size, "%s", text != nullptr ? text : "");
}

// After a provider call that may have changed what the BIOS check sees.
void refresh_bios(LauncherModel* m) {
    const ZorvLauncherCGameInfo* g = m->game;
    if (g != nullptr && g->bios_required != 0 && (g->bios_verify != nullptr || g->bios_verify_ex != nullptr)) {
        launcher_model_refresh_bios_status(m);
    }
}

void help_tooltip(const char* help) {
    if (help[0] == '\0' || !ImGui::IsItemHovered()) return;
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(420.0f);
    ImGui::TextUnformatted(help);
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

bool draw_boolean(const ZorvLauncherCModOption* o, char* buffer) {
    bool checked = std::strcmp(o->value, "true") == 0;
    if (g_psx_compact_settings) row_label_right(o->label, g_th, ImGui::GetFrameHeight());
    if (!ImGui::Checkbox(g_psx_compact_settings ? "##boolean" : o->label, &checked)) return false;
    copy_text(buffer, kValueSize, checked ? "true" : "false");
    return true;
}

// The low-latency audio buffer: the 33-position slider of the settings rows.
bool draw_buffer_option(const ZorvLauncherCModOption* o, char* buffer) {
    mod_option_control(o->label);
    int value = static_cast<int>(mod_integer_shown(o->value, INT32_MIN, INT32_MAX));
    if (!draw_audio_buffer_slider("##integer", &value)) return false;
    std::snprintf(buffer, kValueSize, "%d", value);
    return true;
}

bool draw_choice(const ZorvLauncherCModProvider* p, const ZorvLauncherCModFeature* f, const ZorvLauncherCModOption* o,
                 char* buffer) {
    mod_option_control(o->label);
    const auto choice = [&](int index, ZorvLauncherCModChoice* out) {
        std::memset(out, 0, sizeof *out);
        return p->feature_choice_get != nullptr &&
               p->feature_choice_get(p->context, f->package_id, f->id, o->id, index, out) != 0;
    };
    const auto shown = [](const ZorvLauncherCModChoice& c) { return c.label[0] != '\0' ? c.label : c.value; };
    char preview[kValueSize];
    copy_text(preview, sizeof preview, o->value);
    ZorvLauncherCModChoice c;
    for (int i = 0; i < o->choice_count && choice(i, &c); ++i) {
        if (std::strcmp(c.value, o->value) == 0) {
            copy_text(preview, sizeof preview, shown(c));
            break;
        }
    }
    bool changed = false;
    if (ImGui::BeginCombo("##choice", preview)) {
        for (int i = 0; i < o->choice_count && choice(i, &c); ++i) {
            ImGui::PushID(i);
            const bool selected = std::strcmp(c.value, o->value) == 0;
            if (ImGui::Selectable(shown(c), selected)) {
                copy_text(buffer, kValueSize, c.value);
                changed = true;
            }
            if (selected) ImGui::SetItemDefaultFocus();
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    return changed;
}

void cancel_capture() { launcher_mod_binding_capture_reset(); }

// A number after `prefix` in `text` within [lo, hi]; -1 otherwise.
long numbered(const char* text, const char* prefix, long lo, long hi) {
    const size_t n = std::strlen(prefix);
    if (std::strncmp(text, prefix, n) != 0 || !std::isdigit(static_cast<unsigned char>(text[n]))) return -1;
    char* end = nullptr;
    const long v = std::strtol(text + n, &end, 10);
    return *end == '\0' && v >= lo && v <= hi ? v : -1;
}

}  // namespace

void mod_note_error(LauncherModel* m) {
    const ZorvLauncherCModProvider* p = provider_of(m);
    const char* error = p != nullptr && p->error != nullptr ? p->error(p->context) : nullptr;
    copy_text(m->mod_status, sizeof m->mod_status, error != nullptr && error[0] != '\0' ? error : kFailed);
    copy_text(s_refusal, sizeof s_refusal, m->mod_status);
}

void mod_note_saved(LauncherModel* m) {
    // Only the refusal goes: a note of another kind (an install, a switch) stays where it is.
    if (s_refusal[0] != '\0' && std::strcmp(m->mod_status, s_refusal) == 0) m->mod_status[0] = '\0';
    s_refusal[0] = '\0';
}

bool change_mod_feature(LauncherModel* m, const ZorvLauncherCModFeature* f, bool enable) {
    const ZorvLauncherCModProvider* p = provider_of(m);
    bool done = false;
    if (p == nullptr) {
        copy_text(m->mod_status, sizeof m->mod_status, kFailed);
    } else if (f == nullptr || p->feature_enable == nullptr || launcher_model_can_open_mods(m) == 0 ||
               launcher_mod_feature_listed(p, f) == 0 ||
               p->feature_enable(p->context, f->package_id, f->id, enable ? 1 : 0) == 0) {
        mod_note_error(m);
    } else {
        done = true;
        if (enable) prompt_missing_mod_resources(m, f->package_id, f->id, 0);
    }
    refresh_bios(m);
    return done;
}

void draw_mod_feature_option(LauncherModel* m, const ZorvLauncherCModFeature* f, const ZorvLauncherCModOption* o) {
    const ZorvLauncherCModProvider* p = provider_of(m);
    if (p == nullptr || f == nullptr || o == nullptr) return;
    ImGui::PushID(o->id);
    char buffer[kValueSize];
    copy_text(buffer, sizeof buffer, o->value);
    const bool disabled = o->disabled != 0;
    ImGui::BeginDisabled(disabled);
    bool changed = false;
    switch (o->kind) {
    case 0: changed = draw_boolean(o, buffer); break;
    case 1: changed = draw_choice(p, f, o, buffer); break;
    case 3: changed = draw_mod_text_option(m, f->package_id, f->id, o, buffer); break;
    case 4: changed = draw_mod_binding_option(o, buffer); break;
    default:
        changed = std::strcmp(f->package_id, "psx.audio.low-latency") == 0 &&
                          std::strcmp(f->id, "low-latency-audio") == 0 && std::strcmp(o->id, "target_ms") == 0
                      ? draw_buffer_option(o, buffer)
                      : draw_mod_integer_option(o, buffer);
        break;
    }
    help_tooltip(o->help);
    ImGui::EndDisabled();
    if (changed && !disabled) {
        const bool stored = p->feature_set_option != nullptr &&
                            p->feature_set_option(p->context, f->package_id, f->id, o->id, buffer) != 0;
        if (stored) {
            mod_note_saved(m);
        } else {
            mod_note_error(m);
        }
        refresh_bios(m);
    }
    ImGui::PopID();
}

void mod_option_control(const char* label) {
    if (g_psx_compact_settings) {
        const float width = settings_fit_w(label, g_th, 0.0f, false);
        row_label_right(label, g_th, width);
        ImGui::SetNextItemWidth(width);
        return;
    }
    const float x = ImGui::GetCursorPosX();
    const bool wide = ImGui::GetContentRegionAvail().x >= 490.0f;
    const float measured = wide ? ImGui::CalcTextSize(label).x : 0.0f;
    ImGui::TextWrapped("%s", label);
    if (wide && measured <= 240.0f) ImGui::SameLine(x + 260.0f);
    const float room = ImGui::GetContentRegionAvail().x;
    ImGui::SetNextItemWidth(room < 1.0f ? 1.0f : room > 230.0f ? 230.0f : room);
}

int vui_mod_text_control(const char* value, char* buffer, size_t size, bool browse) {
    const ImGuiID id = ImGui::GetID("##text");
    char* edit = s_text_edits[id].text;
    if (s_text_owner != id) copy_text(edit, kValueSize, value);
    const ImGuiStyle& style = ImGui::GetStyle();
    const float s = style.ItemSpacing.x;
    const float buttons =
        s + ImGui::CalcTextSize("Browse").x + ImGui::CalcTextSize("Clear").x + 4.0f * style.FramePadding.x;
    const float one_line = s + buttons + 96.0f;
    const float available = ImGui::GetContentRegionAvail().x;
    if (browse) {
        const float width = std::fmin(ImGui::CalcItemWidth(), available - (available >= one_line ? s + buttons : 0.0f));
        ImGui::SetNextItemWidth(std::fmax(1.0f, width));
    }
    int result = 0;
    ImGui::InputText("##text", edit, kValueSize);
    field_show_end(edit);
    if (ImGui::IsItemActivated()) s_text_owner = id;
    if (ImGui::IsItemDeactivatedAfterEdit()) {
        copy_text(buffer, size, edit);
        result |= 1;
    }
    if (ImGui::IsItemDeactivated() && s_text_owner == id) s_text_owner = 0;
    if (!browse) return result;
    if (available >= one_line) {
        ImGui::SameLine();
        if (ImGui::Button("Browse")) result |= 0x100;
    }
    if (available >= buttons) {
        ImGui::SameLine();
        if (ImGui::Button("Clear")) {
            if (size > 0) buffer[0] = '\0';
            result |= 1;
        }
    }
    return result;
}

bool draw_mod_text_option(LauncherModel* m, const char* package_id, const char* feature_id,
                          const ZorvLauncherCModOption* o, char* buffer) {
    mod_option_control(o->label);
    const ZorvLauncherCModProvider* p = provider_of(m);
    ZorvLauncherCModTextPath path{};
    const bool browse = zorv_launcher_get_mod_text_path_v1(p, package_id, feature_id, o->id, &path) != 0;
    const int r = vui_mod_text_control(o->value, buffer, kValueSize, browse);
    if ((r & 0x100) == 0) return (r & 1) != 0;
    if (!browse) return false;
    if ((r & 1) != 0) {
        // The field was left after typing in the frame Browse was clicked: the typed text comes first.
        if (launcher_mod_text_path_set(p, package_id, feature_id, o->id, buffer) != 0) {
            refresh_bios(m);
        } else {
            mod_note_error(m);
        }
    }
    std::vector<std::string> patterns;
    const int count = path.pattern_count < 0 ? 0 : path.pattern_count > 8 ? 8 : path.pattern_count;
    for (int i = 0; i < count; ++i) patterns.emplace_back(path.patterns[i]);
    const std::string package = package_id != nullptr ? package_id : "";
    const std::string feature = feature_id != nullptr ? feature_id : "";
    const bool has_feature = feature_id != nullptr;
    const std::string option = o->id;
    ui_pick_file(m, o->label, std::move(patterns), path.description,
                 [m, package, feature, has_feature, option](const char* chosen) {
                     vui_mod_text_browse(m, package.c_str(), has_feature ? feature.c_str() : nullptr, option.c_str(),
                                         chosen);
                 });
    return false;
}

void vui_mod_text_browse(LauncherModel* m, const char* package_id, const char* feature_id, const char* option_id,
                         const char* path) {
    if (m == nullptr || path == nullptr || path[0] == '\0') return;
    if (std::strlen(path) >= kValueSize) {
        copy_text(m->mod_status, sizeof m->mod_status, kPathTooLong);
        return;
    }
    if (launcher_mod_text_path_set(provider_of(m), package_id, feature_id, option_id, path) != 0) {
        refresh_bios(m);
    } else {
        mod_note_error(m);
    }
}

int64_t mod_integer_shown(const char* text, int64_t minimum, int64_t maximum) {
    int64_t v = minimum;
    if (text == nullptr || text[0] == '\0') {
        v = 0;
    } else {
        errno = 0;
        char* end = nullptr;
        const long long parsed = std::strtoll(text, &end, 10);
        if (errno != ERANGE && end != text && *end == '\0') v = parsed;
    }
    return v < minimum ? minimum : v > maximum ? maximum : v;
}

int64_t mod_integer_committed(int64_t value, int64_t minimum, int64_t maximum, int64_t step) {
    const int64_t v = value < minimum ? minimum : value > maximum ? maximum : value;
    if (step < 2) return v;
    // v - minimum may exceed the signed range for the widest options: the remainder is taken unsigned.
    const uint64_t offset = static_cast<uint64_t>(v) - static_cast<uint64_t>(minimum);
    return static_cast<int64_t>(static_cast<uint64_t>(v) - offset % static_cast<uint64_t>(step));
}

int mod_integer_decimals(int64_t divisor) {
    int n = 1;
    for (int64_t d = divisor; d > 19; d /= 10) ++n;
    return n;
}

bool vui_mod_integer_control(int64_t* value, int64_t minimum, int64_t maximum, int64_t step, bool slider,
                             int64_t divisor) {
    constexpr int64_t kExactDouble = (int64_t{1} << 53) - 1;
    constexpr int64_t kSliderSpan = int64_t{1} << 62;
    if (slider && divisor >= 2 && minimum >= -kExactDouble && maximum <= kExactDouble) {
        const double d = static_cast<double>(divisor);
        double shown = static_cast<double>(*value) / d;
        const double lo = static_cast<double>(minimum) / d;
        const double hi = static_cast<double>(maximum) / d;
        char format[16];
        std::snprintf(format, sizeof format, "%%.%df", mod_integer_decimals(divisor));
        if (!ImGui::SliderScalar("##integer", ImGuiDataType_Double, &shown, &lo, &hi, format,
                                 ImGuiSliderFlags_AlwaysClamp)) {
            return false;
        }
        *value = static_cast<int64_t>(std::llround(shown * d));  // halves away from zero
        return true;
    }
    if (slider && divisor <= 1 && minimum >= -kSliderSpan && maximum <= kSliderSpan - 1) {
        return ImGui::SliderScalar("##integer", ImGuiDataType_S64, value, &minimum, &maximum, "%lld");
    }
    return ImGui::InputScalar("##integer", ImGuiDataType_S64, value, &step, nullptr, "%lld");
}

bool draw_mod_integer_option(const ZorvLauncherCModOption* o, char* buffer) {
    mod_option_control(o->label);
    const int64_t shown = mod_integer_shown(o->value, o->minimum, o->maximum);
    IntegerEdit& edit = s_integer_edits[ImGui::GetID("##integer")];
    if (edit.seen != o->value) {
        edit.value = shown;
        edit.seen = o->value;
    }
    const int64_t step = o->step >= 2 ? o->step : 1;
    const bool changed = vui_mod_integer_control(&edit.value, o->minimum, o->maximum, step, o->slider != 0,
                                                 o->display_divisor);
    if (!ImGui::IsItemDeactivatedAfterEdit()) {
        if (!changed || ImGui::IsItemActive()) return false;  // a slider still being dragged stores on release
    }
    edit.value = mod_integer_committed(edit.value, o->minimum, o->maximum, step);
    std::snprintf(buffer, kValueSize, "%lld", static_cast<long long>(edit.value));
    edit.seen = buffer;
    return true;
}

void mod_binding_slots(const char* value, char slots[3][128]) {
    for (int i = 0; i < 3; ++i) copy_text(slots[i], 128, "none");
    const char* at = value != nullptr ? value : "";
    for (int i = 0; i < 3; ++i) {
        const char* comma = std::strchr(at, ',');
        const size_t n = comma != nullptr ? static_cast<size_t>(comma - at) : std::strlen(at);
        std::snprintf(slots[i], 128, "%.*s", static_cast<int>(n < 127 ? n : 127), at);
        if (comma == nullptr) break;
        at = comma + 1;
    }
}

void mod_binding_join(const char slots[3][128], char* out, size_t size) {
    const auto none = [](const char* s) { return std::strcmp(s, "none") == 0; };
    const int keep = !none(slots[2]) ? 3 : !none(slots[1]) ? 2 : 1;
    std::string joined = slots[0];
    for (int i = 1; i < keep; ++i) joined += std::string(",") + slots[i];
    copy_text(out, size, joined.c_str());
}

const char* mod_binding_label(const char* slot) {
    static constexpr const char* kMouse[] = {"Left mouse", "Middle mouse", "Right mouse", "Mouse X1", "Mouse X2"};
    if (slot == nullptr || slot[0] == '\0' || std::strcmp(slot, "none") == 0) return "Add...";
    if (std::strcmp(slot, "wheel:up") == 0) return "Wheel up";
    if (std::strcmp(slot, "wheel:down") == 0) return "Wheel down";
    const long mouse = numbered(slot, "mouse:", 1, 5);
    if (mouse > 0) return kMouse[mouse - 1];
    const long key = numbered(slot, "key:", 1, 511);
    if (key > 0) return SDL_GetScancodeName(static_cast<SDL_Scancode>(key));
    return slot;
}

bool draw_mod_binding_option(const ZorvLauncherCModOption* o, char* buffer) {
    ModBindingCapture& c = *launcher_mod_binding_capture();
    const int frame = ImGui::GetFrameCount();
    if (c.active && (frame - c.drawn_frame > 1 || SDL_GetKeyboardFocus() == nullptr)) cancel_capture();
    const ImGuiID id = ImGui::GetID("##binding");
    char slots[3][128];
    mod_binding_slots(o->value, slots);
    bool changed = false;
    if (c.active && c.owner == id) {
        c.drawn_frame = frame;
        if (c.text[0] != '\0') {
            copy_text(slots[c.slot], sizeof slots[c.slot], c.text);
            cancel_capture();
            changed = true;
        }
    }
    ImGui::TextUnformatted(o->label);
    ImGui::SameLine(260.0f);
    for (int s = 0; s < 3; ++s) {
        ImGui::PushID(s);
        if (s > 0) ImGui::SameLine();
        const bool capturing = c.active && c.owner == id && c.slot == s;
        const char* text = capturing ? "Press..." : mod_binding_label(slots[s]);
        if (ImGui::Button(text, ImVec2(120.0f, 0.0f))) {
            cancel_capture();
            c.active = true;
            c.owner = id;
            c.slot = s;
            c.wheel_allowed = o->allow_wheel != 0;
            c.drawn_frame = frame;
        }
        if (ImGui::IsItemHovered()) {
            ImGui::SetTooltip("%s\nClick to rebind; right-click to clear. Escape cancels.%s", text,
                              o->allow_wheel != 0 ? " Wheel input is allowed." : "");
            if (ImGui::IsMouseClicked(ImGuiMouseButton_Right) && !capturing) {
                copy_text(slots[s], sizeof slots[s], "none");
                changed = true;
            }
        }
        ImGui::PopID();
    }
    ImGui::SameLine();
    if (ImGui::SmallButton("Reset")) {
        cancel_capture();
        copy_text(buffer, kValueSize, o->default_value);
        return true;
    }
    if (!changed) return false;
    mod_binding_join(slots, buffer, kValueSize);
    return true;
}
