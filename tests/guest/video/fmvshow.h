/* fmvshow: what the host test of HD movies knows of the guest's 24-bit picture. */
#ifndef PSXZORV_TESTS_GUEST_FMVSHOW_H
#define PSXZORV_TESTS_GUEST_FMVSHOW_H

/* A 320 x 240 picture in 24-bit colour at VRAM (0, 0), every byte FMVSHOW_GREY. */
#define FMVSHOW_W 320
#define FMVSHOW_H 240
#define FMVSHOW_GREY 0x60

#endif
