// Password save record: "QVRPASS\0", version 1, twelve digits 1..8 and a check byte.
#include "launcher/setup/password_save.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "launcher/model/launcher_model.h"
#include "runtime/path_trust.h"

namespace {

constexpr size_t kRecordSize = 22;
constexpr char kMagic[8] = {'Q', 'V', 'R', 'P', 'A', 'S', 'S', '\0'};
constexpr uint8_t kCheckSeed = 0x5A;
constexpr uint8_t kCheckMultiplier = 31;

uint8_t check_byte(const uint8_t* digits) {
    uint8_t value = static_cast<uint8_t>(kCheckSeed ^ digits[0]);
    for (int i = 1; i < 12; ++i) value = static_cast<uint8_t>(static_cast<uint8_t>(value * kCheckMultiplier) ^ digits[i]);
    return value;
}

long record_offset(const ZorvLauncherCGameInfo* g) { return g->password_offset > 0 ? g->password_offset : 0; }

bool filled(const char* text) { return text != nullptr && text[0] != '\0'; }

void read_sidecar(LauncherModel* m, const ZorvLauncherCGameInfo* g) {
    FILE* file = std::fopen(g->password_sidecar_path, "rb");
    if (file == nullptr) return;
    uint8_t record[kRecordSize];
    const bool got = std::fseek(file, record_offset(g), SEEK_SET) == 0 &&
                     std::fread(record, 1, sizeof record, file) == sizeof record;
    std::fclose(file);
    if (!got || std::memcmp(record, kMagic, sizeof kMagic) != 0 || record[8] != 1) return;
    const uint8_t* d = record + 9;
    for (int i = 0; i < 12; ++i) {
        if (d[i] < 1 || d[i] > 8) return;
    }
    if (check_byte(d) != record[21]) return;
    std::snprintf(m->password, sizeof m->password, "%u%u%u%u-%u%u%u%u-%u%u%u%u", d[0], d[1], d[2], d[3], d[4], d[5],
                  d[6], d[7], d[8], d[9], d[10], d[11]);
}

void read_text_file(LauncherModel* m, const char* path) {
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return;
    char line[128] = {};
    if (std::fgets(line, sizeof line, file) != nullptr) line[std::strcspn(line, "\r\n")] = '\0';
    std::fclose(file);
    copy_str(m->password, sizeof m->password, line);
}

bool write_sidecar(const ZorvLauncherCGameInfo* g, const uint8_t* digits) {
    uint8_t record[kRecordSize];
    std::memcpy(record, kMagic, sizeof kMagic);
    record[8] = 1;
    std::memcpy(record + 9, digits, 12);
    record[21] = check_byte(digits);
    const int fd = path_create_descriptor(g->password_sidecar_path, O_RDWR);
    if (fd < 0) return false;
    const off_t offset = record_offset(g);
    off_t minimum = g->password_file_size < 1 ? 2048 : g->password_file_size;
    if (offset + static_cast<off_t>(kRecordSize) > minimum) minimum = offset + static_cast<off_t>(kRecordSize);
    const off_t size = lseek(fd, 0, SEEK_END);
    bool ok = size >= 0 && (size >= minimum || ftruncate(fd, minimum) == 0);
    ok = ok && pwrite(fd, record, sizeof record, offset) == static_cast<ssize_t>(sizeof record);
    return close(fd) == 0 && ok;
}

}  // namespace

extern "C" void launcher_model_password_reload(LauncherModel* m) {
    if (m == nullptr) return;
    m->password[0] = '\0';
    const ZorvLauncherCGameInfo* g = m->game;
    if (g == nullptr) return;
    if (filled(g->password_sidecar_path)) {
        read_sidecar(m, g);
    } else if (filled(g->password_text_path)) {
        read_text_file(m, g->password_text_path);
    }
}

extern "C" void launcher_model_password_commit(LauncherModel* m, const char* text) {
    if (m == nullptr || m->game == nullptr || text == nullptr) return;
    const ZorvLauncherCGameInfo* g = m->game;
    if (filled(g->password_sidecar_path)) {
        uint8_t digits[12];
        int count = 0;
        for (const char* c = text; *c != '\0'; ++c) {
            if (*c == ' ' || *c == '\t' || *c == '\r' || *c == '\n' || *c == '-') continue;
            if (*c < '1' || *c > '8' || count == 12) return;
            digits[count++] = static_cast<uint8_t>(*c - '0');
        }
        if (count != 12) return;
        write_sidecar(g, digits);
    } else if (filled(g->password_text_path)) {
        FILE* file = path_create_file(g->password_text_path, "wb");
        if (file == nullptr) return;
        std::fprintf(file, "%s\n", text);
        std::fclose(file);
    } else {
        return;
    }
    launcher_model_password_reload(m);
}
