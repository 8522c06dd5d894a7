// Memory-card service: two card drafts with revisions, single-save operations and Save Card with
// backups, written through the memory-card writer's crash-safe publish.
#include "launcher/card_manager/card_service.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "devices/sio/memcard.h"
#include "launcher/card_manager/card_image.h"
#include "runtime/atomic_write.h"
#include "runtime/crc32.h"

namespace {

struct Slot {
    bool loaded = false;
    std::vector<uint8_t> draft;
    std::vector<uint8_t> disk;  // the file's bytes when it was opened or last saved
    std::string path;
    bool writable = false;
    uint64_t revision = 0;
    card_image::Listing listing;
    // Storage behind the view, rebuilt by each view call.
    std::string message;
    std::vector<std::string> texts;
    std::vector<ZorvLauncherCCardSave> saves;
    ZorvLauncherCCardView view{};
};

struct Service {
    Slot cards[2];
    std::string backup[2];
    uint64_t next_revision = 0;  // revisions never repeat within an instance
};

std::string card_name(int card) { return "Memory Card " + std::to_string(card + 1); }

// The largest single-save file: its header frame and fifteen blocks.
constexpr size_t kMcsMaxBytes = card_image::kFrameBytes + 15 * card_image::kBlockBytes;

enum class Read { kOk, kTooLong, kFailed };

// The bytes of a regular file of at most `limit` bytes. A longer file is not read (kTooLong); a
// folder, a device, a pipe or a file that cannot be opened is kFailed with *why set.
Read read_file(const std::string& path, size_t limit, std::vector<uint8_t>* out, std::string* why = nullptr) {
    std::string unused;
    if (why == nullptr) why = &unused;
    out->clear();
    // Not blocking: opening a pipe waits for a writer otherwise.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *why = std::strerror(errno);
        return Read::kFailed;
    }
    Read result = Read::kOk;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        *why = std::strerror(errno);
        result = Read::kFailed;
    } else if (S_ISDIR(st.st_mode)) {
        *why = "it is a folder";
        result = Read::kFailed;
    } else if (!S_ISREG(st.st_mode)) {
        *why = "it is not a regular file";
        result = Read::kFailed;
    } else if (uint64_t(st.st_size) > limit) {
        result = Read::kTooLong;
    } else {
        // One byte more than allowed tells a file that grew since fstat.
        out->resize(limit + 1);
        size_t have = 0;
        while (have < out->size()) {
            const ssize_t n = ::read(fd, out->data() + have, out->size() - have);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                if (n < 0) {
                    *why = std::strerror(errno);
                    result = Read::kFailed;
                }
                break;
            }
            have += size_t(n);
        }
        out->resize(have);
        if (have > limit) result = Read::kTooLong;
    }
    ::close(fd);
    if (result != Read::kOk) out->clear();
    return result;
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

void changed(Service& s, Slot& slot) {
    slot.revision = ++s.next_revision;
    slot.listing = card_image::read(slot.draft);
}

Slot& loaded_slot(Service& s, int card) {
    if (card < 0 || card > 1) throw std::runtime_error("There is no memory card slot " + std::to_string(card + 1) + ".");
    if (!s.cards[card].loaded) throw std::runtime_error("No card is open as " + card_name(card) + ".");
    return s.cards[card];
}

Slot& editable_slot(Service& s, int card) {
    Slot& slot = loaded_slot(s, card);
    if (!slot.listing.structure_ok) {
        throw std::runtime_error(card_name(card) + " has errors or unsupported features; it can only be inspected.");
    }
    return slot;
}

void check_revision(const Slot& slot, uint64_t revision) {
    if (revision != slot.revision) throw std::runtime_error("The card changed since this save was chosen; select it again.");
}

const card_image::SaveEntry& save_at(const Slot& slot, uint64_t index) {
    if (index >= slot.listing.saves.size()) throw std::runtime_error("That save is no longer on the card; select it again.");
    return slot.listing.saves[index];
}

void open_card(Service& s, int card, const std::string& path) {
    if (card < 0 || card > 1) throw std::runtime_error("There is no memory card slot " + std::to_string(card + 1) + ".");
    if (path.empty()) throw std::runtime_error("No card file was chosen.");
    std::vector<uint8_t> bytes;
    std::string why;
    const Read read = read_file(path, card_image::kCardBytes, &bytes, &why);
    if (read == Read::kFailed) throw std::runtime_error("Cannot read " + path + ": " + why);
    if (read == Read::kTooLong || bytes.size() != card_image::kCardBytes) {
        throw std::runtime_error("Not a 128 KiB PS1 memory card image: " + path);
    }
    Slot& slot = s.cards[card];
    slot.loaded = true;
    slot.draft = bytes;
    slot.disk = std::move(bytes);
    slot.path = path;
    char target[600];
    slot.writable = atomic_write_target(path.c_str(), target, sizeof target) != 0 && atomic_write_protected(target) == 0;
    changed(s, slot);
}

// One verified copy of the card file's current bytes per folder; an equal copy already there is
// reused, a different file under the same name is never replaced.
void back_up(const std::string& folder, const Slot& slot) {
    const std::string base = std::filesystem::path(slot.path).stem().string();
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, "-%08X.mcd", crc32_compute(slot.disk.data(), slot.disk.size()));
    const std::string copy = folder + "/" + base + suffix;
    std::vector<uint8_t> kept;
    const Read there = read_file(copy, card_image::kCardBytes, &kept);
    if (there != Read::kFailed) {
        if (there == Read::kOk && kept == slot.disk) return;
        throw std::runtime_error("A different backup already exists at " + copy + "; the card was not written.");
    }
    const char* reason = nullptr;
    if (publish_card(copy.c_str(), slot.disk.data(), nullptr, 0, &reason) != 0 ||
        read_file(copy, card_image::kCardBytes, &kept) != Read::kOk || kept != slot.disk) {
        throw std::runtime_error("The backup in " + folder + " could not be written and verified (" +
                                 (reason != nullptr ? reason : "read-back differs") + "); the card was not written.");
    }
}

void save_card(Service& s, int card, const std::string& target, bool save_as) {
    Slot& slot = editable_slot(s, card);
    if (save_as && exists(target)) throw std::runtime_error("Save As never replaces an existing file: " + target);
    if (!save_as && !slot.writable) throw std::runtime_error("Disk file is read-only: use Save Card As.");
    if (s.backup[0].empty() || s.backup[1].empty()) {
        throw std::runtime_error("Choose the primary and secondary backup folders before saving.");
    }
    struct stat a {}, b {};
    if (::stat(s.backup[0].c_str(), &a) != 0 || ::stat(s.backup[1].c_str(), &b) != 0 ||
        (a.st_dev == b.st_dev && a.st_ino == b.st_ino)) {
        throw std::runtime_error("The two backup folders must exist and be different folders.");
    }
    // The file must still hold what was opened: a card changed behind the manager is not overwritten.
    // Save As writes a new file and leaves that one alone, so it keeps a draft whose file changed or
    // vanished; the backups hold the bytes as they were opened.
    std::vector<uint8_t> now;
    if (!save_as && (read_file(slot.path, card_image::kCardBytes, &now) != Read::kOk || now != slot.disk)) {
        throw std::runtime_error(card_name(card) + " changed on disk since it was opened; use Refresh before saving.");
    }
    back_up(s.backup[0], slot);
    back_up(s.backup[1], slot);
    const char* reason = nullptr;
    if (publish_card(target.c_str(), slot.draft.data(), nullptr, 0, &reason) != 0) {
        throw std::runtime_error("Cannot write " + target + ": " + (reason != nullptr ? reason : "write failed"));
    }
    slot.disk = slot.draft;
    if (save_as) {
        slot.path = target;
        slot.writable = true;
    }
}

void set_backup(Service& s, int which, const std::string& folder) {
    std::error_code ec;
    if (folder.empty() || !std::filesystem::is_directory(folder, ec)) {
        throw std::runtime_error("Not a folder: " + folder);
    }
    s.backup[which] = std::filesystem::absolute(folder, ec).lexically_normal().string();
}

void run(Service& s, const ZorvLauncherCCardRequest& r) {
    const std::string path = r.path != nullptr ? r.path : "";
    switch (r.op) {
        case ZORV_CARD_OPEN:
            open_card(s, r.card, path);
            return;
        case ZORV_CARD_DISCARD: {
            Slot& slot = loaded_slot(s, r.card);
            slot.draft = slot.disk;
            changed(s, slot);
            return;
        }
        case ZORV_CARD_COPY: {
            Slot& from = editable_slot(s, r.card);
            check_revision(from, r.revision);
            const card_image::SaveEntry& save = save_at(from, r.save_index);
            if (r.target == r.card) throw std::runtime_error("The save is already on " + card_name(r.card) + ".");
            Slot& to = editable_slot(s, r.target);
            card_image::copy_save(from.draft, save, to.draft, r.target);
            changed(s, to);
            return;
        }
        case ZORV_CARD_DELETE: {
            Slot& slot = editable_slot(s, r.card);
            if (r.confirmed != 1) throw std::runtime_error("Deleting a save needs the player's confirmation.");
            check_revision(slot, r.revision);
            card_image::delete_save(slot.draft, save_at(slot, r.save_index));
            changed(s, slot);
            return;
        }
        case ZORV_CARD_IMPORT: {
            Slot& slot = editable_slot(s, r.card);
            std::vector<uint8_t> mcs;
            std::string why;
            const Read read = path.empty() ? Read::kFailed : read_file(path, kMcsMaxBytes, &mcs, &why);
            if (read == Read::kFailed) throw std::runtime_error("Cannot read " + path + (why.empty() ? "" : ": " + why));
            if (read == Read::kTooLong) throw std::runtime_error("Not a PS1 single-save (MCS) file.");
            card_image::import_mcs(mcs, slot.draft, r.card);
            changed(s, slot);
            return;
        }
        case ZORV_CARD_EXPORT: {
            Slot& slot = editable_slot(s, r.card);
            check_revision(slot, r.revision);
            const std::vector<uint8_t> mcs = card_image::export_mcs(slot.draft, save_at(slot, r.save_index));
            if (path.empty()) throw std::runtime_error("No MCS file was chosen.");
            if (exists(path)) throw std::runtime_error("Export never replaces an existing file: " + path);
            std::string error;
            if (!psx::atomic_write_file(path, std::string_view(reinterpret_cast<const char*>(mcs.data()), mcs.size()), &error)) {
                throw std::runtime_error(error);
            }
            return;
        }
        case ZORV_CARD_SAVE:
        case ZORV_CARD_SAVE_AS: {
            if (r.confirmed != 1) throw std::runtime_error("Saving a card needs the player's confirmation.");
            Slot& slot = loaded_slot(s, r.card);
            check_revision(slot, r.revision);
            const bool save_as = r.op == ZORV_CARD_SAVE_AS;
            if (save_as && path.empty()) throw std::runtime_error("No file was chosen for Save Card As.");
            save_card(s, r.card, save_as ? path : slot.path, save_as);
            return;
        }
        case ZORV_CARD_BACKUP_PRIMARY:
        case ZORV_CARD_BACKUP_SECONDARY:
            set_backup(s, r.op == ZORV_CARD_BACKUP_PRIMARY ? 0 : 1, path);
            return;
        default:
            throw std::runtime_error("Unknown card operation " + std::to_string(r.op) + ".");
    }
}

void* service_create() { return new (std::nothrow) Service; }

void service_destroy(void* instance) { delete static_cast<Service*>(instance); }

const ZorvLauncherCCardView* service_view(void* instance, int32_t card) {
    if (instance == nullptr || card < 0 || card > 1) return nullptr;
    Slot& slot = static_cast<Service*>(instance)->cards[card];
    const card_image::Listing& l = slot.listing;
    slot.message = slot.loaded && !l.structure_ok ? l.problem : "";
    slot.texts.clear();
    slot.texts.reserve(l.saves.size() * 5);
    slot.saves.assign(l.saves.size(), ZorvLauncherCCardSave{});
    for (size_t i = 0; i < l.saves.size(); ++i) {
        const card_image::SaveEntry& e = l.saves[i];
        const std::string& name = e.file_name;
        const char region = name.size() >= 2 ? name[1] : ' ';
        slot.texts.push_back(name);
        slot.texts.push_back(card_image::title_utf8(e.raw_title));
        slot.texts.push_back(region == 'I' ? "Japan" : region == 'A' ? "North America" : region == 'E' ? "Europe" : "");
        slot.texts.push_back(name.size() >= 12 ? name.substr(2, 10) : "");
        slot.texts.push_back(e.raw_title);
        ZorvLauncherCCardSave& out = slot.saves[i];
        out.file_name = slot.texts[i * 5].c_str();
        out.title = slot.texts[i * 5 + 1].c_str();
        out.region = slot.texts[i * 5 + 2].c_str();
        out.game_id = slot.texts[i * 5 + 3].c_str();
        out.raw_title = slot.texts[i * 5 + 4].c_str();
        out.size = e.size;
        out.block_count = static_cast<uint32_t>(e.blocks.size());
        out.icon_frame_count = e.icon_frame_count;
        for (size_t f = 0; f < 3; ++f) std::memcpy(out.icon_frames[f], e.icons[f].data(), 1024);
    }
    ZorvLauncherCCardView& v = slot.view;
    v = ZorvLauncherCCardView{};
    v.path = slot.path.c_str();
    v.unavailable = "";
    v.message = slot.message.c_str();
    v.loaded = slot.loaded ? 1 : 0;
    v.valid = slot.loaded && l.valid ? 1 : 0;
    v.structure_ok = slot.loaded && l.structure_ok ? 1 : 0;
    v.writable = slot.loaded && slot.writable ? 1 : 0;
    v.dirty = slot.loaded && slot.draft != slot.disk ? 1 : 0;
    v.free_blocks = l.free_blocks;
    v.block_mask = l.used_mask;
    v.revision = slot.revision;
    v.save_count = slot.saves.size();
    v.saves = slot.saves.empty() ? nullptr : slot.saves.data();
    return &v;
}

int32_t service_command(void* instance, const ZorvLauncherCCardRequest* request, char* error, size_t size) {
    std::string message;
    try {
        if (instance == nullptr || request == nullptr) throw std::runtime_error("No card service");
        run(*static_cast<Service*>(instance), *request);
        return 1;
    } catch (const std::exception& e) {
        message = e.what();
    }
    if (error != nullptr && size > 0) std::snprintf(error, size, "%s", message.c_str());
    return 0;
}

const char* service_backup_folder(void* instance, int32_t which) {
    if (instance == nullptr || which < 0 || which > 1) return nullptr;
    return static_cast<Service*>(instance)->backup[which].c_str();
}

const ZorvLauncherCCardService kService = {1, service_create, service_destroy, service_view, service_command,
                                           service_backup_folder};

}  // namespace

extern "C" const ZorvLauncherCCardService* psx_card_service(void) { return &kService; }
