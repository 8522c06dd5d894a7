/* What camera draws and where it keeps its camera, shared with the host tests and their plugin. */
#ifndef PSXZORV_TESTS_GUEST_CAMERA_H
#define PSXZORV_TESTS_GUEST_CAMERA_H

/* The camera's x: the red square is drawn there, 100 lines down, 32 x 32. */
#define CAMERA_X_ADDR (GUEST_BUFFER_ADDR + 0x10)
#define CAMERA_FRAMES_ADDR (GUEST_BUFFER_ADDR + 0x14)
#define CAMERA_X 40u
#define CAMERA_FRAMES 300u
/* The first word of camera_draw and the word after its last (lui $zero, 0xCA3E / 0xCA3F): the
   tests find the routine's span by them. */
#define CAMERA_DRAW_MARK 0x3C00CA3Eu
#define CAMERA_DRAW_END_MARK 0x3C00CA3Fu

#endif
