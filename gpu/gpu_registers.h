// GPU registers: GPUSTAT, GPUREAD, GP1, reset, the vertical-blank tick and the queries other subsystems make.
#pragma once

#include <cstdint>

extern "C" {

// Counts vertical blanks raised by the GPUSTAT polling aid.
extern uint64_t g_pollhack_vblank_count;

void gpu_init(void);
void gpu_reset_state(int clear_vram);
// Tests only: the poll-hack count at 0 and PSX_POLLHACK_VBLANK to be read again.
void gpu_registers_reset_for_test(void);
void gpu_set_power_on_video_mode(int pal);
uint32_t gpu_read_gpustat(void);
// The poll skip's questions about GPUSTAT (device_service.h).
uint32_t gpu_gpustat_poll_steady(uint32_t answer);
void gpu_gpustat_polls_skipped(uint64_t loads);
uint32_t gpu_read_gpuread(void);
int gpu_gpuread_moves_only_cursor(void);
void gpu_write_gp1(uint32_t word);
void gpu_write_gp0(uint32_t word);
// Source key of the next GP0 word (its RAM address, or the port address 0x1F801810).
void gpu_set_gp0_source(uint32_t key);

int gpu_video_standard_is_pal(void);
int gpu_display_is_interlaced(void);
// Row parity drawing must skip in interlaced 480-line mode, or -1.
int gpu_raster_skipped_row(void);
// GP1(08h) bits as written, v_display_y1, v_display_y2, interlace_field, lcf.
void gpu_observer_video_state(uint32_t* out);
void gpu_get_crtc_debug(uint32_t* x1, uint32_t* x2, uint32_t* y1, uint32_t* y2, uint32_t* hres1, uint32_t* hres2);
// left, top, right, bottom, offset x, offset y.
void gpu_get_draw_area(int32_t* out);

// Vertical blank: the per-field work, the frame presenter and the deferred present.
void gpu_vblank_tick(void);
// Registers the frame presenter; each call replaces the previous one.
void gpu_set_vblank_callback(void (*callback)(void));
void gpu_vblank_flush_present(void);
void gpu_vblank_arm_deferred_present(void);
int gpu_vblank_present_pending(void);
void gpu_vblank_clear_deferred_present(void);
void gpu_vblank_release_present_flush_guard(void);
// The two guest PCs of the title at which a netplay session's flush leaves the deferred present
// for later. This title's data gives none (0 stands for none), so the check stays inert in the
// product; tests set PCs here to see it work.
void gpu_vblank_set_deferred_present_skip_pcs_for_test(uint32_t first, uint32_t second);

// Registers the GPU's entry points with the machine core's device service.
void gpu_register_runtime_hooks(void);

}  // extern "C"
