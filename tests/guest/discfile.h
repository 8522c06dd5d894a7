/* What discfile reads and where it leaves it, shared with the host tests that run it. */
#ifndef PSXZORV_TESTS_GUEST_DISCFILE_H
#define PSXZORV_TESTS_GUEST_DISCFILE_H

/* DISCFILE_MAGIC once the program waits for requests. */
#define DISCFILE_MAGIC_ADDR (GUEST_BUFFER_ADDR + 0x00)
#define DISCFILE_MAGIC 0x4C494644u
/* The host writes a nonzero byte here to ask for a read; the program copies it to DONE when the
   read ended, RESULT being 0 or the failing step. */
#define DISCFILE_REQUEST_ADDR (GUEST_BUFFER_ADDR + 0x04)
#define DISCFILE_DONE_ADDR (GUEST_BUFFER_ADDR + 0x08)
#define DISCFILE_RESULT_ADDR (GUEST_BUFFER_ADDR + 0x0C)
/* The file's size and its first DISCFILE_TEXT_MAX bytes. */
#define DISCFILE_SIZE_ADDR (GUEST_BUFFER_ADDR + 0x10)
#define DISCFILE_TEXT_ADDR (GUEST_BUFFER_ADDR + 0x20)
#define DISCFILE_TEXT_MAX 64u
/* The file read, in the root directory of the disc in the drive. */
#define DISCFILE_NAME "DISC.TXT"

#endif
