// Stereo pairs and local views of the OpenGL renderer: the staged eyes or views, their publish for
// the present path, the read-back for mods and the PNG dumps of published pairs.
#pragma once

#include <cstdint>

extern "C" {

struct GlStereoDiag {
    uint64_t pair_id, guest_cycle, presents;  // of the published record
    int32_t published, staged_mask, mode;
    uint32_t width, height;  // the published record's view 0
};

struct GlStereoCaptureRecord {
    uint64_t pair_id, guest_cycle;
    uint32_t width, height;
    int32_t left_offset[3], right_offset[3];
};

// Forgets the staged views.
void gl_renderer_stereo_stage_reset(void);
// Publishes the staged pair (views 0 and 1 only, of one size) with its view offsets (2 x 3 values):
// 1, or 0 changing nothing. An armed dump writes both eyes and their side-by-side picture.
int gl_renderer_stereo_publish(uint64_t pair_id, uint64_t guest_cycle, const int32_t* offsets);
// Reads the staged pair scaled to width x height into `destination` (width x height x 8 bytes: the
// left eye's RGBA rows, then the right's, in VRAM row order): 1, or 0 writing nothing.
int gl_renderer_stereo_stage_readback_pair(int width, int height, uint8_t* destination);
// 0 off or 1 side by side; 0 for other modes. Published views stay.
int gl_renderer_stereo_set_presentation(int mode);
// At every game run: nothing published or staged, presentation off, no dump armed, the log empty.
void gl_renderer_stereo_reset(void);
void gl_renderer_stereo_diag(GlStereoDiag* out);
// Arms dumps of the next min(count, 100) published pairs into the folder (at most 399 characters)
// and empties the capture log: 1; otherwise disarms (0).
int gl_renderer_stereo_dump_arm(const char* directory, int count);
// Copies up to `capacity` capture records of the dumped pairs: the number copied.
int gl_renderer_stereo_capture_records(GlStereoCaptureRecord* destination, int capacity);

}  // extern "C"
