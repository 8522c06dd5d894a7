/* The demo's 3D scene: a cube turning above a tiled floor, projected by the GTE and drawn into two
   buffers below the 2D scene, so that the 2D scene stays in VRAM as it was drawn. */
#ifndef PSXZORV_DEMO_CUBE_H
#define PSXZORV_DEMO_CUBE_H

/* The two 320 x 240 display buffers: (0, 256) and (320, 256). */
#define CUBE_BUFFER_Y 256
/* The scene turns for this many pictures (two vertical blanks each, about two seconds) and then
   ends; any pad button but START keeps it turning until START is pressed. */
#define CUBE_SCENE_FRAMES 60

/* Shows the scene; returns the number of pictures shown. */
int cube_scene(void);

#endif
