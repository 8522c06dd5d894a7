/* What gte_cube draws, shared with the host tests that run it. */
#ifndef PSXZORV_TESTS_GUEST_GTE_CUBE_H
#define PSXZORV_TESTS_GUEST_GTE_CUBE_H

/* The host stores the frame number (0..3) here before running; the cube turns about the camera's
   y axis by CUBE_STEP_MRAD milliradians per frame, tilted towards the camera about x. */
#define CUBE_FRAME_ADDR GUEST_BUFFER_ADDR
#define CUBE_STEP_MRAD 50
/* The cube's centre in camera space and the projection. */
#define CUBE_DEPTH 1400
#define CUBE_HALF 256
#define CUBE_H 320
/* Each face is a grid of CUBE_GRID x CUBE_GRID squares, two textured triangles each; faces turned
   away (NCLIP) are not drawn. main returns the number of triangles drawn. */
#define CUBE_GRID 4
/* A 32 x 32 15-bit checkerboard texture at VRAM (640, 0). */
#define CUBE_TEXTURE_X 640

#endif
