// Frame generation's copies between framebuffers.
#pragma once

#include <GL/glcorearb.h>

// A nearest colour blit of equal size between framebuffers, scissor off, both bindings reset.
void fg_blit2(GLuint source, GLuint target, int sx, int sy, int dx, int dy, int w, int h);
