// The real frame that frame generation holds back: the composed window picture is kept in a
// window-sized surface instead of being swapped, and shown when its time comes. Render thread only.
#pragma once

// While on, the next window swap keeps the picture (overlays drawn) instead of swapping it.
void present_keep_request(int on);
// From the window swap: 1 when the picture was kept (no swap then). An incomplete surface prints
// "psxzorv: GL FBO incomplete (0x%X)" and gives 0, so the frame is swapped as usual.
int present_keep_capture(int window_w, int window_h);
// 1 while a kept picture waits to be shown.
int present_keep_holding(void);
// Shows the kept picture (letterboxed with black when the window changed size), serves the
// screenshots of that present and swaps; 0 when nothing was kept.
int present_keep_show(void);
// Releases the surface (with a context) and forgets a kept picture.
void present_keep_free(void);
// Marks the window swaps that follow as generated frames (screenshot bursts name them 'g').
void present_generated_mark(int on);
int present_generated_now(void);
