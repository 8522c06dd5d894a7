/* recursive: stores fib(15) = 610 and ackermann(2, 3) = 9 at GUEST_BUFFER_ADDR[0..1], returns their sum 619. */
#include "guest.h"

static int fib(int n) {
    return n < 2 ? n : fib(n - 1) + fib(n - 2);
}

static int ackermann(int m, int n) {
    if (m == 0) {
        return n + 1;
    }
    if (n == 0) {
        return ackermann(m - 1, 1);
    }
    return ackermann(m - 1, ackermann(m, n - 1));
}

int main(void) {
    volatile int* out = (volatile int*)GUEST_BUFFER_ADDR;
    int f = fib(15);
    int a = ackermann(2, 3);
    out[0] = f;
    out[1] = a;
    return f + a;
}
