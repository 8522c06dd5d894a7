// The identity panel (the name other players see online) and the solar panel (the light sensor of
// sibling-console cartridges: live sunlight from a postal code, or a fixed level).
#pragma once

struct LauncherModel;
struct LauncherTheme;

void panel_identity_draw(LauncherModel* model, const LauncherTheme* theme);
void panel_solar_draw(LauncherModel* model, const LauncherTheme* theme);
// The full-sun value the slider shows: the stored one, 900 when it is 0 or less.
int solar_full_sun_shown(int stored);
