/* sort: sorts sort_values (signed, in .data) in place, copies them to GUEST_BUFFER_ADDR, returns the count. */
#include "guest.h"
#include "sort.h"

static int sort_values[SORT_COUNT] = SORT_INPUT;

int main(void) {
    for (int i = 1; i < SORT_COUNT; ++i) {
        int v = sort_values[i];
        int j = i - 1;
        while (j >= 0 && sort_values[j] > v) {
            sort_values[j + 1] = sort_values[j];
            --j;
        }
        sort_values[j + 1] = v;
    }
    volatile int* out = (volatile int*)GUEST_BUFFER_ADDR;
    for (int i = 0; i < SORT_COUNT; ++i) {
        out[i] = sort_values[i];
    }
    return SORT_COUNT;
}
