/* What cdread reads and where it leaves it, shared with the host tests that run it. */
#ifndef PSXZORV_TESTS_GUEST_CDREAD_H
#define PSXZORV_TESTS_GUEST_CDREAD_H

/* Sectors read from LBA CDREAD_FIRST_LBA (00:02:16), first through the data FIFO, then by DMA 3. */
#define CDREAD_FIRST_LBA 16u
#define CDREAD_SECTORS 4u
#define CDREAD_FIFO_ADDR GUEST_BUFFER_ADDR
#define CDREAD_DMA_ADDR (GUEST_BUFFER_ADDR + 0x4000)
/* The status byte of each answer the program took, in order, then their count. */
#define CDREAD_LOG_ADDR (GUEST_BUFFER_ADDR + 0x8000)
#define CDREAD_LOG_MAX 64u

#endif
