// Connects the OpenGL presenter to the frame loop: screenshots, overlays and present cadence.
#pragma once

void gl_present_link_install(void);
