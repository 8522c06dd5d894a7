/* printfmt: prints lines with the BIOS's printf (A0:3F) that use its flags, widths and
   precisions, more arguments than the four registers hold, and conversions it does not know. */
int bios_printf(const char *format, ...);

int main(void) {
    bios_printf("printfmt: [%-5d] [%5d] [%05d] %08x %s|\n", 7, 7, -7, 0x1F, "ok");
    bios_printf("printfmt: %q %d [%-4s] %#x %#o %+d % d\n", 1, "ab", 255, 8, 3, 4);
    bios_printf("printfmt: %.3d [%5.1s] [%-6.2x] [%*d] [%.*d] [%-*c]\n", 7, "xyz", 10, 4, 9, 2, 5, 3, 'c');
    bios_printf("printfmt: %y%d %hd %lu %%|%s\n", 11, 0x18000, 12u, "end");
    bios_printf("printfmt: done\n");
    return 0;
}
