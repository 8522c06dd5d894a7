/* hello: fills GUEST_BUFFER_ADDR with HELLO_WORDS words, word i = hello_word(i), and returns HELLO_WORDS. */
#include "guest.h"
#include "hello.h"

int main(void) {
    volatile unsigned int* out = (volatile unsigned int*)GUEST_BUFFER_ADDR;
    for (unsigned int i = 0; i < HELLO_WORDS; ++i) {
        out[i] = HELLO_WORD(i);
    }
    return HELLO_WORDS;
}
