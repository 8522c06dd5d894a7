/* Files on the disc for programs: open (B0:32), read (B0:34) and close (B0:36) of "cdrom:" paths. */
#include "bios.h"

enum { MAX_FILES = 4, SECTOR = 2048, MODE_READ = 1 };

struct OpenFile {
    u32 used, lba, size, position;
};
static struct OpenFile files[MAX_FILES];

static struct OpenFile *file_of(int fd) { return fd >= 0 && fd < MAX_FILES && files[fd].used ? &files[fd] : 0; }

int bios_file_open(const char *name, u32 mode) {
    if (!name || bios_strncasecmp(name, "cdrom:", 6) != 0 || !(mode & MODE_READ)) return -1;
    char path[66];
    u32 n = 0;
    for (const char *p = name + 6; *p && *p != ';' && n + 1 < sizeof path; ++p) path[n++] = *p;
    path[n] = 0;
    int fd = 0;
    while (fd < MAX_FILES && files[fd].used) ++fd;
    if (fd == MAX_FILES) return -1;
    u32 lba, size;
    int is_dir;
    if (iso_find(path, &lba, &size, &is_dir) != 0 || is_dir) return -1;
    files[fd] = (struct OpenFile){1, lba, size, 0};
    return fd;
}

int bios_file_read(int fd, void *dst, u32 length) {
    struct OpenFile *f = file_of(fd);
    if (!f) return -1;
    const u32 left = f->size - f->position;
    if (length > left) length = left;
    u8 *out = dst;
    for (u32 done = 0; done < length;) {
        const u32 sector = f->lba + f->position / SECTOR, offset = f->position % SECTOR;
        u32 piece = SECTOR - offset;
        if (piece > length - done) piece = length - done;
        if (cd_read_sectors(sector, 1, bios_sector) != 0) return -1;
        memcpy(out + done, bios_sector + offset, piece);
        done += piece;
        f->position += piece;
    }
    return (int)length;
}

int bios_file_close(int fd) {
    struct OpenFile *f = file_of(fd);
    if (!f) return -1;
    f->used = 0;
    return fd;
}
