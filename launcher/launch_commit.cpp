// The launch step: with nothing to commit it hands over at once.
#include "launcher/launch_commit.h"

#include "launcher/launcher_model.h"

int launch_play_now(LauncherModel* model) {
    if (model == nullptr) return 0;
    model->exit_request = 1;
    return 1;
}
