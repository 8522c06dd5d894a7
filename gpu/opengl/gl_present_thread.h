// The present thread as the renderer calls it.
#pragma once

#include <GL/glcorearb.h>

// 1 while the present thread owns the window's swaps.
int pt_active(void);
// The framebuffer that stands for the window while the present thread is active.
GLuint pt_target_fbo(void);
