// The hint printed when a path the run needs cannot be asked for.
#include "config/prompt_hint.h"

#include <cstdio>

#include "config/run_flags.h"

void print_path_prompt_hint(const std::string& prompt, const char* option) {
    if (psx_frontend_headless() || psx_frontend_hidden_window()) {
        std::fprintf(stderr,
                     "psxzorv: headless — cannot prompt for '%s'.\n  Supply it on the command line:  %s <path>   (or "
                     "set it in game.toml).\n",
                     prompt.c_str(), option);
    } else {
        std::fprintf(stderr,
                     "psxzorv: no graphical file picker on this platform — '%s'\n  must be supplied on the command "
                     "line:  %s <path>\n  Example:  ./<game-exe> --game game.toml --bios /path/to/SCPH1001.BIN --disc "
                     "/path/to/game.cue\n  (or set the path in game.toml). See the game's README, \"Building From "
                     "Source\".\n",
                     prompt.c_str(), option);
    }
}
