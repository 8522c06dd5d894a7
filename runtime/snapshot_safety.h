// Snapshot safety: the depth of host calls made on the guest's behalf.
#pragma once

extern "C" {

void psx_snapshot_host_call_reset(void);
int psx_snapshot_host_call_depth(void);
void psx_snapshot_host_call_restore(int depth);

}  // extern "C"
