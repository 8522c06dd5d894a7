/* padpoll: shows a 320 x 240 picture of one colour, then polls the pad through the serial-port
   registers once per vertical blank, forever, and keeps the last button word and how many polls
   saw the watched word. */
#include "guest.h"
#include "pad_poll.h"
#include "padpoll.h"

#define GP0 (*(volatile unsigned int *)0x1F801810)
#define GP1 (*(volatile unsigned int *)0x1F801814)
#define WORD(addr) (*(volatile unsigned int *)(addr))

/* 320 x 240, 15-bit, at VRAM (0, 0), filled with PADPOLL_SCREEN_BGR, display on. */
static void show_picture(void) {
    GP1 = 0x00000000u;              /* reset */
    GP1 = 0x08000001u;              /* 320 wide, 240 lines, NTSC, 15-bit */
    GP1 = 0x05000000u;              /* display area at (0, 0) */
    GP1 = 0x06C60260u;              /* horizontal range 0x260..0xC60: 320 pixels */
    GP1 = 0x07040010u;              /* vertical range 16..256: 240 lines */
    GP0 = 0x02000000u | PADPOLL_SCREEN_BGR;
    GP0 = 0x00000000u;              /* at (0, 0) */
    GP0 = 0x00F00140u;              /* 320 x 240 */
    GP1 = 0x03000000u;              /* display on */
}

int main(void) {
    /* The BIOS leaves interrupts on; this program waits on I_STAT itself. */
    __asm__ volatile("mtc0 $zero, $12");
    show_picture();
    I_STAT = 0;
    I_MASK = 0x81; /* vertical blank and serial port, polled */
    WORD(PADPOLL_POLLS_ADDR) = 0;
    WORD(PADPOLL_SEEN_ADDR) = 0;
    WORD(PADPOLL_WORD_ADDR) = 0xFFFFu;
    WORD(PADPOLL_MAGIC_ADDR) = PADPOLL_MAGIC;
    for (;;) {
        while (!(I_STAT & 1u)) {}
        I_STAT = ~1u;
        unsigned int buttons = poll_buttons();
        WORD(PADPOLL_WORD_ADDR) = buttons;
        if (buttons == PADPOLL_WATCHED) WORD(PADPOLL_SEEN_ADDR) = WORD(PADPOLL_SEEN_ADDR) + 1;
        WORD(PADPOLL_POLLS_ADDR) = WORD(PADPOLL_POLLS_ADDR) + 1;
    }
    return 0;
}
