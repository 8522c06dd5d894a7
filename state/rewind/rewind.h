// Rewind: a history of raw snapshots taken every few frames, and the browser that steps back
// through it and loads one at the next safe point.
#pragma once

#include <cstdint>

#include "runtime/cpu_state.h"
#include "state/rewind/rewind_status.h"

extern "C" {

enum { REWIND_THUMB_W = 128, REWIND_THUMB_H = 96 };

// Notices to the front end; each may be null.
struct RewindHostHooks {
    void (*osd_push)(const char* text, int duration_ms);
    void (*loaded)(void);  // after a successful load, before the guest restarts
};
void psx_rewind_set_host_hooks(const RewindHostHooks* hooks);

// Nothing unless rewind is wanted (PSX_REWIND); allocates the history for the decided depth.
void psx_rewind_configure(uint32_t integrity, uint32_t entry);
void psx_rewind_shutdown(void);
void psx_rewind_set_title_blocked(int blocked);

// Once per vertical blank: schedules a capture every interval frames.
void psx_rewind_note_frame(void);
// At interrupt checks: takes a scheduled capture or performs a requested load (which does not
// return on success).
void psx_rewind_poll(CPUState* cpu, uint32_t hint);
void psx_rewind_present_tick(uint64_t now_ms);

// 1 when the call opened or closed the browser.
int psx_rewind_toggle(void);
void psx_rewind_nav_held(int left, int right, int accept, int cancel, uint64_t now_ms);
void psx_rewind_move(int delta);
void psx_rewind_accept(void);
void psx_rewind_cancel(void);
// Empties the history; the number of entries it held.
uint32_t psx_rewind_discard_history(void);

// What the browser shows: the selection, and entry i's frame and 128 x 96 thumbnail (null when
// i is out of range).
int psx_rewind_selected(void);
const uint32_t* psx_rewind_entry(int index, uint32_t* frame);
// 1 once after anything shown changed (the overlay redraws then).
int psx_rewind_take_redraw(void);

// Tests only: unconfigured, configuration undecided, no hooks; `resume` replaces the restart
// after a load (null: psx_scheduler_resume_at).
void psx_rewind_reset_for_test(void);
void psx_rewind_set_resume_for_test(void (*resume)(uint32_t pc));

}  // extern "C"
