// Replay identity: the product's disc serial, disc image and BIOS as the front end hands them over,
// the identity record replays carry, and the disc digest computed ahead by a prefetch thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "state/input_routes/input_route_v3.h"

extern "C" {

void replay_identity_set_product(const char* disc_serial, const char* disc_path, const char* bios_path);
void replay_identity_set_disc(const char* disc_serial, const char* disc_path);
// 1 with the record filled; 0 with the reason. The caller holds the replay identity mutex.
int replay_identity_identity(InputRouteIdentity* out, int hle_on, int boot_skip_on, char* reason, size_t size);
// The mounted disc's asset digest (remembered once computed); null or the error text.
const char* replay_disc_digest(uint8_t* kind, uint8_t digest[32]);
int replay_identity_prefetch_disc_digest(void);
// The disc boot serial for file names; "replay" when there is none.
const char* replay_host_disc_serial(void);
// Joins a previous prefetch thread and starts a new one.
void replay_digest_prefetch_start(void);
// Cancels and joins the prefetch thread when one was started.
void replay_digest_thread_join(void);

}  // extern "C"

// Guards the product identity and the remembered digest.
std::mutex& replay_identity_mutex(void);
