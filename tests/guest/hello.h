/* The pattern hello writes, shared with the host tests that read it back. */
#ifndef PSXZORV_TESTS_GUEST_HELLO_H
#define PSXZORV_TESTS_GUEST_HELLO_H

#define HELLO_WORDS 64u
/* Every byte lane differs from word to word, so swapped or shifted lanes show. */
#define HELLO_WORD(i) ((0x48454C4Cu ^ ((unsigned int)(i) * 0x01030507u)) + (unsigned int)(i))

#endif
