# vsync_query_routine(mode): the library's vertical-sync query. Reads GPUSTAT and root counter 1
# through two pointer words, keeps the low half of their difference from the timer-1 cache, and
# returns the vertical-blank counter.
#include "guest.h"
#include "vsync_query.h"

    .set noreorder
    .text
    .balign 16
    .globl vsync_query_routine
    .type vsync_query_routine, @function
vsync_query_routine:
    lui     $v0, %hi(VSQ_GPUSTAT_PTR_ADDR)
    lw      $v0, %lo(VSQ_GPUSTAT_PTR_ADDR)($v0)
    lui     $v1, %hi(VSQ_TIMER1_PTR_ADDR)
    lw      $v1, %lo(VSQ_TIMER1_PTR_ADDR)($v1)
    addiu   $sp, $sp, -32
    sw      $ra, 24($sp)
    sw      $s1, 20($sp)
    sw      $s0, 16($sp)
    lw      $s0, 0($v0)
    lw      $v0, 0($v1)
    lui     $v1, %hi(VSQ_TIMER1_CACHE_ADDR)
    lw      $v1, %lo(VSQ_TIMER1_CACHE_ADDR)($v1)
    nop
    subu    $v0, $v0, $v1
    bltz    $a0, 1f
    andi    $s1, $v0, 0xFFFF
1:  lui     $v0, %hi(VSQ_COUNTER_ADDR)
    lw      $v0, %lo(VSQ_COUNTER_ADDR)($v0)
    j       2f
    nop
    # The other modes' bodies would follow here; the return sequence sits at offset 304.
    .fill   56, 4, 0
2:  lw      $ra, 24($sp)
    lw      $s1, 20($sp)
    lw      $s0, 16($sp)
    addiu   $sp, $sp, 32
    jr      $ra
    nop
    .size vsync_query_routine, . - vsync_query_routine
