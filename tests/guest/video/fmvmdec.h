/* fmvmdec: what the host test of HD movies knows of the guest's MDEC movie. */
#ifndef PSXZORV_TESTS_GUEST_FMVMDEC_H
#define PSXZORV_TESTS_GUEST_FMVMDEC_H

/* A 320 x 240 picture in 24-bit colour at VRAM (0, 0): one grey macroblock decoded by the MDEC
   for each movie frame and laid over the whole picture. */
#define FMVMDEC_W 320
#define FMVMDEC_H 240
/* The movie's frames, each shown for this many vertical blanks. */
#define FMVMDEC_FRAMES 3
#define FMVMDEC_FRAME_VBLANKS 90
/* Frame f's grey, 128 + FMVMDEC_STEP x (f - 1), as the DC value of flat luma blocks (4 per level
   with the DC quantiser 2); no chroma. */
#define FMVMDEC_STEP 64
#define FMVMDEC_QUANT_DC 2
#define FMVMDEC_QUANT_AC 8

#endif
