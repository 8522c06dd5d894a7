// Snapshot safety: the depth of host calls made on the guest's behalf.
#include "runtime/snapshot_safety.h"

static int s_host_call_depth = 0;

extern "C" void psx_snapshot_host_call_reset(void) { s_host_call_depth = 0; }
extern "C" int psx_snapshot_host_call_depth(void) { return s_host_call_depth; }
extern "C" void psx_snapshot_host_call_restore(int depth) { s_host_call_depth = depth; }
