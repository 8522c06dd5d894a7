// Disc check for the launcher: whether a picked image is the right disc for this build, with the
// texts the player sees.
#pragma once

#include <cstdint>

#include "launcher/model/launcher_records.h"

extern "C" {

// The title's values the check compares with: its default expected serial (empty: none) and its
// whole-image CRC-32 when `crc_check` is set.
void ae_disc_check_configure(const char* title_serial, uint32_t expected_crc, int crc_check);

// The disc the BIOS could not start in the run before this launcher, and the BIOS's reason: the
// check refuses that file with the reason. An empty path (or null) forgets it.
void ae_disc_check_refuse_boot(const char* path, const char* reason);

// 0 for a null or empty path or a null record (nothing written); otherwise 1 with the record zeroed
// and filled. The verdict line also goes to the last-run report.
int ae_disc_verify(const char* path, ZorvLauncherCDiscVerify* out);

}  // extern "C"
