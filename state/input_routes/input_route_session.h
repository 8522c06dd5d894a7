// The input-route session: the product's identity and disc roster, admission of a route file,
// its identity check, and playback into the pads at every vertical blank. All calls run on the
// emulation thread; they return 1 for done and 0 for refused unless noted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "state/input_routes/input_route_v3.h"

extern "C" {

typedef int (*InputRouteEventExecutor)(int kind, int disc_index, const char* disc_path, char* reason,
                                       size_t reason_size);

// Product identity and disc roster (paths of the discs that console events may select).
void input_route_session_set_product(const char* disc_serial, const char* disc_path, const char* bios_path);
void input_route_session_set_disc(const char* disc_serial, const char* disc_path);
int input_route_session_set_disc_roster(const char* const* paths, int count);
void input_route_session_set_event_executor(InputRouteEventExecutor executor);

// Admission: 1 armed, 0 refused ("input route rejected: %s (%s)" on standard error).
int input_route_session_admit(const char* path);
// 1 when the admitted route carries no identity; otherwise the refusal report and 0.
int input_route_session_verify_identity(int hle_on, int boot_skip_on);
// The product's identity in the route form for a recorder.
int input_route_session_identity(InputRouteIdentity* out, int hle_on, int boot_skip_on, char* reason,
                                 size_t reason_size);
int input_route_session_asset_digest(const char* path, uint8_t* kind, uint8_t digest[32]);
int input_route_session_prefetch_disc_digest(void);

int input_route_session_port_count(void);
int input_route_session_owns_ports(void);
int input_route_session_armed(void);
int input_route_session_preserves_ports_on_refresh(void);

// Another unit's reading of a PSXRTI3 route into its own step array, with the session's
// checkpoint array.
const char* input_route_session_read_v3_digital(FILE* file, InputRouteStep* steps, uint32_t* step_count,
                                                uint32_t* frame_count);
const char* input_route_session_read_v3_dualshock(FILE* file, InputDualshockStep* steps, uint32_t* step_count,
                                                  uint32_t* frame_count);
const char* input_route_session_read_v3_two_digital(FILE* file, InputRouteTwoPortStep* steps, uint32_t* step_count,
                                                    uint32_t* frame_count);

// Recording: refused in this product.
int input_route_session_record_begin(const char* path);
int input_route_session_recording(void);
void input_route_session_record_input(uint16_t buttons);
int input_route_session_request_marker(void);
int input_route_session_record_status(char* buffer, size_t size);

// Playback at each vertical blank: -1, or the exit status when the run ends here.
int input_route_session_boundary(void);
// -1 without a route, else port 1's button word this frame.
int input_route_session_release_override(void);
int input_route_session_release_dualshock(int buttons);
int input_route_session_release_port2(uint16_t* buttons);
int input_route_session_event_position(uint32_t* frame, uint32_t* index);

// Drive state around a console event.
struct InputRouteDriveState {
    int tray_open;
    int media_ready;
    int32_t sectors;
    int32_t tracks;
};
int input_route_session_event_receipt(int kind, int disc_index, int result, uint64_t runtime_frame, uint64_t cycle,
                                      const InputRouteDriveState* before, const InputRouteDriveState* after,
                                      const char* source_path, int source_available, const char* reason);

// The boundary position as eight words: events-or-markers, ports owned, armed, input frame, next
// marker, next event, all markers matched, exit after markers.
struct InputRouteSessionCheckpoint {
    uint32_t words[8];
};
int input_route_session_checkpoint_get(InputRouteSessionCheckpoint* out);
int input_route_session_checkpoint_validate(const InputRouteSessionCheckpoint* record);
int input_route_session_checkpoint_restore(const InputRouteSessionCheckpoint* record, const char* receipts,
                                           size_t length);
int input_route_session_checkpoint_flush(void);

// The console-event executor the front end installs.
int input_route_apply_event(int kind, int disc_index, const char* disc_path, char* reason, size_t reason_size);

}  // extern "C"

// The product's boot mode from the two BIOS facts.
const char* input_route_boot_mode(int hle_on, int boot_skip_on);
// Back to the unarmed start (tests; the roster, product and executor included).
void input_route_session_reset(void);
