/* The input of the sort program, shared with the host tests that check its output. */
#ifndef PSXZORV_TESTS_GUEST_SORT_H
#define PSXZORV_TESTS_GUEST_SORT_H

#define SORT_COUNT 16
/* Negative values and the extremes make an unsigned comparison sort visibly wrong. */
#define SORT_INPUT                                                                           \
    {                                                                                        \
        42, -7, 0x7FFFFFFF, 3, -2147483647 - 1, 19, 3, -100, 65536, 0, -1, 1000000, 8, -7, 77, 5 \
    }

#endif
