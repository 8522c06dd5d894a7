/* sort: copies sort_input (signed, in .data) to GUEST_BUFFER_ADDR, sorts it ascending there, returns the count. */
#include "guest.h"
#include "sort.h"

static int sort_input[SORT_COUNT] = SORT_INPUT;

int main(void) {
    volatile int* a = (volatile int*)GUEST_BUFFER_ADDR;
    for (int i = 0; i < SORT_COUNT; ++i) {
        a[i] = sort_input[i];
    }
    for (int i = 1; i < SORT_COUNT; ++i) {
        int v = a[i];
        int j = i - 1;
        while (j >= 0 && a[j] > v) {
            a[j + 1] = a[j];
            --j;
        }
        a[j + 1] = v;
    }
    return SORT_COUNT;
}
