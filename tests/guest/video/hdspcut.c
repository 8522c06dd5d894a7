/* hdsprite with one word of its texture uploaded again after the texture. */
#define HDSPRITE_CUT 1
#include "hdsprite.c"
