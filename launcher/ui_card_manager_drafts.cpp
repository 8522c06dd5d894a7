// Memory Card Manager drafts: PS1 card images read into memory, their saves listed, copied and
// deleted in the draft, and written back after backups.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "launcher/content_hashes.h"
#include "launcher/ui_card_manager.h"
#include "launcher/ui_card_manager_state.h"

namespace card_manager_ui {

namespace {

constexpr size_t kCardSize = 131072;
constexpr size_t kBlockSize = 8192;
constexpr size_t kFrameSize = 128;
constexpr uint8_t kFirst = 0x51;
constexpr uint8_t kMiddle = 0x52;
constexpr uint8_t kLast = 0x53;
constexpr uint8_t kFree = 0xA0;
constexpr uint16_t kNoNext = 0xFFFF;

State s_state;

uint8_t* frame(Draft& d, int block) { return d.bytes.data() + static_cast<size_t>(block) * kFrameSize; }
const uint8_t* frame(const Draft& d, int block) { return d.bytes.data() + static_cast<size_t>(block) * kFrameSize; }

uint16_t next_of(const uint8_t* f) { return static_cast<uint16_t>(f[8] | (f[9] << 8)); }

void seal(uint8_t* f) {
    uint8_t x = 0;
    for (size_t i = 0; i < kFrameSize - 1; ++i) x ^= f[i];
    f[kFrameSize - 1] = x;
}

void free_frame(uint8_t* f) {
    std::memset(f, 0, kFrameSize);
    f[0] = kFree;
    f[8] = f[9] = 0xFF;
    seal(f);
}

// The blocks of the save starting at `first`, in chain order; empty when the chain is broken.
std::vector<int> chain(const Draft& d, int first) {
    std::vector<int> blocks;
    int block = first;
    while (block >= 1 && block <= 15 && blocks.size() < 15) {
        blocks.push_back(block);
        const uint16_t next = next_of(frame(d, block));
        if (next == kNoNext) return frame(d, block)[0] == (blocks.size() == 1 ? kFirst : kLast) ? blocks : std::vector<int>{};
        block = next + 1;
    }
    return {};
}

bool valid_image(const std::vector<uint8_t>& bytes) {
    return bytes.size() == kCardSize && bytes[0] == 'M' && bytes[1] == 'C';
}

Draft& draft(int card) {
    if (card < 0 || card > 1 || !valid_image(s_state.cards[card].bytes)) {
        throw std::runtime_error("No card is open on this side.");
    }
    return s_state.cards[card];
}

std::string file_name_of(const uint8_t* f) {
    return std::string(reinterpret_cast<const char*>(f + 10), strnlen(reinterpret_cast<const char*>(f + 10), 20));
}

bool read_file(const std::string& path, std::vector<uint8_t>* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Writes under a temporary name in the same folder, fsyncs and renames into place.
bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    const std::string tmp = path + ".tmp";
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote <= 0) break;
        done += static_cast<size_t>(wrote);
    }
    const bool ok = done == bytes.size() && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Keeps one verified copy of the disk card per content in the folder: an equal copy is reused.
bool back_up(const std::string& folder, const std::string& card_path) {
    std::vector<uint8_t> current;
    if (!read_file(card_path, &current)) return !exists(card_path);  // nothing on disk yet to keep
    const size_t slash = card_path.find_last_of('/');
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "-%08X.bak", zorvui_crc32_compute(current.data(), current.size()));
    const std::string copy = folder + "/" + card_path.substr(slash == std::string::npos ? 0 : slash + 1) + suffix;
    std::vector<uint8_t> kept;
    if (read_file(copy, &kept) && kept == current) return true;
    return write_file(copy, current) && read_file(copy, &kept) && kept == current;
}

}  // namespace

State& state() { return s_state; }

int load(int card, const char* path) {
    if (card < 0 || card > 1 || path == nullptr || path[0] == '\0') return 0;
    std::vector<uint8_t> bytes;
    if (!read_file(path, &bytes) || !valid_image(bytes)) {
        s_state.status = std::string("Not a PS1 memory card image: ") + path;
        return 0;
    }
    Draft& d = s_state.cards[card];
    d.bytes = std::move(bytes);
    d.path = path;
    d.revision += 1;
    d.dirty = false;
    return 1;
}

std::vector<SaveInfo> saves(int card) {
    std::vector<SaveInfo> list;
    if (card < 0 || card > 1 || !valid_image(s_state.cards[card].bytes)) return list;
    const Draft& d = s_state.cards[card];
    for (int block = 1; block <= 15; ++block) {
        const uint8_t* f = frame(d, block);
        if (f[0] != kFirst) continue;
        const std::vector<int> blocks = chain(d, block);
        if (blocks.empty()) continue;
        const uint8_t* header = d.bytes.data() + static_cast<size_t>(block) * kBlockSize;
        SaveInfo info;
        info.first_block = block;
        info.file_name = file_name_of(f);
        info.title = std::string(reinterpret_cast<const char*>(header + 4), strnlen(reinterpret_cast<const char*>(header + 4), 64));
        info.size = static_cast<size_t>(f[4] | (f[5] << 8) | (f[6] << 16) | (static_cast<uint32_t>(f[7]) << 24));
        info.blocks = blocks.size();
        info.icon_frames = header[0] == 'S' && header[1] == 'C' && header[2] >= 0x11 && header[2] <= 0x13 ? header[2] - 0x10u : 0;
        list.push_back(info);
    }
    return list;
}

void command(int op, int card, int save, int, const char*, bool, uint32_t revision) {
    Draft& d = draft(card);
    if (op == 1) {
        if (load(card, d.path.c_str()) == 0) throw std::runtime_error(s_state.status);
        return;
    }
    if (op != 3) throw std::runtime_error("Unknown card operation.");
    if (revision != d.revision) throw std::runtime_error("Save selection changed; select it again");
    const std::vector<int> blocks = save >= 1 && save <= 15 && frame(d, save)[0] == kFirst ? chain(d, save) : std::vector<int>{};
    if (blocks.empty()) throw std::runtime_error("The save is not on this card.");
    for (int block : blocks) free_frame(frame(d, block));
    d.revision += 1;
    d.dirty = true;
}

void copy_save(int from_card, int save, int to_card) {
    Draft& from = draft(from_card);
    Draft& to = draft(to_card);
    const std::vector<int> blocks = save >= 1 && save <= 15 && frame(from, save)[0] == kFirst ? chain(from, save) : std::vector<int>{};
    if (blocks.empty()) throw std::runtime_error("The save is not on this card.");
    const std::string name = file_name_of(frame(from, save));
    std::vector<int> free_blocks;
    for (int block = 1; block <= 15; ++block) {
        const uint8_t* f = frame(to, block);
        if (f[0] == kFirst && file_name_of(f) == name) {
            throw std::runtime_error("Memory Card " + std::to_string(to_card + 1) + " already holds " + name + ".");
        }
        if ((f[0] & 0xF0) == kFree) free_blocks.push_back(block);
    }
    if (free_blocks.size() < blocks.size()) {
        throw std::runtime_error("Not enough free blocks on Memory Card " + std::to_string(to_card + 1) + ".");
    }
    for (size_t i = 0; i < blocks.size(); ++i) {
        uint8_t* f = frame(to, free_blocks[i]);
        std::memcpy(f, frame(from, blocks[i]), kFrameSize);
        f[0] = i == 0 ? kFirst : i + 1 == blocks.size() ? kLast : kMiddle;
        const uint16_t next = i + 1 < blocks.size() ? static_cast<uint16_t>(free_blocks[i + 1] - 1) : kNoNext;
        f[8] = static_cast<uint8_t>(next & 0xFF);
        f[9] = static_cast<uint8_t>(next >> 8);
        seal(f);
        std::memcpy(to.bytes.data() + static_cast<size_t>(free_blocks[i]) * kBlockSize,
                    from.bytes.data() + static_cast<size_t>(blocks[i]) * kBlockSize, kBlockSize);
    }
    to.revision += 1;
    to.dirty = true;
}

int save_now(int card, const char* target) {
    if (card < 0 || card > 1 || !valid_image(s_state.cards[card].bytes)) {
        s_state.status = "No card is open on this side.";
        return 0;
    }
    Draft& d = s_state.cards[card];
    const bool save_as = target != nullptr && target[0] != '\0';
    const std::string path = save_as ? target : d.path;
    if (save_as && exists(path)) {
        s_state.status = "Save As target exists and is never overwritten: " + path;
        return 0;
    }
    for (int block = 1; block <= 15; ++block) {
        if (frame(d, block)[0] == kFirst && chain(d, block).empty()) {
            s_state.status = "Card has errors / unsupported features; it was not written.";
            return 0;
        }
    }
    if (s_state.backup[0].empty() || s_state.backup[1].empty() || s_state.backup[0] == s_state.backup[1]) {
        s_state.status = "Choose two backup locations before saving.";
        return 0;
    }
    for (const std::string& folder : s_state.backup) {
        if (!back_up(folder, d.path)) {
            s_state.status = "Backup failed in " + folder + "; the card was not written.";
            return 0;
        }
    }
    if (!write_file(path, d.bytes)) {
        s_state.status = "Could not write " + path;
        return 0;
    }
    d.path = path;
    d.dirty = false;
    s_state.status = "Memory Card " + std::to_string(card + 1) + " saved.";
    return 1;
}

void pick(int, int card, const char* path, std::function<void(const std::string&)> continuation) {
    s_state.choice.set = true;
    s_state.choice.card = card;
    s_state.choice.path = path != nullptr ? path : "";
    s_state.choice.continuation = std::move(continuation);
}

void continue_guard() {
    State& s = s_state;
    if (s.pending_action == 3 || s.pending_action == 4) {
        for (int card = 0; card < 2; ++card) {
            if (s.cards[card].dirty) {
                s.unsaved_card = card;
                return;
            }
        }
        if (s.pending_action == 4) s.quit_request = true;
        s.open = false;
        s.pending_action = 0;
        s.unsaved_card = -1;
        return;
    }
    if ((s.pending_action == 1 || s.pending_action == 2) && load(s.pending_card, s.pending_path.c_str()) != 0) {
        s.pending_action = 0;
        s.unsaved_card = -1;
        if (s.pending_continuation) s.pending_continuation();
        s.pending_continuation = nullptr;
    }
}

void open() { s_state.open = true; }
bool is_open() { return s_state.open; }
bool dirty(int card) { return card >= 0 && card <= 1 && s_state.cards[card].dirty; }
uint32_t revision(int card) { return card >= 0 && card <= 1 ? s_state.cards[card].revision : 0; }
const std::string& path(int card) { return s_state.cards[card == 1 ? 1 : 0].path; }
const std::string& status() { return s_state.status; }

void set_backup_folder(int location, const std::string& folder) {
    if (location == 0 || location == 1) s_state.backup[location] = folder;
}

bool intercept_close() {
    if (!dirty(0) && !dirty(1)) return false;
    s_state.pending_action = 4;
    s_state.pending_path.clear();
    s_state.pending_continuation = nullptr;
    s_state.open = true;
    continue_guard();
    return true;
}

void consume_pending_choice() {
    if (!s_state.choice.set) return;
    s_state.choice = PendingChoice{};  // the continuation is dropped unrun
    s_state.status = "No writable card service is available on this platform.";
}

bool take_quit_request() {
    const bool quit = s_state.quit_request;
    s_state.quit_request = false;
    return quit;
}

void shutdown() {
    if (s_state.instance != nullptr && s_state.service != nullptr && s_state.service->destroy != nullptr) {
        s_state.service->destroy(s_state.instance);
    }
    s_state = State{};
}

bool start_service(const ZorvLauncherCCardService* service) {
    shutdown();
    s_state.service = service;
    s_state.instance = service != nullptr && service->create != nullptr ? service->create() : nullptr;
    if (s_state.instance == nullptr) {
        s_state.status = "Cannot create card service";
        return false;
    }
    return true;
}

}  // namespace card_manager_ui
