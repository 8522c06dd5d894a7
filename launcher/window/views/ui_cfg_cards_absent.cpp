// No pak or camera cards in this program: the PlayStation profile has no accessory port, and the
// PS1 mod provider marks no feature as taking 3D-camera input, so both cards stay hidden.
#include "launcher/window/views/ui_cfg_cards.h"

void cfg_card_pak(LauncherModel*, const LauncherTheme*, int) {}

void cfg_card_camera(LauncherModel*, const LauncherTheme*, int) {}
