/* A small printf: %c %s %d %i %u %o %x %X %p %% with the flags - + space # 0, a width and a
   precision (digits or *) and the sizes h and l. A conversion it does not know is printed as
   written and takes no argument. */
#include "bios.h"

enum { LEFT = 1, PLUS = 2, SPACE = 4, ALTERNATE = 8, ZERO = 16 };

struct Spec {
    int flags;
    int width;
    int precision; /* -1: none given */
};

/* Characters printed by the current call: each call counts its own, so that one made while another
   runs (from the exception handler) leaves the other's count alone. */
struct Out {
    int printed;
};

static void put(struct Out *out, int c) {
    bios_tty_putchar(c);
    ++out->printed;
}

static void put_repeated(struct Out *out, int c, int count) {
    while (count-- > 0) put(out, c);
}

/* Digits of value in base, least significant first; answers their count. */
static int to_digits(u32 value, u32 base, int upper, char *out) {
    const char *set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    int n = 0;
    while (value != 0) {
        out[n++] = set[value % base];
        value /= base;
    }
    return n;
}

/* Prefix (sign or 0x), then the digits (least significant first) filled to the precision, within
   the width: left-justified, padded with zeros after the prefix, or with spaces before it. */
static void put_number(struct Out *out, const struct Spec *spec, const char *prefix, const char *digits, int count,
                       int zeros) {
    int prefix_length = 0;
    while (prefix[prefix_length]) ++prefix_length;
    const int body = prefix_length + zeros + count;
    const int pad = spec->width > body ? spec->width - body : 0;
    const int zero_pad = (spec->flags & (ZERO | LEFT)) == ZERO && spec->precision < 0;
    if (!(spec->flags & LEFT) && !zero_pad) put_repeated(out, ' ', pad);
    for (int i = 0; i < prefix_length; ++i) put(out, prefix[i]);
    if (zero_pad) put_repeated(out, '0', pad);
    put_repeated(out, '0', zeros);
    while (count > 0) put(out, digits[--count]);
    if (spec->flags & LEFT) put_repeated(out, ' ', pad);
}

static void put_integer(struct Out *out, const struct Spec *spec, char conversion, u32 value, int negative) {
    char digits[12];
    const u32 base = conversion == 'o' ? 8 : (conversion == 'x' || conversion == 'X' || conversion == 'p') ? 16 : 10;
    const int count = to_digits(value, base, conversion == 'X', digits);
    const int precision = spec->precision < 0 ? 1 : spec->precision;
    int zeros = precision > count ? precision - count : 0;
    const char *prefix = "";
    if (conversion == 'd' || conversion == 'i') {
        prefix = negative ? "-" : (spec->flags & PLUS) ? "+" : (spec->flags & SPACE) ? " " : "";
    } else if (spec->flags & ALTERNATE) {
        if (conversion == 'o' && zeros == 0) zeros = 1; /* a leading 0 */
        if ((conversion == 'x' || conversion == 'X') && value != 0) prefix = conversion == 'x' ? "0x" : "0X";
    }
    put_number(out, spec, prefix, digits, count, zeros);
}

static void put_text(struct Out *out, const struct Spec *spec, const char *text, int length) {
    if (spec->precision >= 0 && length > spec->precision) length = spec->precision;
    const int pad = spec->width > length ? spec->width - length : 0;
    if (!(spec->flags & LEFT)) put_repeated(out, ' ', pad);
    for (int i = 0; i < length; ++i) put(out, text[i]);
    if (spec->flags & LEFT) put_repeated(out, ' ', pad);
}

/* Flag characters of a conversion, in any order and repeated. */
static int flag_of(char c) {
    switch (c) {
    case '-': return LEFT;
    case '+': return PLUS;
    case ' ': return SPACE;
    case '#': return ALTERNATE;
    case '0': return ZERO;
    default: return 0;
    }
}

/* Past a width or a precision: digits, or '*'. */
static const char *skip_count(const char *p) {
    if (*p == '*') return p + 1;
    while (*p >= '0' && *p <= '9') ++p;
    return p;
}

/* The conversion character after a '%' and its flags, width, precision and size. */
static const char *conversion_end(const char *p) {
    while (flag_of(*p)) ++p;
    p = skip_count(p);
    if (*p == '.') p = skip_count(p + 1);
    if (*p == 'h' || *p == 'l') ++p;
    return p;
}

static int is_conversion(char c) {
    for (const char *known = "csdiuoxXp%"; *known; ++known) {
        if (*known == c) return 1;
    }
    return 0;
}

int bios_printf(const char *format, ...) {
    __builtin_va_list args;
    __builtin_va_start(args, format);
    struct Out result = {0};
    struct Out *out = &result;
    for (const char *p = format; *p; ++p) {
        if (*p != '%') {
            put(out, *p);
            continue;
        }
        const char *start = p++;
        const char *end = conversion_end(p);
        if (*end == 0) break; /* the format ends inside a conversion: nothing of it is printed */
        if (!is_conversion(*end)) { /* printed as written, no argument taken */
            while (start <= end) put(out, *start++);
            p = end;
            continue;
        }
        struct Spec spec = {0, 0, -1};
        for (int flag; (flag = flag_of(*p)) != 0; ++p) spec.flags |= flag;
        if (*p == '*') {
            spec.width = __builtin_va_arg(args, int);
            if (spec.width < 0) {
                spec.flags |= LEFT;
                spec.width = -spec.width;
            }
            ++p;
        } else {
            while (*p >= '0' && *p <= '9') spec.width = spec.width * 10 + (*p++ - '0');
        }
        if (*p == '.') {
            ++p;
            spec.precision = 0;
            if (*p == '*') {
                spec.precision = __builtin_va_arg(args, int);
                if (spec.precision < 0) spec.precision = -1;
                ++p;
            } else {
                while (*p >= '0' && *p <= '9') spec.precision = spec.precision * 10 + (*p++ - '0');
            }
        }
        const char size = (*p == 'h' || *p == 'l') ? *p++ : 0;
        switch (*p) {
        case 'c': {
            const char c = (char)__builtin_va_arg(args, int);
            spec.precision = -1;
            put_text(out, &spec, &c, 1);
            break;
        }
        case 's': {
            const char *s = __builtin_va_arg(args, const char *);
            if (!s) s = "(null)";
            int length = 0;
            while (s[length] && (spec.precision < 0 || length < spec.precision)) ++length;
            put_text(out, &spec, s, length);
            break;
        }
        case 'd':
        case 'i': {
            int v = __builtin_va_arg(args, int);
            if (size == 'h') v = (short)v;
            put_integer(out, &spec, *p, v < 0 ? 0u - (u32)v : (u32)v, v < 0);
            break;
        }
        case 'u':
        case 'o':
        case 'x':
        case 'X':
        case 'p': {
            u32 v = __builtin_va_arg(args, u32);
            if (size == 'h') v = (u16)v;
            put_integer(out, &spec, *p, v, 0);
            break;
        }
        default: /* %% */
            put(out, '%');
            break;
        }
    }
    __builtin_va_end(args);
    return result.printed;
}
