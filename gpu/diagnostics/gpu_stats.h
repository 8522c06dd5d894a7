// GPU statistics: opcode counts, the GP0 word total and the command-class counters.
#pragma once

#include <cstdint>

extern "C" {

uint32_t gpu_get_opcode_count(uint32_t byte);
uint64_t gpu_get_gp0_count(void);
// No-operation and cache commands, fills, primitives, environment commands, transfers.
void gpu_get_gp0_stats(uint64_t* nop, uint64_t* fills, uint64_t* primitives, uint64_t* environment,
                       uint64_t* transfers);

}  // extern "C"

enum GpuStatClass { GPU_STAT_NOP = 0, GPU_STAT_FILL, GPU_STAT_PRIMITIVE, GPU_STAT_ENVIRONMENT, GPU_STAT_TRANSFER };

void gpu_stats_count_opcode(uint32_t op);
void gpu_stats_count_word(void);
void gpu_stats_count_class(GpuStatClass which);
