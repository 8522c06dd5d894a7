// Overlay loader messages: the 1,024-character last-message buffer and the stale-cache message.
#pragma once

extern "C" {

// The loader's last message ("" before the first).
const char* overlay_loader_last_msg(void);
// The first complaint about units built for another ABI or cache tag ("" when none this run).
const char* overlay_loader_stale_cache_msg(void);

}  // extern "C"

// Replaces the last message (cut at 1,023 characters). The loader prints nothing during play.
void overlay_msg_record(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Keeps the last message as the stale-cache message when none is stored yet.
void overlay_msg_mark_stale(void);
// Empties both messages (a new loader start-up).
void overlay_msg_reset(void);
