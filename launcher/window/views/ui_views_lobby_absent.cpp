// No netplay in this program: the Lobby view's body stays empty; its header still reads "LOBBY".
#include "launcher/window/views/ui_views.h"

void draw_lobby(LauncherModel*, const LauncherTheme*) {}
