// Guest clock scale: unscaled until the scale service sets a divisor.
#include "runtime/clock_scale.h"

extern "C" {
uint32_t g_psx_gcs_recip_q16 = 0x10000;
uint32_t g_psx_gcs_frac = 0;
int g_psx_gcs_batch = 0;
}
