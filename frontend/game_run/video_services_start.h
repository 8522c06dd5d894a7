// The frame loop's picture and movie services: the movie decoder's activity, the XA stream that
// plays beside a movie, and the renderer's scanlines that the scanline hot key switches.
#pragma once

struct FrameLoopServices;

void video_fill_services(FrameLoopServices* services);
