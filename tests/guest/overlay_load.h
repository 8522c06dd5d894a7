/* ovlcall's overlay function read from its disc into its place in RAM, for the programs that call
   it. */
#ifndef PSXZORV_TESTS_GUEST_OVERLAY_LOAD_H
#define PSXZORV_TESTS_GUEST_OVERLAY_LOAD_H

#include "cdfile.h"
#include "ovlcall.h"

/* The overlay file into its place: 0, or the failing step of the read (a short file is step 8). */
static unsigned int load_overlay(void) {
    unsigned int size = 0, i;
    const unsigned int failed = cdfile_read(OVLCALL_FILE, &size);
    if (failed != 0) return failed;
    if (size < OVLCALL_CODE_SIZE) return 8;
    for (i = 0; i < OVLCALL_CODE_SIZE; i += 4) {
        *(volatile unsigned int *)(OVLCALL_CODE_ADDR + i) =
            (unsigned int)cdfile_sector[i] | (unsigned int)cdfile_sector[i + 1] << 8 |
            (unsigned int)cdfile_sector[i + 2] << 16 | (unsigned int)cdfile_sector[i + 3] << 24;
    }
    return 0;
}

#endif
