/* The serial port's registers and the interrupt controller's, as the guest programs that talk to
   pads and memory cards of port 1 themselves use them. */
#ifndef PSXZORV_TESTS_GUEST_SIO_REGISTERS_H
#define PSXZORV_TESTS_GUEST_SIO_REGISTERS_H

#define SIO_DATA (*(volatile unsigned char *)0x1F801040)
#define SIO_STAT (*(volatile unsigned short *)0x1F801044)
#define SIO_CTRL (*(volatile unsigned short *)0x1F80104A)
#define I_STAT (*(volatile unsigned int *)0x1F801070)
#define I_MASK (*(volatile unsigned int *)0x1F801074)
#define SELECT_PORT1 0x1003u /* TX enable, select, ACK interrupt enable */
#define SPIN_LIMIT 200000

#endif
