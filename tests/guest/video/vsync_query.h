/* The vertical-sync query routine's data words, shared with the host tests that run vsync_query. */
#ifndef PSXZORV_TESTS_GUEST_VSYNC_QUERY_H
#define PSXZORV_TESTS_GUEST_VSYNC_QUERY_H

#define VSQ_COUNTER_ADDR (GUEST_BUFFER_ADDR + 0x100)
#define VSQ_GPUSTAT_PTR_ADDR (GUEST_BUFFER_ADDR + 0x104)
#define VSQ_TIMER1_PTR_ADDR (GUEST_BUFFER_ADDR + 0x108)
#define VSQ_TIMER1_CACHE_ADDR (GUEST_BUFFER_ADDR + 0x10C)
/* The three answers main collects: mode -1, mode -1 after the counter moved, mode 0. */
#define VSQ_RESULTS_ADDR (GUEST_BUFFER_ADDR + 0x110)

#endif
