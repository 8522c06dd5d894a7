// Launcher models for tests of the model's operations, made as the launcher makes them at start.
#pragma once

#include <memory>
#include <string>

#include "launcher/bindings/launcher_binds.h"
#include "launcher/model/launcher_model.h"

namespace launcher_model_fixture {

// The model for `game`, with `settings` as the saved settings (null: none saved).
inline std::unique_ptr<LauncherModel> make_model(const ZorvLauncherCGameInfo* game,
                                                 const ZorvLauncherCSettings* settings = nullptr) {
    auto m = std::make_unique<LauncherModel>();
    launcher_model_init(m.get(), settings, game, nullptr);
    return m;
}

// Offers every choice the settings pages can show in `game` (renderer, frame interpolation, vsync,
// aspect), then starts `m` for it, nothing saved, with renderer 1 chosen.
inline void init_offering_all(LauncherModel* m, ZorvLauncherCGameInfo* game) {
    game->renderer_offered = 1;
    game->frame_interp_offered = 1;
    game->vsync_offered = 1;
    game->aspect_choices = 1;
    launcher_model_init(m, nullptr, game, nullptr);
    m->settings.renderer_index = 1;
}

// The model for a two-player PlayStation `game` whose settings live at `config` (kept alive by the
// caller), with the bindings loaded from there and from `keybinds`.
inline std::unique_ptr<LauncherModel> make_two_player_model(ZorvLauncherCGameInfo* game, const std::string& config,
                                                            const std::string& keybinds) {
    game->system_name = "PLAYSTATION";
    game->player_count = 2;
    game->settings_path = config.c_str();
    std::unique_ptr<LauncherModel> m = make_model(game);
    launcher_binds_load(m.get(), config.c_str(), keybinds.c_str());
    return m;
}

}  // namespace launcher_model_fixture
