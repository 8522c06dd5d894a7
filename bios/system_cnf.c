/* SYSTEM.CNF: the boot file after the first "cdrom:" (any case), and the TCB, EVENT and STACK lines. */
#include "bios.h"

enum { NAME_MAX = 65 };

static int is_space(char c) { return c == ' ' || c == '\t'; }

static u32 parse_hex(const char *p, const char *end) {
    u32 value = 0;
    for (; p < end; ++p) {
        const char c = *p;
        u32 digit;
        if (c >= '0' && c <= '9')
            digit = (u32)(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = (u32)(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = (u32)(c - 'A' + 10);
        else
            break;
        value = (value << 4) | digit;
    }
    return value;
}

/* "KEY = value" lines; values are hexadecimal as on the console. */
static void parse_line(const char *line, const char *end, struct BootConfig *config) {
    while (line < end && is_space(*line)) ++line;
    const char *key = line;
    while (line < end && !is_space(*line) && *line != '=') ++line;
    const u32 key_length = (u32)(line - key);
    while (line < end && (is_space(*line) || *line == '=')) ++line;
    if (key_length == 3 && bios_strncasecmp(key, "TCB", 3) == 0) config->tcb = parse_hex(line, end);
    if (key_length == 5 && bios_strncasecmp(key, "EVENT", 5) == 0) config->event = parse_hex(line, end);
    if (key_length == 5 && bios_strncasecmp(key, "STACK", 5) == 0) config->stack = parse_hex(line, end);
}

int system_cnf_parse(const char *text, u32 length, struct BootConfig *config) {
    memset(config, 0, sizeof *config);
    for (const char *line = text, *end = text + length; line < end;) {
        const char *stop = line;
        while (stop < end && *stop != '\n' && *stop != '\r') ++stop;
        parse_line(line, stop, config);
        line = stop + 1;
    }

    const char *p = 0;
    for (u32 i = 0; i + 6 <= length; ++i) {
        if (bios_strncasecmp(text + i, "cdrom:", 6) == 0) {
            p = text + i + 6;
            break;
        }
    }
    if (!p) return -1;
    const char *end = text + length;
    while (p < end && (*p == '/' || *p == '\\')) ++p;
    u32 n = 0;
    while (p < end && n < NAME_MAX) {
        const char c = *p++;
        if (c == 0 || c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ';') break;
        config->exe[n++] = c == '\\' ? '/' : c;
    }
    config->exe[n] = 0;
    return n ? 0 : -1;
}
