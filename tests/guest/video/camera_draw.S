# camera_draw(a0 = the buffer's first line): clears a 320 x 240 buffer and draws a red 32 x 32
# square at the camera's x (read from RAM), 100 lines down. A leaf: a span that starts at its first
# word ends where it returns.
#include "guest.h"
#include "video/camera.h"

    .text
    .set noreorder
    .globl camera_draw
    .type camera_draw, @function
camera_draw:
    lui   $zero, 0xCA3E
    lui   $t0, %hi(CAMERA_X_ADDR)
    lw    $t1, %lo(CAMERA_X_ADDR)($t0)
    lui   $t2, 0x1F80
    lui   $t3, 0x0200
    sw    $t3, 0x1810($t2)          # fill, black
    sll   $t4, $a0, 16
    sw    $t4, 0x1810($t2)          # at (0, a0)
    lui   $t3, 240
    ori   $t3, $t3, 320
    sw    $t3, 0x1810($t2)          # 320 x 240
    lui   $t3, 0x6000
    ori   $t3, $t3, 0x00FF
    sw    $t3, 0x1810($t2)          # flat rectangle, red
    lui   $t4, 100
    or    $t4, $t4, $t1
    sw    $t4, 0x1810($t2)          # at (camera x, 100) from the drawing offset
    lui   $t3, 32
    ori   $t3, $t3, 32
    sw    $t3, 0x1810($t2)          # 32 x 32
    jr    $ra
    nop
    .size camera_draw, . - camera_draw
    lui   $zero, 0xCA3F
