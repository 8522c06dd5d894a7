/* Freestanding helpers: copies, fills, case-blind comparison, little-endian words. */
#include "bios.h"

void *memcpy(void *dst, const void *src, unsigned int n) {
    u8 *d = dst;
    const u8 *s = src;
    while (n--) *d++ = *s++;
    return dst;
}

void *memset(void *dst, int value, unsigned int n) {
    u8 *d = dst;
    while (n--) *d++ = (u8)value;
    return dst;
}

static int lower(int c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

int bios_strncasecmp(const char *a, const char *b, unsigned int n) {
    for (unsigned int i = 0; i < n; ++i) {
        const int x = lower((u8)a[i]), y = lower((u8)b[i]);
        if (x != y || x == 0) return x - y;
    }
    return 0;
}

u32 bios_le32(const u8 *p) { return (u32)p[0] | ((u32)p[1] << 8) | ((u32)p[2] << 16) | ((u32)p[3] << 24); }
