// Memory-card images: formatting, loading with the extension tail, sector access and publishing.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "devices/sio/memcard_internal.h"
#include "runtime/atomic_write.h"
#include "runtime/path_trust.h"

MemcardSlot g_memcard_slots[2];
MemcardExtensionCodec g_memcard_load_hook = nullptr;
MemcardExtensionCodec g_memcard_encode_hook = nullptr;
int32_t g_memcard_replay_installed = 0;

namespace {

void set_sector_checksum(uint8_t* sector) {
    uint8_t sum = 0;
    for (int i = 0; i < 127; ++i) sum ^= sector[i];
    sector[127] = sum;
}

bool write_all(FILE* file, const uint8_t* bytes, size_t length) {
    return length == 0 || std::fwrite(bytes, 1, length, file) == length;
}

// The tail after the image: at most 131,072 bytes; anything else is a tail-read error.
void read_tail(MemcardSlot* slot, FILE* file) {
    const int first = std::fgetc(file);
    if (first == EOF) {
        if (std::ferror(file)) slot->tail_error = 1;
        return;
    }
    uint8_t* buffer = static_cast<uint8_t*>(std::malloc(MEMCARD_TAIL_MAX + 1));
    if (buffer == nullptr) {
        slot->tail_error = 1;
        return;
    }
    buffer[0] = uint8_t(first);
    const size_t more = std::fread(buffer + 1, 1, MEMCARD_TAIL_MAX, file);
    const size_t length = more + 1;
    if (std::ferror(file) || length > MEMCARD_TAIL_MAX) {
        std::free(buffer);
        slot->tail_error = std::ferror(file) ? 1 : MEMCARD_TAIL_TOO_LONG;
        return;
    }
    slot->tail = buffer;
    slot->tail_length = int32_t(length);
}

}  // namespace

void memcard_drop_tail(MemcardSlot* slot) {
    std::free(slot->tail);
    slot->tail = nullptr;
    slot->tail_length = 0;
}

void memcard_clear_slot(MemcardSlot* slot) { std::memset(slot, 0, sizeof *slot); }

bool memcard_set_path(MemcardSlot* slot, const char* path) {
    const size_t length = std::strlen(path);
    if (length >= sizeof slot->path) return false;
    std::memcpy(slot->path, path, length + 1);
    return true;
}

void memcard_reset_all(void) {
    for (MemcardSlot& slot : g_memcard_slots) {
        memcard_drop_tail(&slot);
        memcard_clear_slot(&slot);
    }
    g_memcard_load_hook = g_memcard_encode_hook = nullptr;
    g_memcard_replay_installed = 0;
}

extern "C" void memcard_format(uint8_t* image) {
    std::memset(image, 0, MEMCARD_IMAGE_BYTES);
    image[0] = 'M';
    image[1] = 'C';
    set_sector_checksum(image);
    for (int n = 1; n <= 15; ++n) {
        uint8_t* frame = image + n * MEMCARD_SECTOR_BYTES;
        frame[0] = 0xA0;
        frame[8] = frame[9] = 0xFF;
        set_sector_checksum(frame);
    }
    for (int n = 16; n <= 35; ++n) {
        uint8_t* frame = image + n * MEMCARD_SECTOR_BYTES;
        std::memset(frame, 0xFF, 4);
        frame[8] = frame[9] = 0xFF;
        set_sector_checksum(frame);
    }
    std::memcpy(image + 63 * MEMCARD_SECTOR_BYTES, image, MEMCARD_SECTOR_BYTES);
    std::memset(image + 64 * MEMCARD_SECTOR_BYTES, 0xFF, (MEMCARD_SECTORS - 64) * MEMCARD_SECTOR_BYTES);
}

extern "C" int memcard_format_file(const char* path) {
    if (path == nullptr || path[0] == '\0') return -1;
    uint8_t* image = static_cast<uint8_t*>(std::malloc(MEMCARD_IMAGE_BYTES));
    if (image == nullptr) return -1;
    memcard_format(image);
    FILE* file = path_create_file(path, "wb");
    int result = -1;
    if (file != nullptr) {
        const bool written = write_all(file, image, MEMCARD_IMAGE_BYTES) && std::fflush(file) == 0;
        result = (std::fclose(file) == 0 && written) ? 0 : -1;
    }
    std::free(image);
    return result;
}

extern "C" int load_card_image(int slot_index, FILE* file) {
    if (slot_index < 0 || slot_index > 1 || file == nullptr) return -1;
    MemcardSlot* slot = &g_memcard_slots[slot_index];
    if (std::fread(slot->image, 1, MEMCARD_IMAGE_BYTES, file) != MEMCARD_IMAGE_BYTES) return -1;
    memcard_drop_tail(slot);
    slot->tail_error = 0;
    read_tail(slot, file);
    if (g_memcard_load_hook != nullptr) {
        slot->codec_error = g_memcard_load_hook(slot_index, slot->image, slot->tail, slot->tail_length) < 0 ? 1 : 0;
    } else {
        slot->codec_error = 0;
    }
    return 0;
}

extern "C" int memcard_read_sector(int slot, int sector, uint8_t* out) {
    if (slot < 0 || slot > 1 || sector < 0 || sector >= MEMCARD_SECTORS || !g_memcard_slots[slot].present) return -1;
    std::memcpy(out, g_memcard_slots[slot].image + sector * MEMCARD_SECTOR_BYTES, MEMCARD_SECTOR_BYTES);
    return 0;
}

extern "C" int memcard_write_sector(int slot, int sector, const uint8_t* in) {
    if (slot < 0 || slot > 1 || sector < 0 || sector >= MEMCARD_SECTORS || !g_memcard_slots[slot].present) return -1;
    std::memcpy(g_memcard_slots[slot].image + sector * MEMCARD_SECTOR_BYTES, in, MEMCARD_SECTOR_BYTES);
    g_memcard_slots[slot].dirty = 1;
    return 0;
}

int publish_card(const char* path, const uint8_t* image, const uint8_t* tail, int32_t tail_length,
                 const char** reason) {
    const char* unused = nullptr;
    if (reason == nullptr) reason = &unused;
    *reason = "the card file could not be written";
    // A linked card is written at the link's end, so the link stays; a protected card is the
    // player's choice and is never replaced.
    char target[600];
    if (!atomic_write_target(path, target, sizeof target)) return -1;
    if (atomic_write_protected(target)) {
        *reason = "the card file is write-protected";
        return -1;
    }
    std::string temporary;
    const int fd = open_fresh_temporary(target, 0600, &temporary);
    if (fd < 0) return -1;
    const char* temp = temporary.c_str();
    atomic_write_keep_mode(fd, target);
    FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        close(fd);
        unlink(temp);
        return -1;
    }
    bool ok = write_all(file, image, MEMCARD_IMAGE_BYTES);
    if (ok && tail_length > 0) ok = write_all(file, tail, size_t(tail_length));
    if (!ok || std::fflush(file) != 0) {
        std::fclose(file);
        unlink(temp);
        return -1;
    }
    const bool synced = fsync(fileno(file)) == 0;
    const bool closed = std::fclose(file) == 0;
    if (!synced || !closed || std::rename(temp, target) != 0) {
        unlink(temp);
        return -1;
    }
    atomic_write_sync_folder(target);
    return 0;
}

extern "C" void memcard_flush(int slot_index) {
    if (slot_index < 0 || slot_index > 1 || g_memcard_replay_installed) return;
    MemcardSlot* slot = &g_memcard_slots[slot_index];
    if (!slot->dirty || slot->path[0] == '\0') return;
    // One line when a card stops saving, not one per sector of the guest's save.
    const auto refuse = [slot, slot_index](int result, const char* reason) {
        if (slot->last_flush == 0) {
            std::fprintf(stderr, "psxzorv: memory card %d not saved: %s (%s)\n", slot_index + 1, reason, slot->path);
        }
        slot->last_flush = result;
    };
    if (slot->tail_error || slot->codec_error) {
        refuse(-2, slot->tail_error == MEMCARD_TAIL_TOO_LONG ? "the card file is longer than a card and its "
                                                                "extension part, which would be lost"
                   : slot->tail_error ? "the card file's extension part could not be read, and would be lost"
                                      : "the card's extension part was read without the extension codec now in use");
        return;
    }
    uint8_t* encoded = nullptr;
    int32_t encoded_length = 0;
    if (g_memcard_encode_hook != nullptr) {
        encoded = static_cast<uint8_t*>(std::malloc(MEMCARD_TAIL_MAX));
        if (encoded == nullptr) {
            refuse(-1, "out of memory");
            return;
        }
        encoded_length = g_memcard_encode_hook(slot_index, slot->image, encoded, MEMCARD_TAIL_MAX);
        if (encoded_length < 0 || encoded_length > MEMCARD_TAIL_MAX) {
            std::free(encoded);
            refuse(-2, "the extension codec refused the card");
            return;
        }
    }
    const uint8_t* tail = encoded != nullptr ? encoded : slot->tail;
    const int32_t tail_length = encoded != nullptr ? encoded_length : slot->tail_length;
    const char* reason = nullptr;
    const int result = publish_card(slot->path, slot->image, tail, tail_length, &reason);
    if (result != 0) {
        std::free(encoded);
        refuse(result, reason);
        return;
    }
    slot->dirty = 0;
    if (encoded != nullptr) {
        memcard_drop_tail(slot);
        slot->tail = encoded;
        slot->tail_length = encoded_length;
    }
    slot->last_flush = 0;
}

extern "C" void memcard_flush_all(void) {
    memcard_flush(0);
    memcard_flush(1);
}

extern "C" int memcard_last_flush_result(int slot) {
    return (slot < 0 || slot > 1) ? -1 : g_memcard_slots[slot].last_flush;
}

extern "C" int memcard_is_present(int slot) { return (slot < 0 || slot > 1) ? 0 : g_memcard_slots[slot].present; }
