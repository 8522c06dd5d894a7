/* crc32: CRC-32 (reflected, polynomial 0xEDB88320) of "123456789" through a table built in BSS; returns 0xCBF43926. */
#include "guest.h"

static unsigned int crc_table[256];
static const char crc_input[] = "123456789";

static void build_table(void) {
    for (unsigned int n = 0; n < 256; ++n) {
        unsigned int c = n;
        for (int k = 0; k < 8; ++k) {
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        crc_table[n] = c;
    }
}

int main(void) {
    build_table();
    unsigned int crc = 0xFFFFFFFFu;
    for (unsigned int i = 0; i < sizeof crc_input - 1; ++i) {
        crc = crc_table[(crc ^ (unsigned char)crc_input[i]) & 0xFF] ^ (crc >> 8);
    }
    return (int)(crc ^ 0xFFFFFFFFu);
}
