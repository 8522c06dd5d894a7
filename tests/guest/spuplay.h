/* What spuplay uploads and plays, shared with the host tests that run it. */
#ifndef PSXZORV_TESTS_GUEST_SPUPLAY_H
#define PSXZORV_TESTS_GUEST_SPUPLAY_H

/* A 56-sample square wave (one 28-sample block high, one low, looping) at sound RAM byte
   SPUPLAY_SPU_ADDR, played by voice 0 at SPUPLAY_PITCH: 44,100 x 0.5 / 56 = 393.75 Hz. */
#define SPUPLAY_SPU_ADDR 0x1000u
#define SPUPLAY_PITCH 0x0800u
#define SPUPLAY_LEVEL 28672
/* The sample as uploaded, then as read back from sound RAM by DMA. */
#define SPUPLAY_UPLOAD_ADDR GUEST_BUFFER_ADDR
#define SPUPLAY_READBACK_ADDR (GUEST_BUFFER_ADDR + 0x100)
#define SPUPLAY_BYTES 32u

#endif
