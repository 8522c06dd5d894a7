// The frame loop's load acceleration: the turbo-loads gate stepped once per vblank from the drive.
#pragma once

#include "devices/cdrom/cdrom.h"
#include "frontend/frame_loop/frame_services.h"

// What the run and the drive show this vblank.
struct LoadGateView {
    bool allowed = false;         // turbo loads on, no netplay, no re-simulation, no input route armed
    bool game_started = false;
    bool post_load_wait = false;  // a savestate load waits on the drive
    bool depth24 = false;         // the display shows a 24-bit picture
    bool read_now = false;        // a plain data read streams now
    bool loading = false;         // the drive loads with the XA mode bit clear
};

// One vblank of the gate; `hold` is the vblanks it stays engaged after the last read. 1 engaged.
int load_gate_vblank(TurboLoadsGate* gate, const LoadGateView& view, int hold);

// Registers the per-vblank step, which reads the drive and takes the frame loop's gate hold, what it
// saw, and the BIOS boot skip's turbo.
void load_acceleration_fill_services(FrameLoopServices* s);
