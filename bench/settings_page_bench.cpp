// The PS1 settings page with every card: the CPU time of one frame of its General tab and of its
// Display tab (each inner tab in turn), drawn into a headless Dear ImGui context over a provider
// that offers the runtime settings and every built-in enhancement package. The launcher's budget is
// 2 ms of CPU a frame. Host instructions per frame: run this benchmark under
// `valgrind --tool=callgrind --toggle-collect='*draw_psx_settings_page*'` and divide by the frames.
#include <benchmark/benchmark.h>

#include <imgui.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_theme.h"
#include "launcher/settings_pages/psx_page.h"
#include "mods/package_store/selection/launcher_provider.h"
#include "support/gui_context.h"

namespace {

struct BenchOption {
    std::string id;
    int kind;
    std::string value;
    std::vector<std::string> choices;
};

struct BenchFeature {
    std::string package;
    std::string id;
    std::vector<BenchOption> options;
};

std::vector<BenchFeature> g_features;

BenchFeature* find(const char* package, const char* feature) {
    for (BenchFeature& f : g_features) {
        if (f.package == package && f.id == feature) return &f;
    }
    return nullptr;
}

const BenchOption* option_of(const char* package, const char* feature, const char* id) {
    BenchFeature* f = find(package, feature);
    if (f == nullptr) return nullptr;
    for (const BenchOption& o : f->options) {
        if (o.id == id) return &o;
    }
    return nullptr;
}

int count(void*) { return static_cast<int>(g_features.size()); }

int get(void*, int i, ZorvLauncherCModFeature* out) {
    const BenchFeature& f = g_features[static_cast<size_t>(i)];
    std::snprintf(out->package_id, sizeof out->package_id, "%s", f.package.c_str());
    std::snprintf(out->id, sizeof out->id, "%s", f.id.c_str());
    out->enabled = 1;
    out->option_count = static_cast<int32_t>(f.options.size());
    return 1;
}

int option(void*, const char* package, const char* feature, int i, ZorvLauncherCModOption* out) {
    BenchFeature* f = find(package, feature);
    if (f == nullptr || i < 0 || i >= static_cast<int>(f->options.size())) return 0;
    const BenchOption& o = f->options[static_cast<size_t>(i)];
    std::snprintf(out->id, sizeof out->id, "%s", o.id.c_str());
    std::snprintf(out->label, sizeof out->label, "%s", o.id.c_str());
    std::snprintf(out->value, sizeof out->value, "%s", o.value.c_str());
    out->kind = o.kind;
    out->choice_count = static_cast<int32_t>(o.choices.size());
    out->minimum = 0;
    out->maximum = 200;
    out->step = 1;
    return 1;
}

int choice(void*, const char* package, const char* feature, const char* id, int i, ZorvLauncherCModChoice* out) {
    const BenchOption* o = option_of(package, feature, id);
    if (o == nullptr || i < 0 || i >= static_cast<int>(o->choices.size())) return 0;
    std::snprintf(out->value, sizeof out->value, "%s", o->choices[static_cast<size_t>(i)].c_str());
    return 1;
}

int refuse_enable(void*, const char*, const char*, int) { return 0; }
int refuse_set(void*, const char*, const char*, const char*, const char*) { return 0; }

void fill() {
    const std::vector<std::string> on_off = {"off", "on"};
    g_features = {
        {"psx.runtime.settings", "general",
         {{"video.fast_boot", 0, "false", {}},
          {"memcard.dir", 3, "/cards", {}},
          {"video.bios_hle", 0, "false", {}},
          {"video.low_latency_input", 0, "false", {}},
          {"runtime.bios_hle_keep_intro", 0, "true", {}},
          {"audio.buffer_ms", 2, "70", {}}}},
        {"psx.runtime.settings", "display",
         {{"video.dithering", 1, "on", {"off", "on", "fine"}},
          {"video.fov_scale", 2, "1", {}},
          {"video.texture_lod", 1, "off", {"off", "mipmap"}},
          {"video.anisotropic_filtering", 2, "1", {}},
          {"video.pgxp_tolerance", 2, "0", {}},
          {"video.pgxp_position_fallback", 0, "true", {}},
          {"video.pgxp_depth_buffer", 0, "false", {}},
          {"video.antialiasing_mode", 1, "off", {"off", "fxaa", "fxaa_hq"}},
          {"video.bloom", 2, "0", {}},
          {"video.supersample", 2, "1", {}}}},
        {"psx.enhancement.internal-resolution", "internal-resolution",
         {{"resolution", 1, "4x", {"1x", "2x", "3x", "4x", "5x", "6x", "9x", "12x", "18x", "1080p"}},
          {"dynamic_resolution", 0, "false", {}},
          {"minimum", 1, "1x", {"1x", "2x"}},
          {"supersample", 2, "1", {}}}},
        {"psx.enhancement.image-filtering", "image-filtering",
         {{"smoothing", 1, "sharp", {"sharp", "smooth"}},
          {"texture_filtering", 1, "nearest", {"nearest", "bilinear"}},
          {"fmv_filtering", 1, "nearest", {"nearest", "bicubic"}}}},
        {"psx.enhancement.pgxp", "pgxp", {{"culling", 0, "true", {}}, {"cpu_mode", 1, "off", on_off}}},
        {"psx.enhancement.crt-filter", "crt-filter", {{"scanlines", 1, "on", on_off}, {"curvature", 2, "10", {}}}},
        {"psx.enhancement.enhanced-audio", "enhanced-audio", {}},
        {"psx.feature.rewind", "rewind", {{"depth", 2, "100", {}}, {"interval", 2, "4", {}}}},
        {"psx.audio.low-latency", "low-latency-audio", {{"target_ms", 2, "70", {}}, {"diagnostics", 0, "false", {}}}},
    };
}

// One frame per iteration: the General tab, then the Display tab (its inner tabs take turns as the
// frames go, since a tab bar shows one tab a frame).
void BM_PsxSettingsPageFrame(benchmark::State& state) {
    fill();
    ZorvLauncherCModProvider provider{};
    provider.feature_count = count;
    provider.feature_get = get;
    provider.feature_option_get = option;
    provider.feature_choice_get = choice;
    provider.feature_enable = refuse_enable;
    provider.feature_set_option = refuse_set;
    ZorvLauncherCGameInfo game{};
    game.title = "Settings Bench";
    game.mod_provider = &provider;
    game.renderer_offered = 1;
    game.frame_interp_offered = 1;
    game.vsync_offered = 1;
    game.window_size_offered = 1;
    game.skip_fmv_offered = 1;
    game.aspect_choices = 7;
    game.virtual_stylus_offered = 1;
    const int tab = static_cast<int>(state.range(0));
    auto model = std::make_unique<LauncherModel>();
    launcher_model_init(model.get(), nullptr, &game, nullptr);
    ImGuiContext* context = testsupport::create_gui_context(ImVec2(1280, 880));
    ImGuiIO& io = ImGui::GetIO();
    const LauncherTheme theme = launcher_theme_by_name("psx");
    const LauncherTheme* previous = g_th;
    g_th = &theme;
    for (auto _ : state) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(io.DisplaySize);
        ImGui::Begin("Settings", nullptr, ImGuiWindowFlags_NoDecoration);
        draw_psx_settings_page(model.get(), &theme, tab);
        ImGui::End();
        ImGui::Render();
        benchmark::DoNotOptimize(ImGui::GetDrawData()->TotalVtxCount);
    }
    g_th = previous;
    ImGui::DestroyContext(context);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PsxSettingsPageFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
