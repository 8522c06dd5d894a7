// The OpenGL renderer the GL benchmarks share: one hidden window and context at a time.
#pragma once

// The GL renderer at the internal scale on the benchmarks' VRAM, made anew only when the scale
// changes; false without a display or context.
bool gl_bench_at(int scale);
// Whether the renderer's draw calls are counted (on when it is made); off while another thread draws.
void gl_bench_count_draws(int on);
