// GPU statistics: opcode counts, the GP0 word total and the command-class counters.
#include "gpu/diagnostics/gpu_stats.h"

static uint32_t stats_opcodes[256];
static uint64_t stats_gp0_words = 0;
static uint64_t stats_classes[5];

void gpu_stats_count_opcode(uint32_t op) { stats_opcodes[op & 0xFF]++; }
void gpu_stats_count_word(void) { stats_gp0_words++; }
void gpu_stats_count_class(GpuStatClass which) { stats_classes[which]++; }

extern "C" uint32_t gpu_get_opcode_count(uint32_t byte) { return stats_opcodes[byte & 0xFF]; }
extern "C" uint64_t gpu_get_gp0_count(void) { return stats_gp0_words; }

extern "C" void gpu_get_gp0_stats(uint64_t* nop, uint64_t* fills, uint64_t* primitives, uint64_t* environment,
                                  uint64_t* transfers) {
    *nop = stats_classes[GPU_STAT_NOP];
    *fills = stats_classes[GPU_STAT_FILL];
    *primitives = stats_classes[GPU_STAT_PRIMITIVE];
    *environment = stats_classes[GPU_STAT_ENVIRONMENT];
    *transfers = stats_classes[GPU_STAT_TRANSFER];
}
