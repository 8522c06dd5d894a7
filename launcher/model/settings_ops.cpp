// Settings operations of the launcher model: cycles, toggles, clamped sets and row labels.
#include "launcher/model/settings_ops.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "launcher/model/system_profiles.h"
#include "mods/package_store/selection/launcher_provider.h"

namespace {

constexpr int32_t kWindowWidths[] = {960, 1280, 1600, 1920};
constexpr int32_t kInterpFpsTable[] = {0, 90, 120, 144, 165, 240};
constexpr int32_t kFreqTable[] = {32000, 44100, 48000, 32040};
constexpr int32_t kRewindDepths[] = {50, 100, 150, 200};
constexpr int32_t kRewindIntervals[] = {1, 4, 8, 12, 15, 30};
constexpr const char* kScreenKinds[] = {"Raw", "CRT", "Composite", "Trinitron"};
constexpr const char* kAspectNames[] = {"4:3 (Native)", "16:9 (Widescreen)", "21:9 (Ultrawide)"};
constexpr const char* kFullscreenNames[] = {"Off", "Borderless", "Exclusive"};

using GameFlag = int32_t ZorvLauncherCGameInfo::*;

int32_t clamp(int32_t value, int32_t low, int32_t high) { return value < low ? low : value > high ? high : value; }

bool offered(const LauncherModel* m, GameFlag field) {
    return m != nullptr && m->game != nullptr && m->game->*field != 0;
}

void flip(int32_t& field) { field = field != 0 ? 0 : 1; }

// The entry after value in table, wrapping; a value not in the table gives fallback.
template <size_t N>
int32_t next_in(const int32_t (&table)[N], int32_t value, int32_t fallback) {
    for (size_t i = 0; i < N; ++i) {
        if (table[i] == value) return table[(i + 1) % N];
    }
    return fallback;
}

template <size_t N>
bool listed(const int32_t (&table)[N], int32_t value) {
    for (int32_t v : table) {
        if (v == value) return true;
    }
    return false;
}

const char* number_label(char* buffer, size_t size, const char* format, int value) {
    std::snprintf(buffer, size, format, value);
    return buffer;
}

// The game's own aspect list, when it has one.
int32_t game_aspect_count(const LauncherModel* m) {
    const ZorvLauncherCGameInfo* g = m->game;
    return g != nullptr && g->aspect_labels != nullptr && g->aspect_label_count > 0 ? g->aspect_label_count : 0;
}

bool aspect_row(const LauncherModel* m) {
    return game_aspect_count(m) > 0 || (m->game != nullptr && m->game->aspect_choices != 0);
}

bool adaptive_on(const LauncherModel* m) {
    return offered(m, &ZorvLauncherCGameInfo::adaptive_view_offered) && m->settings.adaptive_view != 0;
}

int32_t screen_kind_total(const LauncherModel* m) {
    const LauncherSystemProfile* p = m != nullptr ? m->profile : nullptr;
    return p != nullptr && p->screen_kinds != nullptr && p->screen_kind_count > 0 ? p->screen_kind_count : 4;
}

const char* const* renderer_ids(const LauncherModel* m) { return m->game != nullptr ? m->game->renderer_ids : nullptr; }

bool renderer_labels_only(const LauncherModel* m) {
    return renderer_ids(m) == nullptr && m->game != nullptr && m->game->renderer_labels != nullptr &&
           m->game->renderer_count > 0;
}

void take_renderer_id(LauncherModel* m) {
    const char* const* ids = renderer_ids(m);
    const int32_t count = launcher_model_renderer_count(m);
    const char* id = ids != nullptr && m->settings.renderer_index >= 0 && m->settings.renderer_index < count
                         ? ids[m->settings.renderer_index]
                         : nullptr;
    copy_str(m->settings.renderer_name, sizeof m->settings.renderer_name, id);
}

bool internal_resolution_lists(const LauncherModel* m) {
    const ZorvLauncherCGameInfo* g = m != nullptr ? m->game : nullptr;
    return g != nullptr && g->internal_resolution_offered != 0 && g->internal_resolution_labels != nullptr &&
           g->internal_resolution_values != nullptr && g->internal_resolution_count > 0;
}

bool texture_filter_list(const LauncherModel* m) {
    const ZorvLauncherCGameInfo* g = m->game;
    return g != nullptr && g->texture_filter_labels != nullptr && g->texture_filter_values != nullptr &&
           g->texture_filter_count > 0;
}

int32_t texture_filter_position(const LauncherModel* m, int32_t value) {
    for (int32_t i = 0; i < m->game->texture_filter_count; ++i) {
        if (m->game->texture_filter_values[i] == value) return i;
    }
    return -1;
}

int32_t language_count(const LauncherModel* m) {
    const ZorvLauncherCGameInfo* g = m->game;
    return g != nullptr && g->languages != nullptr && g->language_count > 0 ? g->language_count : 0;
}

int32_t layout_count(const LauncherModel* m) {
    const ZorvLauncherCGameInfo* g = m->game;
    return g != nullptr && g->display_layouts != nullptr && g->display_layout_count > 0 ? g->display_layout_count : 0;
}

bool vsync_valid(const LauncherModel* m, int32_t v) {
    return (v >= 1 && v <= 3) || (v == 4 && offered(m, &ZorvLauncherCGameInfo::vrr_offered));
}

}  // namespace

// ---- Display ----

extern "C" void launcher_model_cycle_scale(LauncherModel* m) {
    if (m == nullptr || m->settings.fullscreen != 0) return;
    const int32_t scale = m->settings.window_scale;
    m->settings.window_scale = scale >= 0 && scale <= 5 ? scale + 1 : 1;
}

extern "C" void launcher_model_set_scale(LauncherModel* m, int n) {
    if (m == nullptr || m->settings.fullscreen != 0) return;
    m->settings.window_scale = clamp(n, 1, 6);
}

extern "C" const char* launcher_model_scale_label(const LauncherModel* m) {
    static char label[16];
    const int32_t scale = m != nullptr ? m->settings.window_scale : 1;
    return number_label(label, sizeof label, "%dx", scale < 2 ? 1 : scale);
}

extern "C" void launcher_model_cycle_window_size(LauncherModel* m) {
    if (m != nullptr) m->settings.window_width = next_in(kWindowWidths, m->settings.window_width, 1280);
}

extern "C" const char* launcher_model_window_size_label(const LauncherModel* m) {
    static char label[32];
    const int32_t stored = m != nullptr ? m->settings.window_width : 0;
    const int32_t aspect = m != nullptr ? m->settings.aspect : 0;
    const int32_t width = stored <= 0 ? 960 : stored;
    const int32_t height = aspect >= 2 ? width * 9 / 21 : aspect == 1 ? width * 9 / 16 : width * 3 / 4;
    std::snprintf(label, sizeof label, "%d \xC3\x97 %d", width, height);
    return label;
}

extern "C" void launcher_model_cycle_fullscreen(LauncherModel* m) {
    if (m == nullptr) return;
    const int32_t mode = m->settings.fullscreen;
    m->settings.fullscreen = mode < 0 ? 1 : mode >= 2 ? 0 : mode + 1;
}

extern "C" void launcher_model_set_fullscreen(LauncherModel* m, int n) {
    if (m != nullptr) m->settings.fullscreen = clamp(n, 0, 2);
}

extern "C" void launcher_model_toggle_fullscreen(LauncherModel* m) {
    if (m != nullptr) m->settings.fullscreen = m->settings.fullscreen == 0 ? 1 : 0;
}

extern "C" const char* launcher_model_fullscreen_label(const LauncherModel* m) {
    return kFullscreenNames[clamp(m != nullptr ? m->settings.fullscreen : 0, 0, 2)];
}

extern "C" void launcher_model_toggle_filter(LauncherModel* m) {
    if (m == nullptr) return;
    flip(m->settings.linear_filtering);
    if (m->settings.linear_filtering != 0 && offered(m, &ZorvLauncherCGameInfo::scaling_filter_offered)) {
        m->settings.sharp_fractional = 0;
    }
}

extern "C" void launcher_model_cycle_scaling_filter(LauncherModel* m) {
    if (!offered(m, &ZorvLauncherCGameInfo::scaling_filter_offered)) return;
    ZorvLauncherCSettings& s = m->settings;
    if (s.sharp_fractional != 0) {
        s.sharp_fractional = s.linear_filtering = 0;
    } else if (s.linear_filtering != 0) {
        s.linear_filtering = 0;
        s.sharp_fractional = 1;
    } else {
        s.linear_filtering = 1;
    }
}

extern "C" const char* launcher_model_scaling_filter_label(const LauncherModel* m) {
    if (m == nullptr) return "Nearest";
    if (m->settings.sharp_fractional != 0) return "Sharp fractional";
    return m->settings.linear_filtering != 0 ? "Linear" : "Nearest";
}

extern "C" void launcher_model_toggle_affine_filter(LauncherModel* m) {
    if (offered(m, &ZorvLauncherCGameInfo::affine_filter_offered)) flip(m->settings.affine_filter);
}

extern "C" void launcher_model_toggle_frame_blend(LauncherModel* m) {
    if (offered(m, &ZorvLauncherCGameInfo::frame_blend_offered)) flip(m->settings.frame_blend);
}

extern "C" void launcher_model_toggle_widescreen(LauncherModel* m) {
    if (offered(m, &ZorvLauncherCGameInfo::widescreen_offered)) flip(m->settings.widescreen);
}

extern "C" void launcher_model_toggle_adaptive_view(LauncherModel* m) {
    if (offered(m, &ZorvLauncherCGameInfo::adaptive_view_offered)) flip(m->settings.adaptive_view);
}

extern "C" void launcher_model_cycle_view_mode(LauncherModel* m) {
    if (m == nullptr) return;
    ZorvLauncherCSettings& s = m->settings;
    const bool adaptive_offered = offered(m, &ZorvLauncherCGameInfo::adaptive_view_offered);
    const bool row = aspect_row(m);
    if (adaptive_on(m)) {
        s.adaptive_view = 0;
        if (row) {
            s.aspect = 0;
        } else {
            s.widescreen = 0;
        }
        return;
    }
    if (!row) {
        if (offered(m, &ZorvLauncherCGameInfo::widescreen_offered) && s.widescreen == 0) {
            s.widescreen = 1;
        } else {
            s.widescreen = 0;
            if (adaptive_offered) s.adaptive_view = 1;
        }
        return;
    }
    const int32_t count = game_aspect_count(m);
    if (count > 0) {
        if (s.aspect < -1 || s.aspect + 1 >= count) {
            if (adaptive_offered) {
                s.adaptive_view = 1;
            } else {
                s.aspect = 0;
            }
        } else {
            s.aspect += 1;
        }
        return;
    }
    // Built-in aspects: 4:3 -> 16:9 -> 21:9 -> Adaptive -> 4:3, skipping what is not offered.
    if (s.aspect == -1) {
        s.aspect = 0;
        return;
    }
    for (int32_t next = clamp(s.aspect, 0, 2) + 1; next <= 2; ++next) {
        if (launcher_model_aspect_offered(m, next) != 0) {
            s.aspect = next;
            return;
        }
    }
    if (adaptive_offered) {
        s.adaptive_view = 1;
    } else {
        s.aspect = 0;
    }
}

extern "C" const char* launcher_model_view_mode_label(const LauncherModel* m) {
    if (m == nullptr) return "Native";
    if (adaptive_on(m)) return "Adaptive";
    if (aspect_row(m)) return launcher_model_aspect_label(m);
    return m->settings.widescreen != 0 ? "16:9 fixed" : "Native";
}

extern "C" void launcher_model_cycle_aspect(LauncherModel* m) {
    if (m == nullptr || (adaptive_on(m) && m->settings.fullscreen != 0)) return;
    int32_t& aspect = m->settings.aspect;
    const int32_t count = game_aspect_count(m);
    if (count > 0) {
        aspect = aspect < 0 ? 1 : aspect + 1;
        if (aspect >= count) aspect = 0;
        return;
    }
    if (m->game == nullptr || m->game->aspect_choices == 0) return;
    for (int32_t step = 1; step <= 3; ++step) {
        const int32_t next = (clamp(aspect, 0, 2) + step) % 3;
        if (launcher_model_aspect_offered(m, next) != 0) {
            aspect = next;
            return;
        }
    }
}

extern "C" int launcher_model_aspect_offered(const LauncherModel* m, int kind) {
    if (kind == 0) return 1;
    if (m == nullptr || m->game == nullptr || (kind != 1 && kind != 2)) return 0;
    return (m->game->aspect_choices >> kind) & 1;
}

extern "C" const char* launcher_model_aspect_label(const LauncherModel* m) {
    if (m == nullptr) return kAspectNames[0];
    const int32_t count = game_aspect_count(m);
    if (count > 0) {
        const char* label = m->game->aspect_labels[clamp(m->settings.aspect, 0, count - 1)];
        return label != nullptr ? label : "";
    }
    return kAspectNames[clamp(m->settings.aspect, 0, 2)];
}

extern "C" void launcher_model_cycle_display_layout(LauncherModel* m) {
    if (m == nullptr) return;
    const int32_t count = layout_count(m);
    if (count == 0) return;
    int32_t& layout = m->settings.display_layout;
    layout = layout < 0 ? 1 : layout + 1;
    if (layout >= count) layout = 0;
}

extern "C" const char* launcher_model_display_layout_label(const LauncherModel* m) {
    if (m == nullptr) return "Default";
    const int32_t count = layout_count(m);
    if (count == 0) return "Default";
    const char* label = m->game->display_layouts[clamp(m->settings.display_layout, 0, count - 1)];
    return label != nullptr ? label : "";
}

extern "C" void launcher_model_ws_cells_delta(LauncherModel* m, int delta) {
    if (m == nullptr || m->profile == nullptr || m->profile->ws_cells_offered == 0) return;
    const int32_t cells = m->settings.ws_cells == 0 ? 8 : m->settings.ws_cells;
    m->settings.ws_cells = clamp(cells + delta, 1, 16);
}

extern "C" const char* launcher_model_ws_cells_label(const LauncherModel* m) {
    static char label[24];
    const int32_t cells = m == nullptr || m->settings.ws_cells == 0 ? 8 : m->settings.ws_cells;
    return number_label(label, sizeof label, "%d cells", clamp(cells, 1, 16));
}

extern "C" void launcher_model_cycle_screen_kind(LauncherModel* m) {
    if (m == nullptr) return;
    const int32_t count = screen_kind_total(m);
    const int32_t kind = m->settings.screen_kind;
    m->settings.screen_kind = kind >= 0 && kind + 1 < count ? kind + 1 : 0;
}

extern "C" void launcher_model_set_screen_kind(LauncherModel* m, int n) {
    if (!offered(m, &ZorvLauncherCGameInfo::screen_kind_offered)) return;
    m->settings.screen_kind = clamp(n, 0, screen_kind_total(m) - 1);
}

extern "C" int launcher_model_screen_kind_count(const LauncherModel* m) { return screen_kind_total(m); }

extern "C" const char* launcher_model_screen_kind_name(const LauncherModel* m, int index) {
    const int32_t i = clamp(index, 0, screen_kind_total(m) - 1);
    const LauncherSystemProfile* p = m != nullptr ? m->profile : nullptr;
    if (p != nullptr && p->screen_kinds != nullptr && p->screen_kind_count > 0) {
        return p->screen_kinds[i] != nullptr ? p->screen_kinds[i] : "";
    }
    return kScreenKinds[i];
}

extern "C" const char* launcher_model_screen_kind_label(const LauncherModel* m) {
    return launcher_model_screen_kind_name(m, m != nullptr ? m->settings.screen_kind : 0);
}

extern "C" void launcher_model_toggle_scanlines(LauncherModel* m) {
    if (!offered(m, &ZorvLauncherCGameInfo::scanlines_offered)) return;
    flip(m->settings.scanlines);
    if (m->settings.scanlines != 0 && m->settings.scanline_strength <= 0) m->settings.scanline_strength = 50;
}

extern "C" void launcher_model_set_scanline_strength_pct(LauncherModel* m, int n) {
    if (offered(m, &ZorvLauncherCGameInfo::scanlines_offered)) m->settings.scanline_strength = clamp(n, 1, 100);
}

extern "C" int launcher_model_scanline_strength_pct(const LauncherModel* m) {
    const int32_t strength = m != nullptr ? m->settings.scanline_strength : 0;
    return strength >= 1 && strength <= 100 ? strength : 50;
}

extern "C" void launcher_model_toggle_integer_scale(LauncherModel* m) {
    if (offered(m, &ZorvLauncherCGameInfo::integer_scale_offered)) flip(m->settings.integer_scale);
}

// ---- Renderer and quality ----

extern "C" int launcher_model_renderer_count(const LauncherModel* m) {
    if (m == nullptr) return 2;
    if (renderer_ids(m) != nullptr) return m->game->renderer_count > 0 ? m->game->renderer_count : 0;
    return renderer_labels_only(m) ? m->game->renderer_count : 2;
}

extern "C" int launcher_model_renderer_offered(const LauncherModel* m) {
    return offered(m, &ZorvLauncherCGameInfo::renderer_offered) &&
           (renderer_ids(m) == nullptr || launcher_model_renderer_count(m) > 0);
}

extern "C" void launcher_model_toggle_renderer(LauncherModel* m) {
    if (m == nullptr) return;
    const int32_t count = launcher_model_renderer_count(m);
    if (count <= 0) return;
    const int32_t index = m->settings.renderer_index;
    m->settings.renderer_index = index >= 0 && index + 1 < count ? index + 1 : 0;
    if (renderer_ids(m) != nullptr) take_renderer_id(m);
}

extern "C" void launcher_model_set_renderer(LauncherModel* m, int index) {
    if (!launcher_model_renderer_offered(m)) return;
    m->settings.renderer_index = clamp(index, 0, launcher_model_renderer_count(m) - 1);
    if (renderer_ids(m) != nullptr) take_renderer_id(m);
}

extern "C" const char* launcher_model_renderer_id(const LauncherModel* m) {
    if (!launcher_model_renderer_offered(m) || renderer_ids(m) == nullptr) return "";
    return m->settings.renderer_name;
}

extern "C" void launcher_model_set_renderer_id(LauncherModel* m, const char* id) {
    if (!launcher_model_renderer_offered(m) || renderer_ids(m) == nullptr || id == nullptr || id[0] == '\0') return;
    const int32_t count = launcher_model_renderer_count(m);
    for (int32_t i = 0; i < count; ++i) {
        const char* candidate = renderer_ids(m)[i];
        if (candidate != nullptr && std::strcmp(candidate, id) == 0) {
            m->settings.renderer_index = i;
            take_renderer_id(m);
            return;
        }
    }
}

extern "C" const char* launcher_model_renderer_label_at(const LauncherModel* m, int index) {
    if (m != nullptr && renderer_ids(m) != nullptr) {
        if (index < 0 || index >= launcher_model_renderer_count(m)) return "";
        const char* const* labels = m->game->renderer_labels;
        if (labels != nullptr && labels[index] != nullptr && labels[index][0] != '\0') return labels[index];
        return renderer_ids(m)[index] != nullptr ? renderer_ids(m)[index] : "";
    }
    if (m != nullptr && renderer_labels_only(m)) {
        if (index < 0 || index >= m->game->renderer_count) return "";
        return m->game->renderer_labels[index] != nullptr ? m->game->renderer_labels[index] : "";
    }
    const int32_t i = index == 1 ? 1 : 0;
    if (m != nullptr && m->profile != nullptr && m->profile->renderer_labels != nullptr) {
        return m->profile->renderer_labels[i];
    }
    return i == 1 ? "OpenGL" : "Software";
}

extern "C" const char* launcher_model_renderer_label(const LauncherModel* m) {
    return launcher_model_renderer_label_at(m, m != nullptr ? m->settings.renderer_index : 0);
}

extern "C" const char* launcher_model_renderer_note(const LauncherModel* m) {
    return m != nullptr && m->game != nullptr && m->game->renderer_note != nullptr ? m->game->renderer_note : "";
}

extern "C" void launcher_model_apply_renderer_settings(LauncherModel* m) {
    if (!launcher_model_renderer_offered(m)) return;
    ZorvLauncherCSettings& s = m->settings;
    const int32_t count = launcher_model_renderer_count(m);
    if (renderer_ids(m) != nullptr) {
        s.renderer_index = 0;
        for (int32_t i = 0; i < count; ++i) {
            const char* id = renderer_ids(m)[i];
            if (id != nullptr && std::strcmp(id, s.renderer_name) == 0) {
                s.renderer_index = i;
                break;
            }
        }
        take_renderer_id(m);
    } else if (renderer_labels_only(m)) {
        if (s.renderer_index < 0 || s.renderer_index >= count) {
            s.renderer_index = 0;
            for (int32_t i = 0; i < count; ++i) {
                const char* label = m->game->renderer_labels[i];
                if (label != nullptr && std::strstr(label, "OpenGL") != nullptr) {
                    s.renderer_index = i;
                    break;
                }
            }
        }
    } else {
        s.renderer_index = s.renderer_index != 0 ? 1 : 0;
    }
}

extern "C" void launcher_model_set_vsync(LauncherModel* m, int v) {
    if (offered(m, &ZorvLauncherCGameInfo::vsync_offered) && vsync_valid(m, v)) m->settings.vsync = v;
}

extern "C" void launcher_model_cycle_vsync(LauncherModel* m) {
    if (!offered(m, &ZorvLauncherCGameInfo::vsync_offered)) return;
    const int32_t v = m->settings.vsync;
    m->settings.vsync = v >= 1 && v <= 3 && vsync_valid(m, v + 1) ? v + 1 : 1;
}

extern "C" void launcher_model_toggle_vsync(LauncherModel* m) {
    if (offered(m, &ZorvLauncherCGameInfo::vsync_offered)) m->settings.vsync = m->settings.vsync == 2 ? 1 : 2;
}

extern "C" const char* launcher_model_vsync_forced_off_by(const LauncherModel* m) {
    static char name[128];
    const ZorvLauncherCModProvider* provider = m != nullptr && m->game != nullptr ? m->game->mod_provider : nullptr;
    if (provider == nullptr || provider->feature_count == nullptr || provider->feature_get == nullptr) return nullptr;
    const int count = provider->feature_count(provider->context);
    for (int i = 0; i < count; ++i) {
        ZorvLauncherCModFeature feature{};
        if (provider->feature_get(provider->context, i, &feature) == 0) continue;
        if (feature.enabled == 0 || feature.forces_vsync_off == 0) continue;
        feature.name[sizeof feature.name - 1] = feature.id[sizeof feature.id - 1] = '\0';
        return copy_str(name, sizeof name, feature.name[0] != '\0' ? feature.name : feature.id);
    }
    return nullptr;
}

extern "C" const char* launcher_model_vsync_label(const LauncherModel* m) {
    switch (m != nullptr ? m->settings.vsync : 1) {
        case 2: return "Off";
        case 3: return "Adaptive";
        case 4: return "VRR";
        default: return "On";
    }
}

extern "C" void launcher_model_cycle_supersampling(LauncherModel* m) {
    if (m == nullptr) return;
    const int32_t factor = m->settings.supersampling;
    m->settings.supersampling = factor < 2 ? 2 : factor >= 4 ? 1 : factor + 1;
}

extern "C" const char* launcher_model_supersampling_label(const LauncherModel* m) {
    static char label[16];
    return number_label(label, sizeof label, "%dx", clamp(m != nullptr ? m->settings.supersampling : 1, 1, 4));
}

extern "C" void launcher_model_cycle_aa(LauncherModel* m) {
    if (m == nullptr) return;
    const int32_t samples = m->settings.msaa;
    m->settings.msaa = samples == 0 ? 2 : samples == 2 ? 4 : samples == 4 ? 8 : 0;
}

extern "C" const char* launcher_model_aa_label(const LauncherModel* m) {
    switch (m != nullptr ? m->settings.msaa : 0) {
        case 0: return "Off";
        case 2: return "2x";
        case 4: return "4x";
        case 8: return "8x";
        default: return "On";
    }
}

extern "C" void launcher_model_toggle_automatic_quality(LauncherModel* m) {
    if (offered(m, &ZorvLauncherCGameInfo::automatic_quality_offered)) flip(m->settings.automatic_quality);
}

extern "C" int launcher_model_render_pipeline_offered(const LauncherModel* m) {
    return offered(m, &ZorvLauncherCGameInfo::render_pipeline_offered) && m->settings.renderer_index == 1;
}

extern "C" int launcher_model_render_pipeline_children_enabled(const LauncherModel* m) {
    return launcher_model_render_pipeline_offered(m) && m->settings.render_thread != 0;
}

extern "C" int launcher_model_internal_resolution_offered(const LauncherModel* m) {
    return internal_resolution_lists(m) ? 1 : 0;
}

extern "C" int launcher_model_internal_resolution_count(const LauncherModel* m) {
    return internal_resolution_lists(m) ? m->game->internal_resolution_count : 0;
}

extern "C" const char* launcher_model_internal_resolution_label_at(const LauncherModel* m, int index) {
    if (!internal_resolution_lists(m) || index < 0 || index >= m->game->internal_resolution_count) return "";
    const char* label = m->game->internal_resolution_labels[index];
    return label != nullptr ? label : "";
}

extern "C" int launcher_model_internal_resolution_index(const LauncherModel* m) {
    if (!internal_resolution_lists(m)) return -1;
    for (int32_t i = 0; i < m->game->internal_resolution_count; ++i) {
        if (m->game->internal_resolution_values[i] == m->settings.internal_resolution) return i;
    }
    return -1;
}

extern "C" const char* launcher_model_internal_resolution_label(const LauncherModel* m) {
    return launcher_model_internal_resolution_label_at(m, launcher_model_internal_resolution_index(m));
}

extern "C" const char* launcher_model_internal_resolution_note(const LauncherModel* m) {
    if (!internal_resolution_lists(m) || m->game->internal_resolution_note == nullptr) return "";
    return m->game->internal_resolution_note;
}

extern "C" void launcher_model_set_internal_resolution(LauncherModel* m, int index) {
    if (!internal_resolution_lists(m) || index < 0 || index >= m->game->internal_resolution_count) return;
    m->settings.internal_resolution = m->game->internal_resolution_values[index];
}

extern "C" void launcher_model_apply_internal_resolution_settings(LauncherModel* m) {
    if (internal_resolution_lists(m) && launcher_model_internal_resolution_index(m) < 0) {
        m->settings.internal_resolution = m->game->internal_resolution_values[0];
    }
}

extern "C" void launcher_model_toggle_texture_filter(LauncherModel* m) {
    if (m == nullptr) return;
    int32_t& filter = m->settings.texture_filter;
    if (!texture_filter_list(m)) {
        filter = filter == 0 ? 1 : 0;
        return;
    }
    const int32_t at = texture_filter_position(m, filter);
    filter = m->game->texture_filter_values[at < 0 ? 0 : (at + 1) % m->game->texture_filter_count];
}

extern "C" const char* launcher_model_texture_filter_label(const LauncherModel* m) {
    if (m == nullptr || !texture_filter_list(m)) {
        return m != nullptr && m->settings.texture_filter != 0 ? "Bilinear" : "Nearest";
    }
    const int32_t at = texture_filter_position(m, m->settings.texture_filter);
    const char* label = m->game->texture_filter_labels[at < 0 ? 0 : at];
    return label != nullptr ? label : "";
}

extern "C" int launcher_model_normalize_texture_filter(const LauncherModel* m, int value) {
    if (m == nullptr || !texture_filter_list(m)) return value != 0 ? 1 : 0;
    return texture_filter_position(m, value) >= 0 ? value : m->game->texture_filter_values[0];
}

extern "C" void launcher_model_cycle_fmv_filter(LauncherModel* m) {
    if (!offered(m, &ZorvLauncherCGameInfo::fmv_filter_offered)) return;
    const int32_t filter = m->settings.fmv_filter;
    m->settings.fmv_filter = filter >= 1 && filter <= 3 ? filter + 1 : 1;
}

extern "C" const char* launcher_model_fmv_filter_label(const LauncherModel* m) {
    switch (m != nullptr ? m->settings.fmv_filter : 4) {
        case 1: return "Nearest";
        case 2: return "Bilinear";
        case 3: return "Sharp";
        default: return "Bicubic";
    }
}

extern "C" void launcher_model_set_shader_path(LauncherModel* m, const char* path) {
    if (!offered(m, &ZorvLauncherCGameInfo::shader_offered)) return;
    ZorvLauncherCSettings& s = m->settings;
    copy_str(s.shader_path, sizeof s.shader_path, path);
    if (s.shader_path[0] == '\0') return;
    s.output_method = 2;
    s.renderer_index = 1;
    const char* const* ids = renderer_ids(m);
    copy_str(s.renderer_name, sizeof s.renderer_name,
             ids != nullptr && m->game->renderer_count >= 2 ? ids[1] : nullptr);
}

extern "C" void launcher_model_clear_shader_path(LauncherModel* m) {
    if (offered(m, &ZorvLauncherCGameInfo::shader_offered)) m->settings.shader_path[0] = '\0';
}

extern "C" void launcher_model_toggle_frame_interp(LauncherModel* m) {
    if (m != nullptr) flip(m->settings.frame_interp);
}

extern "C" void launcher_model_cycle_interp_fps(LauncherModel* m) {
    if (m != nullptr) m->settings.interp_fps = next_in(kInterpFpsTable, m->settings.interp_fps, 90);
}

extern "C" const char* launcher_model_interp_fps_label(const LauncherModel* m) {
    static char label[24];
    const int32_t fps = m != nullptr ? m->settings.interp_fps : 0;
    return fps == 0 ? "Display refresh" : number_label(label, sizeof label, "%d fps", fps);
}

// ---- Sound, system and rewind ----

extern "C" void launcher_model_cycle_freq(LauncherModel* m) {
    if (m != nullptr) m->settings.audio_freq = next_in(kFreqTable, m->settings.audio_freq, 32000);
}

extern "C" const char* launcher_model_freq_label(const LauncherModel* m) {
    static char label[24];
    return number_label(label, sizeof label, "%d Hz", m != nullptr ? m->settings.audio_freq : 0);
}

extern "C" void launcher_model_volume_delta(LauncherModel* m, int delta) {
    if (m != nullptr) m->settings.volume = clamp(m->settings.volume + delta, 0, 100);
}

extern "C" void launcher_model_toggle_spu_hq(LauncherModel* m) {
    if (m != nullptr) flip(m->settings.spu_hq);
}

extern "C" void launcher_model_toggle_skip_fmv(LauncherModel* m) {
    if (m != nullptr) flip(m->settings.skip_fmv);
}

extern "C" void launcher_model_toggle_turbo_loads(LauncherModel* m) {
    if (m != nullptr) flip(m->settings.turbo_loads);
}

extern "C" void launcher_model_set_audio_device(LauncherModel* m, const char* name) {
    if (m != nullptr) copy_str(m->settings.audio_device, sizeof m->settings.audio_device, name);
}

extern "C" const char* launcher_model_audio_device_label(const LauncherModel* m) {
    return m != nullptr && m->settings.audio_device[0] != '\0' ? m->settings.audio_device : "(system default)";
}

extern "C" void launcher_model_cycle_language(LauncherModel* m) {
    if (m == nullptr) return;
    const int32_t count = language_count(m);
    if (count == 0) return;
    const int32_t language = m->settings.language;
    m->settings.language = language >= 0 && language + 1 < count ? language + 1 : 0;
}

extern "C" const char* launcher_model_language_label(const LauncherModel* m) {
    if (m == nullptr) return "";
    const int32_t count = language_count(m);
    if (count == 0) return "";
    const char* label = m->game->languages[clamp(m->settings.language, 0, count - 1)];
    return label != nullptr ? label : "";
}

extern "C" void launcher_model_set_run_ahead(LauncherModel* m, int n) {
    if (offered(m, &ZorvLauncherCGameInfo::run_ahead_offered)) m->settings.run_ahead = clamp(n, 0, 4);
}

extern "C" void launcher_model_toggle_record_replay(LauncherModel* m) {
    if (!offered(m, &ZorvLauncherCGameInfo::record_replay_offered)) return;
    flip(m->settings.record_replay);
    if (m->settings.record_replay != 0) launcher_start_list_clear_choice(m);
}

extern "C" void launcher_model_toggle_rewind_enabled(LauncherModel* m) {
    if (offered(m, &ZorvLauncherCGameInfo::rewind_offered)) flip(m->settings.rewind_enabled);
}

extern "C" void launcher_model_cycle_rewind_depth(LauncherModel* m) {
    if (offered(m, &ZorvLauncherCGameInfo::rewind_offered)) {
        m->settings.rewind_depth = next_in(kRewindDepths, m->settings.rewind_depth, 100);
    }
}

extern "C" const char* launcher_model_rewind_depth_label(const LauncherModel* m) {
    static char label[16];
    const int32_t depth = m != nullptr ? m->settings.rewind_depth : 0;
    return number_label(label, sizeof label, "%d", listed(kRewindDepths, depth) ? depth : 50);
}

extern "C" void launcher_model_cycle_rewind_interval(LauncherModel* m) {
    if (offered(m, &ZorvLauncherCGameInfo::rewind_offered)) {
        m->settings.rewind_interval = next_in(kRewindIntervals, m->settings.rewind_interval, 30);
    }
}

extern "C" const char* launcher_model_rewind_interval_label(const LauncherModel* m) {
    static char label[16];
    const int32_t interval = m != nullptr ? m->settings.rewind_interval : 0;
    return number_label(label, sizeof label, "%d", listed(kRewindIntervals, interval) ? interval : 15);
}

extern "C" void launcher_model_cycle_deadzone_pct(LauncherModel* m) {
    if (m == nullptr) return;
    const int32_t next = clamp(m->settings.deadzone[0], 0, 50) / 5 * 5 + 5;
    m->settings.deadzone[0] = m->settings.deadzone[1] = next > 50 ? 0 : next;
}

extern "C" const char* launcher_model_deadzone_pct_label(const LauncherModel* m) {
    static char label[16];
    return number_label(label, sizeof label, "%d%%", clamp(m != nullptr ? m->settings.deadzone[0] : 0, 0, 50));
}

extern "C" int launcher_model_each_cycle_label(const LauncherModel* m, LauncherCycleFn cycle, LauncherLabelFn label,
                                               LauncherLabelSink sink, void* user) {
    if (m == nullptr || cycle == nullptr || label == nullptr) return 0;
    static LauncherModel probe;
    static char seen[64][64];
    probe = *m;
    int count = 0;
    while (count < 64) {
        const char* text = label(&probe);
        if (text == nullptr) text = "";
        for (int i = 0; i < count; ++i) {
            if (std::strncmp(seen[i], text, 63) == 0) return count;
        }
        copy_str(seen[count], sizeof seen[count], text);
        if (sink != nullptr) sink(text, user);
        ++count;
        cycle(&probe);
    }
    return count;
}

void launcher_settings_ops_validate(LauncherModel* m) {
    ZorvLauncherCSettings& s = m->settings;
    if (s.window_width > 0 && !listed(kWindowWidths, s.window_width)) s.window_width = 1280;  // 0: the default
    s.supersampling = clamp(s.supersampling, 1, 4);
    launcher_model_apply_internal_resolution_settings(m);
    s.screen_kind = clamp(s.screen_kind, 0, screen_kind_total(m) - 1);
    s.texture_filter = launcher_model_normalize_texture_filter(m, s.texture_filter);
    launcher_model_apply_renderer_settings(m);
    if (!listed(kInterpFpsTable, s.interp_fps)) s.interp_fps = 0;
    if (!vsync_valid(m, s.vsync)) s.vsync = 1;
    const int32_t languages = language_count(m);
    s.language = languages > 0 ? clamp(s.language, 0, languages - 1) : 0;
    const int32_t layouts = layout_count(m);
    s.display_layout = layouts > 0 ? clamp(s.display_layout, 0, layouts - 1) : 0;
    if (m->profile != nullptr && m->profile->ws_cells_offered != 0) {
        s.ws_cells = clamp(s.ws_cells == 0 ? 8 : s.ws_cells, 1, 16);
    }
}
