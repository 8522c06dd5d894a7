/* modhooks: calls modhooks_add through jal twice, reports a data word and copies one word with a
   single load and store, so host tests can hook the function, skip or replace it, patch the word
   before main runs and redirect the load or the store. */
#include "guest.h"
#include "modhooks.h"

unsigned int modhooks_clobber(unsigned int a, unsigned int b);
void modhooks_copy(const volatile unsigned int* from, volatile unsigned int* to);

volatile unsigned int modhooks_patched_word = MODHOOKS_STOCK_WORD;
volatile unsigned int modhooks_copy_source[2] = {MODHOOKS_COPY_FIRST, MODHOOKS_COPY_SECOND};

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
    modhooks_copy(&modhooks_copy_source[0], &out[MODHOOKS_COPIED]);
    out[MODHOOKS_COPY_ADDR] = (unsigned int)&modhooks_copy;
    return 0;
}
