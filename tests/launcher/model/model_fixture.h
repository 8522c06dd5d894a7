// Launcher models for tests of the model's operations, made as the launcher makes them at start.
#pragma once

#include <memory>

#include "launcher/model/launcher_model.h"

namespace launcher_model_fixture {

// The model for `game`, with `settings` as the saved settings (null: none saved).
inline std::unique_ptr<LauncherModel> make_model(const ZorvLauncherCGameInfo* game,
                                                 const ZorvLauncherCSettings* settings = nullptr) {
    auto m = std::make_unique<LauncherModel>();
    launcher_model_init(m.get(), settings, game, nullptr);
    return m;
}

}  // namespace launcher_model_fixture
