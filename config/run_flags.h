// Process flags of start-up read by warnings and refusals: headless, hidden window, launcher shown.
#pragma once

extern "C" {

int psx_frontend_headless(void);
void psx_frontend_set_headless(int on);
int psx_frontend_hidden_window(void);
void psx_frontend_set_hidden_window(int on);
// True when this run shows the launcher; never true in a headless run.
int psx_frontend_launcher_shown(void);
void psx_frontend_set_launcher_shown(int on);

}  // extern "C"
