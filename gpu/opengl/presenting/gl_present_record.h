// The present record by which the emulation thread hands a present to the render thread: ring
// operations kOpPresentVram and kOpPresentWide, an 88-byte header followed by the pixels of
// the overlays it carries.
#pragma once

#include <cstddef>
#include <cstdint>

enum { kPresentOverlays = 5, kPresentArgs = 7 };

// Overlays in record order: bit i of overlay_flags is set when overlay i follows.
enum {
    kRecordOverlayText = 0,
    kRecordOverlayVolume = 1,
    kRecordOverlayRewind = 2,
    kRecordOverlayMenu = 3,
    kRecordOverlayRecording = 4
};

struct PresentRecordHeader {
    int32_t osd_needs_present;
    int32_t overlay_flags;
    int32_t widths[kPresentOverlays];
    int32_t heights[kPresentOverlays];
    int32_t rewind_slide;  // 0 hidden .. 65536 fully shown
    int32_t args[kPresentArgs];
    int32_t reserved;
    int32_t arg_count;
};
static_assert(sizeof(PresentRecordHeader) == 88);
static_assert(offsetof(PresentRecordHeader, rewind_slide) == 48);
static_assert(offsetof(PresentRecordHeader, args) == 52);
static_assert(offsetof(PresentRecordHeader, arg_count) == 84);

// Places a present record with the overlays' current images in the render thread's ring: 1 placed,
// 0 when the ring refused it (the caller then presents directly).
int rth_record_present(int op, int arg_count, const int* args);
// Presents placed in the ring since the program started.
uint64_t rth_presents_recorded(void);

// The overlay pixels of a record, overlay by overlay in record order: the first pixel of overlay
// `which`, or null when its flag is clear.
const uint32_t* present_record_overlay(const PresentRecordHeader* header, int which);
