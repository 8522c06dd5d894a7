/* pgxp_copy: projects a triangle with RTPT and again vertex by vertex with RTPS, and copies the
   RTPT screen words through registers, memory and the GTE. The host writes the vertices, then
   reads the packets back. */
#ifndef PSXZORV_TESTS_GUEST_PGXP_COPY_H
#define PSXZORV_TESTS_GUEST_PGXP_COPY_H

/* Input: three vertices, each x | y << 16 then z, written by the host. */
#define PGXP_COPY_VERTICES 0x80100400u
/* Output: seven flat-triangle packets of four words (command, three vertices), 0x20 bytes apart:
   0 stored by SWC2 after RTPT, 1 copied by LW/SW, 2 through MTC2 to SXYP and MFC2 of SXY2,
   3 through LWC2/SWC2, 4 through ADDU rd, rs, $zero, 5 through ADDU rd, rs, rt with rt = 0,
   6 each vertex projected by its own RTPS and stored by SWC2. The word before each packet is
   left free for a DMA list header. */
#define PGXP_COPY_PACKETS 0x80100000u
#define PGXP_COPY_PACKET_STRIDE 0x20u
#define PGXP_COPY_PACKET_COUNT 7
/* Screen offset (16.16) and projection distance. */
#define PGXP_COPY_OFX (160 << 16)
#define PGXP_COPY_OFY (120 << 16)
#define PGXP_COPY_H 300

#endif
