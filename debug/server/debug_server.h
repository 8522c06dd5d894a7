// Debug server: the loopback TCP port through which tools inspect and drive the running machine.
#pragma once

#include <cstdint>

#include "runtime/cpu_state.h"

extern "C" {

// Starts the server on 127.0.0.1 (port <= 0 keeps the current one, 4370 at first); does nothing
// while it runs. A failed socket step leaves it stopped with the errno recorded.
void debug_server_init(int port);
// Stops the server; safe when it is not running. Frame records and settings survive a stop.
void debug_server_shutdown(void);
// The emulation thread's service point: serves at most one pending request. Not re-entrant.
void debug_server_poll(int heartbeat);
// Any null pointer is skipped; running is 1 while the listening socket is open.
void debug_server_get_status(int* running, int* port, int* last_error);
int debug_server_is_connected(void);
// The CPU state the register and memory commands read (null forgets it); installs the guest-cycle
// profiler.
void debug_server_set_cpu(CPUState* cpu);
CPUState* debug_server_cpu(void);
// The guest's ra and sp from the recorded CPU state, 0 when none is recorded.
uint32_t debug_guest_ra(void);
uint32_t debug_guest_sp(void);
uint64_t debug_server_get_tcp_stall_ms(void);
uint64_t debug_server_get_tcp_drops(void);

// After a fatal error: returns at once when the server is stopped; otherwise prints the halt line
// and serves requests every millisecond until the process is ended from outside.
void debug_server_serve_post_mortem(const char* message);

// The time a client has from connecting to the end of its request line (5 s) replaced by `ms`;
// 0 restores it. Only tests set it, so that a cut-off does not hold them 5 s a client.
void debug_server_set_line_limit_for_tests(uint64_t ms);

}  // extern "C"
