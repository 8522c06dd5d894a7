/* A small printf: %c %s %d %i %u %x %X %p %% with an optional 0 flag and width. */
#include "bios.h"

static void put_padded(const char *digits, int count, int width, char pad) {
    for (int i = count; i < width; ++i) bios_tty_putchar(pad);
    while (count > 0) bios_tty_putchar(digits[--count]);
}

/* Digits of value in base, least significant first; answers their count. */
static int to_digits(u32 value, u32 base, int upper, char *out) {
    const char *set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    int n = 0;
    do {
        out[n++] = set[value % base];
        value /= base;
    } while (value != 0);
    return n;
}

int bios_printf(const char *format, ...) {
    __builtin_va_list args;
    __builtin_va_start(args, format);
    int printed = 0;
    for (const char *p = format; *p; ++p) {
        if (*p != '%') {
            bios_tty_putchar(*p);
            ++printed;
            continue;
        }
        ++p;
        char pad = ' ';
        if (*p == '0') {
            pad = '0';
            ++p;
        }
        int width = 0;
        while (*p >= '0' && *p <= '9') width = width * 10 + (*p++ - '0');
        if (*p == 'l') ++p;
        char digits[12];
        int count = 0;
        switch (*p) {
        case 'c':
            bios_tty_putchar(__builtin_va_arg(args, int));
            ++printed;
            break;
        case 's': {
            const char *s = __builtin_va_arg(args, const char *);
            if (!s) s = "(null)";
            int length = 0;
            while (s[length]) ++length;
            for (int i = length; i < width; ++i) bios_tty_putchar(' ');
            for (int i = 0; i < length; ++i) bios_tty_putchar(s[i]);
            printed += length < width ? width : length;
            break;
        }
        case 'd':
        case 'i': {
            const int v = __builtin_va_arg(args, int);
            const u32 magnitude = v < 0 ? 0u - (u32)v : (u32)v;
            count = to_digits(magnitude, 10, 0, digits);
            if (v < 0) {
                if (pad == '0') {
                    bios_tty_putchar('-');
                    --width;
                    ++printed;
                } else {
                    digits[count++] = '-';
                }
            }
            put_padded(digits, count, width, pad);
            break;
        }
        case 'u':
            count = to_digits(__builtin_va_arg(args, u32), 10, 0, digits);
            put_padded(digits, count, width, pad);
            break;
        case 'x':
        case 'X':
        case 'p':
            count = to_digits(__builtin_va_arg(args, u32), 16, *p == 'X', digits);
            put_padded(digits, count, width, pad);
            break;
        case '%':
            bios_tty_putchar('%');
            ++printed;
            break;
        case 0:
            --p;
            break;
        default:
            bios_tty_putchar('%');
            bios_tty_putchar(*p);
            printed += 2;
            break;
        }
        if (count) printed += count < width ? width : count;
    }
    __builtin_va_end(args);
    return printed;
}
