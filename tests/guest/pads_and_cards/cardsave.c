/* cardsave: cardlist that first writes one save onto an empty Memory Card 1. */
#define CARDLIST_WRITE
#include "cardlist.c"
