/* What gte_cube draws, shared with the host tests that run it. */
#ifndef PSXZORV_TESTS_GUEST_GTE_CUBE_H
#define PSXZORV_TESTS_GUEST_GTE_CUBE_H

/* The host stores the frame number (0..3) here before running; the cube turns about the camera's
   y axis by CUBE_STEP_MRAD milliradians per frame, tilted towards the camera about x. */
#define CUBE_FRAME_ADDR GUEST_BUFFER_ADDR
/* And the top row of the buffer to draw into here: 0 or 256. */
#define CUBE_BUFFER_ADDR (GUEST_BUFFER_ADDR + 4)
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
/* The turns cube_draw knows: 0 .. CUBE_TURNS - 1 steps of CUBE_STEP_MRAD. */
#define CUBE_TURNS 8

/* gte_spin: the cube drawn at 30 frames a second into two display buffers (y 0 and 256) in turn,
   turning to and fro over the CUBE_TURNS steps (turn k at frame k, then back); the number of
   frames shown so far is kept at SPIN_FRAMES_ADDR. It runs until the machine stops. gte_spin_slow
   is the same at 15 frames a second. */
#define SPIN_FRAMES_ADDR (GUEST_BUFFER_ADDR + 0x20)
#ifndef SPIN_VBLANKS_PER_FRAME
#define SPIN_VBLANKS_PER_FRAME 2
#endif

/* Uploads the checkerboard texture. */
void cube_texture(void);
/* Sets the GTE for `turn` and draws the cube's visible triangles; returns how many. The GTE must
   be usable. */
int cube_draw(int turn);

#endif
