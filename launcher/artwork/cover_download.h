// Cover art download: disc serials normalised, the cover collection's URL, the download through the
// system's curl over HTTPS only, the picture test and the single background job the dashboard polls.
#pragma once

#include <cstddef>

extern "C" {

// Downloads `url` into `destination`: 0 saved (HTTP 200), 1 no such file (404), 2 any other
// failure, 3 no curl.
typedef int (*LauncherCoverFetchFn)(void* user, const char* url, const char* destination);

int launcher_cover_serial(const char* text, char out[16]);
int launcher_cover_url(const char* text, char* out, size_t size);
int launcher_cover_check_file(const char* path, int* width, int* height);
int launcher_cover_tool_available(void);
int launcher_cover_fetch_curl(void* user, const char* url, const char* destination);
// Tries the candidates' serials in order; a cover state 2..8.
int launcher_cover_fetch_sync(const char* const* candidates, int count, const char* destination,
                              LauncherCoverFetchFn fetcher, void* user, char* serial_out);
int launcher_cover_job_start(const char* const* candidates, int count, const char* destination,
                             LauncherCoverFetchFn fetcher, void* user);
// 0 idle, 1 running, else the finished job's state (its serial copied out when asked).
int launcher_cover_job_poll(char* serial_out);
// The finished flag, cleared by taking it.
int launcher_cover_job_take_finished(void);
const char* launcher_cover_state_text(int code);

}  // extern "C"

// The collection's base address: PSXZORV_COVER_BASE_URL when set, else the built-in one.
const char* launcher_cover_base_url();
