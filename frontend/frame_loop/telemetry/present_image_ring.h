// Small pictures of the last 600 presented frames, 120 rows high, kept as RGB565 for the debug
// server and handed out as 8-bit RGB. A capture mark freezes the ring.
#pragma once

#include <cstdint>

extern "C" {

// The width of a width x height picture scaled to 120 rows (1..720); 0 when a size is not positive.
int present_image_ring_thumb_w(int width, int height);
// 1 when a push would be stored (not frozen, enabled by PSX_PRESENT_IMAGE_RING, storage present).
int present_image_ring_accepting(void);
// A picture already width x 120 pixels of 4 bytes (red, green, blue, ignored), `stride` bytes per
// row; with `bottom_up` the last source row is the top row.
void present_image_ring_push(uint32_t frame, const uint8_t* pixels, int width, int stride, int bottom_up);
// A picture of any size as 0xRRGGBB words, `stride` words per row, box-scaled to 120 rows.
void present_image_ring_push_argb(uint32_t frame, const uint32_t* pixels, int width, int height, int stride);
void present_image_ring_set_frozen(int frozen);
int present_image_ring_frozen(void);
// Lowest and highest frame numbers over the stored pictures and their count (lowest 0 when none).
void present_image_ring_span(uint32_t* lowest, uint32_t* highest, uint32_t* count);
// The same for the pictures' sequence numbers (1 for the first picture ever pushed).
void present_image_ring_sequence_span(uint32_t* lowest, uint32_t* highest);
// The first stored picture of `frame` in slot order: 1 with a malloc'd width x 120 x 3 RGB buffer
// (rows top first) that the caller frees, its width and height 120.
int present_image_ring_get_rgb(uint32_t frame, uint8_t** pixels, int* width, int* height);
// The picture of sequence number `sequence`, also giving its frame number.
int present_image_ring_get_sequence_rgb(uint32_t sequence, uint8_t** pixels, int* width, int* height,
                                        uint32_t* frame);

}  // extern "C"

// For tests: forgets every picture, the freeze and the environment decision (the storage stays).
void present_image_ring_reset(void);
