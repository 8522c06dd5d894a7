/* What cardlist prints, shared with the host tests that run it. */
#ifndef PSXZORV_TESTS_GUEST_CARDLIST_H
#define PSXZORV_TESTS_GUEST_CARDLIST_H

/* Its lines, through the BIOS's printf: "cardlist: save <file name>" for each save of Memory Card 1,
   then "cardlist: <n> saves" and "cardlist: done" (or "cardlist: the card does not answer"). */
#define CARDLIST_DONE "cardlist: done"
/* The save that cardsave writes onto an empty card ("cardlist: wrote <name>"). */
#define CARDSAVE_NAME "BESLES-00077QUARREL"
#define CARDSAVE_TITLE "Quarrelmoor save"

#endif
