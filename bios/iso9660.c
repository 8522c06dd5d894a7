/* ISO9660: the primary volume descriptor at sector 16, directory walks and file reads. */
#include "bios.h"

enum { SECTOR = 2048, PVD_LBA = 16, ROOT_RECORD = 156, FLAG_DIRECTORY = 0x02 };

u8 bios_sector[SECTOR];

/* A directory identifier matches a name when equal without case, ignoring ";version" and a
   trailing "." of a name without extension. */
static int name_matches(const u8 *id, u32 id_length, const char *name, u32 name_length) {
    u32 n = 0;
    while (n < id_length && id[n] != ';') ++n;
    if (n > 0 && id[n - 1] == '.') --n;
    return n == name_length && bios_strncasecmp((const char *)id, name, n) == 0;
}

/* Looks for one name in the directory at lba of size bytes. */
static int find_in_directory(u32 lba, u32 size, const char *name, u32 name_length, u32 *out_lba, u32 *out_size,
                             int *is_dir) {
    for (u32 offset = 0; offset < size; offset += SECTOR) {
        if (cd_read_sectors(lba + offset / SECTOR, 1, bios_sector) != 0) return ISO_ERROR;
        u32 at = 0;
        while (at + 33 < SECTOR) {
            const u8 *record = bios_sector + at;
            const u32 length = record[0];
            if (length == 0) break; /* the rest of the sector is padding */
            const u32 id_length = record[32];
            if (length < 33 + id_length || at + length > SECTOR) break;
            if (name_matches(record + 33, id_length, name, name_length)) {
                *out_lba = bios_le32(record + 2);
                *out_size = bios_le32(record + 10);
                *is_dir = (record[25] & FLAG_DIRECTORY) != 0;
                return 0;
            }
            at += length;
        }
    }
    return ISO_NOT_FOUND;
}

int iso_find(const char *path, u32 *lba, u32 *size, int *is_dir) {
    if (cd_read_sectors(PVD_LBA, 1, bios_sector) != 0) return ISO_ERROR;
    if (bios_sector[0] != 1 || bios_strncasecmp((const char *)bios_sector + 1, "CD001", 5) != 0) {
        bios_printf("openbios: no ISO9660 volume on the disc\n");
        return ISO_ERROR;
    }
    u32 at = bios_le32(bios_sector + ROOT_RECORD + 2);
    u32 bytes = bios_le32(bios_sector + ROOT_RECORD + 10);
    int dir = 1;
    const char *p = path;
    while (*p == '/' || *p == '\\') ++p;
    while (*p) {
        if (!dir) return ISO_NOT_FOUND;
        u32 n = 0;
        while (p[n] && p[n] != '/' && p[n] != '\\') ++n;
        const int found = find_in_directory(at, bytes, p, n, &at, &bytes, &dir);
        if (found != 0) return found;
        p += n;
        while (*p == '/' || *p == '\\') ++p;
    }
    *lba = at;
    *size = bytes;
    *is_dir = dir;
    return 0;
}

int iso_read_head(u32 lba, u32 size, void *dst, u32 max) {
    const u32 wanted = size < max ? size : max;
    u8 *out = dst;
    for (u32 done = 0; done < wanted; done += SECTOR) {
        if (cd_read_sectors(lba + done / SECTOR, 1, bios_sector) != 0) return -1;
        const u32 piece = wanted - done < SECTOR ? wanted - done : SECTOR;
        memcpy(out + done, bios_sector, piece);
    }
    return (int)wanted;
}

int iso_read_file(u32 lba, u32 size, void *dst) {
    const u32 whole = size / SECTOR;
    if (whole && cd_read_sectors(lba, whole, dst) != 0) return -1;
    const u32 rest = size % SECTOR;
    if (rest) {
        if (cd_read_sectors(lba + whole, 1, bios_sector) != 0) return -1;
        memcpy((u8 *)dst + whole * SECTOR, bios_sector, rest);
    }
    return 0;
}
