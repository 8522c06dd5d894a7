/* modhooks: calls modhooks_add through jal twice and reports a data word, so host tests can hook
   the function, skip or replace it, and patch the word before main runs. */
#include "guest.h"
#include "modhooks.h"

unsigned int modhooks_clobber(unsigned int a, unsigned int b);

volatile unsigned int modhooks_patched_word = MODHOOKS_STOCK_WORD;

__attribute__((noinline)) unsigned int modhooks_add(unsigned int a, unsigned int b) {
    __asm__ volatile("" ::: "memory");
    return MODHOOKS_ADD(a, b);
}

int main(void) {
    volatile unsigned int* out = (volatile unsigned int*)GUEST_BUFFER_ADDR;
    out[MODHOOKS_SUM] = modhooks_add(2, 3);
    out[MODHOOKS_SECOND_SUM] = modhooks_add(10, 20);
    out[MODHOOKS_ADD_ADDR] = (unsigned int)&modhooks_add;
    out[MODHOOKS_CLOBBER_ADDR] = (unsigned int)&modhooks_clobber;
    out[MODHOOKS_PATCHED] = modhooks_patched_word;
    out[MODHOOKS_PATCHED_ADDR] = (unsigned int)&modhooks_patched_word;
    return 0;
}
