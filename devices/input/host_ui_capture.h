// The host UI capture flag: while an overlay UI holds input, local pads read as released, the
// GunCon sends its neutral state and host input is not live.
#pragma once

extern "C" {

// Any non-zero value turns the capture on.
void psx_host_set_ui_capture(int on);
// 1 while the host UI captures input, else 0.
int psx_host_ui_capture_active(void);

}  // extern "C"
