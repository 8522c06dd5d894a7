// OpenXR session state as the renderers ask for it.
#pragma once

extern "C" {

// 1 while an OpenXR session is active.
int psx_openxr_session_active(void);

}  // extern "C"
