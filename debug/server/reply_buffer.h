// Reply buffer: the lines a command handler appends, sent by the I/O thread when it finishes.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// Appends the text and a newline; ignored unless a handler is running.
void debug_server_send_line(const char* text);
// Formats the text (any length) and appends it like debug_server_send_line.
void debug_server_send_fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
// {"id":%d,"ok":true}
void send_ok(int32_t id);
// {"id":%d,"ok":false,"error":"%s"}
void send_error(int32_t id, const char* error);

}  // extern "C"

// The largest reply; a reply that would grow past it is replaced by one error line.
constexpr size_t kDebugReplyCap = size_t(64) << 20;

// Opens a reply for one handler run: allocates the first 64 KiB when needed and empties it.
// Returns false when no memory could be had (nothing will be appended).
bool debug_reply_begin(void);
// Closes the reply. When a line did not fit under the cap, the reply becomes the single line
// {"id":%d,"ok":false,"error":"reply too large"} so the client is told rather than cut short.
void debug_reply_end(int32_t id);
// The reply text and its length (valid until the next begin).
const char* debug_reply_text(void);
size_t debug_reply_length(void);
// Frees the buffer (server stop).
void debug_reply_release(void);
// The cap used instead of kDebugReplyCap; 0 restores it. Only tests set it: without it the overflow
// path needs a reply of 64 MiB.
void debug_reply_set_cap_for_tests(size_t cap);
