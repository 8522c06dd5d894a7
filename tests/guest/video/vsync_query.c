/* vsync_query: sets up the query's pointer and data words and asks it three times. */
#include "guest.h"
#include "vsync_query.h"

#define WORD(address) (*(volatile unsigned int *)(address))

unsigned int vsync_query_routine(int mode);

int main(void) {
    volatile unsigned int *results = (volatile unsigned int *)VSQ_RESULTS_ADDR;
    WORD(VSQ_GPUSTAT_PTR_ADDR) = 0x1F801814u;
    WORD(VSQ_TIMER1_PTR_ADDR) = 0x1F801110u;
    WORD(VSQ_TIMER1_CACHE_ADDR) = 0x1234u;
    WORD(VSQ_COUNTER_ADDR) = 7;
    results[0] = vsync_query_routine(-1);
    WORD(VSQ_COUNTER_ADDR) = 8;
    results[1] = vsync_query_routine(-1);
    results[2] = vsync_query_routine(0);
    return (int)(results[0] + results[1] + results[2]);
}
