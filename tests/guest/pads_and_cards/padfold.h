/* What padfold keeps in RAM: every vertical blank's button word folded into one value. */
#ifndef PSXZORV_TESTS_GUEST_PADFOLD_H
#define PSXZORV_TESTS_GUEST_PADFOLD_H

#define PADFOLD_MAGIC_ADDR (GUEST_BUFFER_ADDR + 0x00)
#define PADFOLD_MAGIC 0x50464F4Cu
/* Polls made so far (one per vertical blank). */
#define PADFOLD_POLLS_ADDR (GUEST_BUFFER_ADDR + 0x04)
/* FNV-1a of the polls' button words (low byte, then high byte), from 0x811C9DC5. */
#define PADFOLD_FOLD_ADDR (GUEST_BUFFER_ADDR + 0x08)
/* The button word of poll n (n below PADFOLD_HISTORY), as halfwords. */
#define PADFOLD_HISTORY_ADDR (GUEST_BUFFER_ADDR + 0x10)
#define PADFOLD_HISTORY 1024

#endif
