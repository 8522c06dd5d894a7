// Guest clock scale: the reciprocal applied to guest charges and its carried fraction.
#pragma once

#include <cstdint>

extern "C" {

extern uint32_t g_psx_gcs_recip_q16;  // 0x10000 = no scaling
extern uint32_t g_psx_gcs_frac;       // fraction of a cycle carried between charges
extern int g_psx_gcs_batch;           // scaled charges use the cycle batch

}  // extern "C"
