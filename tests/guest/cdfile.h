/* Reading a file from the disc in the drive through the CD-ROM controller's registers. */
#ifndef PSXZORV_TESTS_GUEST_CDFILE_H
#define PSXZORV_TESTS_GUEST_CDFILE_H

/* The last sector read; after cdfile_read, the file's first 2,048 bytes. */
extern unsigned char cdfile_sector[2048];

/* Reads the first sector of `name` (upper case, in the root directory) into cdfile_sector and its
   size into *size: 0, or the failing step (1 init, 2 speed, 3 and 4 volume descriptor, 5 root
   directory, 6 no such file, 7 the file's sector). Interrupts must be off in SR, with I_MASK
   letting the vertical blank through. */
unsigned int cdfile_read(const char *name, unsigned int *size);
/* Waits for the next vertical blank and acknowledges it. */
void cdfile_vblank(void);

#endif
