// DMA reference machines for tests: answers a test sets, in place of the runtime's stand-in.
#include "support/machine/dma_source_double.h"

#include "runtime/dma/dma_source.h"

static int s_halted = 0;
static int s_active = 0;

extern "C" int dma_cpu_source_halted(void) { return s_halted; }
extern "C" int dma_source_transfer_active(void) { return s_active; }

void dma_source_set_for_test(int halted, int active) {
    s_halted = halted;
    s_active = active;
}
