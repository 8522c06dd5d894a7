// Overlay autocompile: the configured compile command run in the background, one child process
// group at a time, its output protocol read by a watch thread, the loader's rescan after each
// run and an exponential back-off after failures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

extern "C" {

// 1 when the toolchain whose headers are in `include_folder` may be used with `hash`; 0 (and the
// degraded reason) when its overlay_codegen_hash.h names another hash.
int autocompile_check_toolchain_hash(const char* include_folder, unsigned hash);
// The cache folder compiled units go to and the capture path they are compiled from (null =
// none; at most 511 characters each). Before autocompile_configure.
void autocompile_set_cache_paths(const char* cache_folder, const char* capture_store);
// Non-zero when a compile command is configured.
int autocompile_configured(void);
// The provider's operations: start a run (1 when started), whether one runs, the vertical-blank
// poll that finishes a run (rescan, back-off).
int autocompile_request(void);
int autocompile_busy(void);
void autocompile_poll_main(void);
// Stops a running command's process group (SIGTERM, then SIGKILL after 3 s) and its watch thread.
void autocompile_shutdown(void);
// The first degraded reason, or null.
const char* autocompile_degraded_reason(void);
// The compile status and the run report as JSON objects in the caller's buffer: the length
// written (the status is cut at the buffer's size; a report that does not fit is "{}").
int autocompile_status_json(char* buffer, int size);
int autocompile_report_json(char* buffer, int size);

}  // extern "C"

// The compile command as an argument vector (argv[0] is the program, looked up on PATH when it has
// no '/') and the working folder it runs in. An empty vector configures no command; one whose
// words with single blanks between them exceed 8,191 characters disables the compiler.
void autocompile_configure(const std::vector<std::string>& command, const std::string& working_folder);
// A configured command text (game.toml, PSX_OVERLAY_AUTOCOMPILE_CMD) as the shell runs it:
// "/bin/sh", "-c" and the text; a text of blanks only configures no command.
std::vector<std::string> autocompile_shell_command(const std::string& text);
// Tests only: the monotonic clock in milliseconds (null: the real one), and everything back to its
// start after a shutdown.
void autocompile_set_clock_for_test(uint64_t (*now_ms)(void));
void autocompile_reset_for_test(void);
