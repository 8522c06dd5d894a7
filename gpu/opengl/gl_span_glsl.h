// GLSL 330 text of the console's triangle walk for one pixel, as the software rasteriser steps it,
// with 32-bit integers only.
#pragma once

// The extension line that goes right after #version in a program that includes the walk.
extern const char kGlSpanExtensions[];
// Rows from 32.32 edges rounded away from zero, the long and short edge of the row and the row's
// positions along them; Gouraud and shaded colours spread with the software rasteriser's float
// operations.
extern const char kGlSpanGlsl[];
