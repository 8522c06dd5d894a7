// The setup host's disc check: whether a picked image is a disc the drive can mount, with its serial
// and region as read from it.
#pragma once

#include "launcher/model/launcher_records.h"

// 0 for a null or empty path or a null record (nothing written); otherwise 1 with the record zeroed
// and filled: verdict 1 for a mountable image with an ISO9660 volume, else 3 with the reason.
int setup_disc_check(const char* path, ZorvLauncherCDiscVerify* out);
