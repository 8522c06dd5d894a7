// Stand-in until the game's netplay table is built: the local netplay seat is 0.
#include "launcher/window/views/ui_pad_sources.h"

int np_guess_local_seat(const LauncherModel*) { return 0; }
