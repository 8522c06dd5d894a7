// Cost of reading and writing settings.toml (the pause menu and the player-settings pages load and
// save it on every change) and of validating a player-setting value.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "config/settings/player_settings.h"
#include "config/settings/user_settings.h"

namespace {

namespace fs = std::filesystem;

const char kSettings[] =
    "settings_format = 2\n[video]\nrenderer = \"opengl\"\nwindow_width = 1920\nfov_scale = 1.25\nvsync = \"on\"\n"
    "aspect_ratio = \"16:9\"\nbloom = 0.5\ndithering = \"fine\"\ndynamic_resolution_min = \"1080p\"\n"
    "[audio]\nvolume = 80\nbuffer_ms = 120\n[hotkeys]\nrewind_pad = 1272\nfast_forward_speed = 2.5\n"
    "[memcard]\ndir = \"cards\"\n[controller]\np1_device = \"keyboard\"\np1_mode = \"analog\"\ndeadzone = 3000\n"
    "anti_deadzone = 100\n[tembrel_timing]\nmode = \"stock\"\n";

fs::path bench_folder() {
    const fs::path folder = fs::temp_directory_path() / ("psxzorv-settings-bench-" + std::to_string(getpid()));
    fs::create_directories(folder);
    return folder;
}

void BM_LoadUserSettings(benchmark::State& state) {
    const fs::path folder = bench_folder();
    std::ofstream(folder / "settings.toml") << kSettings;
    for (auto _ : state) benchmark::DoNotOptimize(PSXZorvV4::load_user_settings(folder / "settings.toml"));
    fs::remove_all(folder);
}
BENCHMARK(BM_LoadUserSettings);

// Includes the flush to disk that keeps the file whole across a crash.
void BM_SaveUserSettings(benchmark::State& state) {
    const fs::path folder = bench_folder();
    std::ofstream(folder / "settings.toml") << kSettings;
    const PSXZorvV4::UserSettings settings = PSXZorvV4::load_user_settings(folder / "settings.toml");
    for (auto _ : state) benchmark::DoNotOptimize(PSXZorvV4::save_user_settings(folder / "settings.toml", settings));
    fs::remove_all(folder);
}
BENCHMARK(BM_SaveUserSettings);

// A settings.toml holding one long string, from 1 MiB up to the size cap: reading is linear in the
// file's size, so the time per byte stays flat (the complexity line reports it).
void BM_LoadUserSettingsLongString(benchmark::State& state) {
    const fs::path folder = bench_folder();
    const size_t length = static_cast<size_t>(state.range(0)) - 64;
    std::ofstream(folder / "settings.toml") << "[netplay]\nplayer_name = \"" << std::string(length, 'a') << "\"\n";
    for (auto _ : state) benchmark::DoNotOptimize(PSXZorvV4::load_user_settings(folder / "settings.toml"));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
    state.SetComplexityN(state.range(0));
    fs::remove_all(folder);
}
BENCHMARK(BM_LoadUserSettingsLongString)->RangeMultiplier(2)->Range(1 << 20, 8 << 20)->Complexity(benchmark::oN);

void BM_PlayerSettingValid(benchmark::State& state) {
    const PSXZorvV4::PlayerSettingSpec* spec = player_setting_named("video.match_display_max_lines");
    const std::string text = "1080";
    for (auto _ : state) benchmark::DoNotOptimize(PSXZorvV4::player_setting_valid(*spec, text));
}
BENCHMARK(BM_PlayerSettingValid);

}  // namespace
