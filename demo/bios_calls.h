/* The BIOS functions the demo calls (console calling convention, see bios_calls.S). */
#ifndef PSXZORV_DEMO_BIOS_CALLS_H
#define PSXZORV_DEMO_BIOS_CALLS_H

int printf(const char *format, ...);
unsigned int OpenEvent(unsigned int cls, unsigned int spec, unsigned int mode, void (*handler)(void));
int CloseEvent(unsigned int event);
int TestEvent(unsigned int event);
int EnableEvent(unsigned int event);
int DisableEvent(unsigned int event);
int open(const char *name, unsigned int mode);
int read(int fd, void *buffer, unsigned int length);
int close(int fd);

#endif
