// Overlay unit cache: file names, the folder scan without following links, the cache index that
// takes only units the product's user may trust, and the ABI preflight, which reads each unit's tag
// from its file without running it and marks a folder whose every unit carries this runtime's.
#include "runtime/overlay/overlay_cache.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/coherence/overlay_loader.h"
#include "runtime/env_switch.h"
#include "runtime/overlay/overlay_msg.h"
#include "runtime/overlay/overlay_unit_file.h"
#include "runtime/path_trust.h"

namespace {

std::vector<OverlayCacheEntry> s_cache_idx;
std::string s_root;
std::string s_title;
uint32_t s_config_hash = 0;
int s_abi_rejected = 0;

bool hex8(const char* text, uint32_t* out) {
    uint32_t value = 0;
    for (int i = 0; i < 8; ++i) {
        const char c = text[i];
        uint32_t digit;
        if (c >= '0' && c <= '9') digit = uint32_t(c - '0');
        else if (c >= 'A' && c <= 'F') digit = uint32_t(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f') digit = uint32_t(c - 'a' + 10);
        else return false;
        value = (value << 4) | digit;
    }
    *out = value;
    return true;
}

// The name's length and underscores alone, the test the index and publication apply first.
bool unit_name_shape(const char* name) {
    const size_t n = std::strlen(name);
    if (n == 20) return name[8] == '_';
    if (n == 29) return name[8] == '_' && name[17] == '_';
    return false;
}

// Opens `folder` as a directory without following a link at its last component.
DIR* open_folder(const char* folder) {
    const int fd = open(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return nullptr;
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) close(fd);
    return dir;
}

bool bios_resident(const char* unit_path) {
    std::string marker(unit_path);
    marker.replace(marker.size() - 3, 3, ".resident");
    struct stat st;
    if (lstat(marker.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    FILE* f = std::fopen(marker.c_str(), "rb");
    if (f == nullptr) return false;
    char head[256];
    const size_t n = std::fread(head, 1, 255, f);
    std::fclose(f);
    head[n] = '\0';
    return memmem(head, n, "psxzorv bios resident shard v1", 30) != nullptr;
}

struct FolderScan {
    uint8_t tier;
    bool full;
    int refused;  // units passed over as untrusted
};

int add_posix_cache_file(const PsxOverlayCacheDirEntry* e, void* user) {
    FolderScan* scan = static_cast<FolderScan*>(user);
    if (!unit_name_shape(e->name)) return 0;
    if (s_cache_idx.size() >= size_t(OVERLAY_CACHE_IDX_CAP)) {
        overlay_msg_record("*** CACHE INDEX FULL (%d): further DLLs near %s are being IGNORED \xE2\x80\x94 their regions will "
                           "run interpreted. Raise CACHE_IDX_CAP.",
                           OVERLAY_CACHE_IDX_CAP, e->path);
        scan->full = true;
        return 1;
    }
    if (overlay_cache_find(e->path) >= 0) return 0;
    if (const std::string why = overlay_unit_trust_problem(e->path, s_root, path_trust_user()); !why.empty()) {
        overlay_unit_refusal("refusing overlay unit " + std::string(e->path) + ": " + why);
        ++scan->refused;
        return 0;
    }
    OverlayCacheEntry entry{};
    entry.region = e->region;
    entry.region_crc = e->region_crc;
    entry.segment = overlay_cache_segment_of_path(e->path);
    entry.mtime = e->mtime;
    entry.tier = scan->tier;
    entry.bios_resident = bios_resident(e->path) ? 1 : 0;
    entry.loaded_check_stamp = -1;
    std::snprintf(entry.path, sizeof entry.path, "%s", e->path);
    s_cache_idx.push_back(entry);
    return 0;
}

std::string folder_of(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash == nullptr ? std::string() : std::string(path, size_t(slash - path));
}

// Reads the ABI tag of every indexed unit of `folder` unless its marker exists; a unit without ABI
// 37, or whose tag cannot be read, leaves the index (never the disk) and keeps the marker away, as
// do the `refused` units the scan passed over.
void abi_preflight_sweep(const std::string& folder, int refused) {
    char marker[OVERLAY_PATH_CAP + 32];
    std::snprintf(marker, sizeof marker, "%s/.abi_%08x.ok", folder.c_str(), unsigned(OVERLAY_ABI_TAG));
    struct stat st;
    if (lstat(marker, &st) == 0) return;
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    int rejected = 0;
    int kept = 0;
    for (size_t i = 0; i < s_cache_idx.size();) {
        const OverlayCacheEntry& entry = s_cache_idx[i];
        if (folder_of(entry.path) != folder) {
            ++i;
            continue;
        }
        // The scan took only trusted files; the tag is read from the file, none of its code runs.
        OverlayUnitFacts facts;
        const std::string why = overlay_unit_read_facts_at(entry.path, &facts);
        bool keep = false;
        if (!why.empty()) {
            overlay_msg_record("ABI preflight rejecting unloadable %s: %s", entry.path, why.c_str());
        } else {
            keep = facts.has_abi && facts.abi == uint32_t(OVERLAY_ABI_TAG);
            if (!keep) {
                overlay_msg_record("ABI/flavor mismatch: runtime=0x%X dll=0x%X; ABI tag 0x%X only; without pathname "
                                   "deletion: %s",
                                   unsigned(OVERLAY_ABI_TAG), unsigned(facts.abi), unsigned(OVERLAY_ABI_TAG), entry.path);
                ++s_abi_rejected;
                overlay_msg_mark_stale();
            }
        }
        if (keep) {
            ++kept;
            ++i;
            continue;
        }
        ++rejected;
        s_cache_idx[i] = s_cache_idx.back();
        s_cache_idx.pop_back();
    }
    if (rejected > 0) {
        overlay_msg_record("abi preflight: rejected %d stale DLL(s), kept %d in %s", rejected, kept, folder.c_str());
        return;
    }
    if (refused > 0) return;
    const int fd = open(marker, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) close(fd);
}

void warn_on_cgtag_mismatch(const char* tier) {
    const std::string tier_folder = s_root + "/" + s_title + "/" + tier + "/" + overlay_loader_arch_abi();
    char tag[64];
    overlay_cache_tag(tag, sizeof tag);
    char other[256];
    if (!psx_overlay_posix_find_other_cache_tag(tier_folder.c_str(), tag, other, sizeof other)) return;
    overlay_msg_record("*** OVERLAY CACHE HASH MISMATCH: this build reads %s/%s but shards exist under %s/%s. The "
                       "autocompile is writing to a DIFFERENT codegen/config hash than this runtime reads -> ALL "
                       "overlays run INTERPRETED (slow). Fix overlay_autocompile_cmd's --zorviler/--runtime-include to "
                       "match THIS build's framework.",
                       tier, tag, tier, other);
    overlay_msg_mark_stale();
}

}  // namespace

void overlay_unit_refusal(const std::string& line) {
    overlay_msg_record("%s", line.c_str());
    std::fprintf(stderr, "psxzorv: %s\n", line.c_str());
}

extern "C" int overlay_loader_abi_tag(void) { return OVERLAY_ABI_TAG; }
extern "C" int overlay_loader_codegen_ver(void) { return OVERLAY_CODEGEN_VER; }
extern "C" int overlay_loader_abi_rejected(void) { return s_abi_rejected; }

extern "C" int psx_overlay_cache_name_parse(const char* name, uint32_t* region, uint32_t* crc) {
    if (name == nullptr || !unit_name_shape(name)) return 0;
    const size_t n = std::strlen(name);
    uint32_t r = 0;
    uint32_t c = 0;
    uint32_t extra = 0;
    if (!hex8(name, &r) || !hex8(name + 9, &c)) return 0;
    if (n == 29 && !hex8(name + 18, &extra)) return 0;
    if (std::strcmp(name + n - 3, ".so") != 0) return 0;
    if (region != nullptr) *region = r;
    if (crc != nullptr) *crc = c;
    return 1;
}

extern "C" int psx_overlay_posix_scan_cache_dir(const char* folder, PsxOverlayCacheDirFn callback, void* user) {
    if (folder == nullptr) return 0;
    DIR* dir = open_folder(folder);
    if (dir == nullptr) return 0;
    int passed = 0;
    while (const dirent* d = readdir(dir)) {
        PsxOverlayCacheDirEntry e{};
        if (!psx_overlay_cache_name_parse(d->d_name, &e.region, &e.region_crc)) continue;
        const int n = std::snprintf(e.path, sizeof e.path, "%s/%s", folder, d->d_name);
        if (n < 0 || n > OVERLAY_PATH_CAP - 1) continue;
        struct stat st;
        // lstat: a link named like a unit is never taken, wherever it leads; the scan that takes
        // units says so.
        if (lstat(e.path, &st) != 0) continue;
        if (!S_ISREG(st.st_mode)) {
            if (callback != nullptr) {
                overlay_unit_refusal("refusing overlay unit " + std::string(e.path) + ": " + e.path +
                                     (S_ISLNK(st.st_mode) ? " is a symbolic link" : " is not a regular file"));
            }
            continue;
        }
        std::memcpy(e.name, d->d_name, std::strlen(d->d_name) + 1);  // at most 29 characters once parsed
        e.mtime = int64_t(st.st_mtime);
        ++passed;
        if (callback != nullptr && callback(&e, user) != 0) break;
    }
    closedir(dir);
    return passed;
}

extern "C" int psx_overlay_posix_find_other_cache_tag(const char* tier_folder, const char* tag, char* out, int out_size) {
    if (tier_folder == nullptr || tag == nullptr) return 0;
    DIR* dir = open_folder(tier_folder);
    if (dir == nullptr) return 0;
    int found = 0;
    while (const dirent* d = readdir(dir)) {
        if (std::strncmp(d->d_name, "cg", 2) != 0 || std::strcmp(d->d_name, tag) == 0) continue;
        const std::string sub = std::string(tier_folder) + "/" + d->d_name;
        if (psx_overlay_posix_scan_cache_dir(sub.c_str(), nullptr, nullptr) > 0) {
            if (out != nullptr && out_size > 0) std::snprintf(out, size_t(out_size), "%s", d->d_name);
            found = 1;
            break;
        }
    }
    closedir(dir);
    return found;
}

extern "C" void* psx_overlay_posix_library_open(const char* path, char* error, int error_size) {
    dlerror();
    void* handle = dlopen(path, RTLD_LOCAL | RTLD_NOW);
    if (handle == nullptr && error != nullptr && error_size > 0) {
        const char* why = dlerror();
        std::snprintf(error, size_t(error_size), "%s", why != nullptr ? why : "unknown dlopen error");
    }
    return handle;
}

extern "C" void* psx_overlay_posix_library_symbol(void* handle, const char* name) {
    return handle == nullptr ? nullptr : dlsym(handle, name);
}

extern "C" void* psx_overlay_posix_library_entry(void* handle, uint32_t address) {
    char name[16];
    std::snprintf(name, sizeof name, "func_%08X", unsigned(address));
    return psx_overlay_posix_library_symbol(handle, name);
}

extern "C" void psx_overlay_posix_library_close(void* handle) {
    if (handle != nullptr) dlclose(handle);
}

void overlay_cache_configure(const char* root, const char* title, uint32_t config_hash) {
    s_cache_idx.clear();
    s_root = std::string(root != nullptr ? root : "").substr(0, 511);
    s_title = std::string(title != nullptr ? title : "").substr(0, 63);
    s_config_hash = config_hash;
    s_abi_rejected = 0;
}

void overlay_cache_tag(char* out, int size) {
    std::snprintf(out, size_t(size), "cg%d_%08x_gc%08x_f%u", OVERLAY_CODEGEN_VER, unsigned(OVERLAY_CODEGEN_HASH),
                  unsigned(s_config_hash), unsigned(OVERLAY_FLAVOUR));
}

uint32_t overlay_cache_segment_of_path(const char* path) {
    const std::string folder = folder_of(path);
    const size_t slash = folder.rfind('/');
    const std::string last = slash == std::string::npos ? folder : folder.substr(slash + 1);
    if (strcasecmp(last.c_str(), "seg-kuseg") == 0) return 0x00000000u;
    if (strcasecmp(last.c_str(), "seg-kseg1") == 0) return 0xA0000000u;
    return 0x80000000u;
}

void overlay_cache_scan(void) {
    if (s_root.empty()) return;
    char tag[64];
    overlay_cache_tag(tag, sizeof tag);
    static const struct {
        const char* name;
        uint8_t priority;
    } kTiers[] = {{"gcc", 2}, {"tcc", 1}};
    for (const auto& tier : kTiers) {
        const std::string base = s_root + "/" + s_title + "/" + tier.name + "/" + overlay_loader_arch_abi() + "/" + tag;
        for (const char* sub : {"", "seg-kuseg", "seg-kseg1"}) {
            const std::string folder = *sub != '\0' ? base + "/" + sub : base;
            FolderScan scan{tier.priority, false, 0};
            psx_overlay_posix_scan_cache_dir(folder.c_str(), add_posix_cache_file, &scan);
            abi_preflight_sweep(folder, scan.refused);
        }
    }
    for (OverlayCacheEntry& entry : s_cache_idx) entry.bios_resident = bios_resident(entry.path) ? 1 : 0;
    if (s_cache_idx.empty()) {
        warn_on_cgtag_mismatch("gcc");
        warn_on_cgtag_mismatch("tcc");
    }
    if (env_switch_on("PSX_OVERLAY_CACHE_INVENTORY")) {
        std::fprintf(stderr, "overlay cache scan: %d shared library file(s) indexed [arch=%s]\n", int(s_cache_idx.size()),
                     overlay_loader_arch_abi());
        for (size_t i = 0; i < s_cache_idx.size(); ++i) {
            const OverlayCacheEntry& e = s_cache_idx[i];
            const char* slash = std::strrchr(e.path, '/');
            std::fprintf(stderr, "  [%d] %s (region=0x%08X, functions=%d%s)\n", int(i), slash ? slash + 1 : e.path,
                         unsigned(e.region), int(e.indexed_entries), e.bios_resident ? ", BIOS-resident" : "");
        }
    }
}

int overlay_cache_count(void) { return int(s_cache_idx.size()); }
OverlayCacheEntry* overlay_cache_entry(int index) {
    return index >= 0 && size_t(index) < s_cache_idx.size() ? &s_cache_idx[size_t(index)] : nullptr;
}
int overlay_cache_find(const char* path) {
    for (size_t i = 0; i < s_cache_idx.size(); ++i) {
        if (std::strcmp(s_cache_idx[i].path, path) == 0) return int(i);
    }
    return -1;
}
const char* overlay_cache_root(void) { return s_root.c_str(); }

void overlay_cache_note_abi_rejected(void) { ++s_abi_rejected; }
