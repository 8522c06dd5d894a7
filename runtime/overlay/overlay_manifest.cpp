// Overlay manifests: a byte-by-byte reader of ".ranges" files that refuses anything it does not
// fully understand, and the tests that decide whether guest RAM still holds a unit's code.
#include "runtime/overlay/overlay_manifest.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "runtime/crc32.h"
#include "runtime/memory/dirty_ram.h"
#include "runtime/memory/memory.h"

namespace {

constexpr uint32_t kPhys = 0x1FFFFFFFu;
constexpr uint32_t kRamSpan = 0x800000u;
constexpr size_t kLineStored = 159;
constexpr size_t kLineMax = 128;

uint32_t s_last_resident_crc = 0;

bool blank(uint8_t c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

int hex_digit(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads exactly `n` fields of at most `digits` hexadecimal digits each, separated by blanks, with
// nothing but blanks after the last.
bool read_fields(const char* p, const char* end, int n, int digits, uint64_t* out) {
    for (int f = 0; f < n; ++f) {
        if (p == end || !blank(uint8_t(*p))) return false;
        while (p != end && blank(uint8_t(*p))) ++p;
        uint64_t value = 0;
        int count = 0;
        while (p != end && !blank(uint8_t(*p))) {
            const int d = hex_digit(uint8_t(*p));
            if (d < 0 || ++count > digits) return false;
            value = (value << 4) | uint64_t(d);
            ++p;
        }
        if (count == 0) return false;
        out[f] = value;
    }
    while (p != end) {
        if (!blank(uint8_t(*p))) return false;
        ++p;
    }
    return true;
}

bool valid_segment(uint32_t segment) {
    return segment == 0x00000000u || segment == 0x80000000u || segment == 0xA0000000u;
}

struct Parse {
    std::vector<OverlayManifestEntry> entries;
    bool error = false;
    bool seen_record = false;
    bool seen_s = false;
    bool seen_p = false;
    int headers = 0;
    int provenance = 0;
    uint32_t segment = 0x80000000u;
};

void parse_line(Parse& st, const char* line, size_t length, uint64_t* pair_id, int* has_pair_id) {
    static const char kHeader[] = "# psxzorv overlay provenance ";
    size_t text = length;
    if (text > 0 && line[text - 1] == '\r') --text;
    if (text >= sizeof kHeader - 1 && std::memcmp(line, kHeader, sizeof kHeader - 1) == 0) {
        const char* name = line + sizeof kHeader - 1;
        const size_t n = text - (sizeof kHeader - 1);
        if (++st.headers > 1) st.provenance = -1;
        else if (n == 9 && std::memcmp(name, "hosted-v1", 9) == 0) st.provenance = 1;
        else if (n == 9 && std::memcmp(name, "orphan-v1", 9) == 0) st.provenance = 2;
        else st.provenance = -1;
        return;
    }
    const char* p = line;
    const char* end = line + length;
    while (p != end && blank(uint8_t(*p))) ++p;
    if (p == end) return;
    const char kind = *p;
    if (kind != 'F' && kind != 'P' && kind != 'R' && kind != 'S') return;
    if (p + 1 != end && !blank(uint8_t(p[1]))) return;
    ++p;
    uint64_t f[2] = {0, 0};
    switch (kind) {
    case 'S':
        if (!read_fields(p, end, 1, 8, f) || st.seen_record || st.seen_s || !valid_segment(uint32_t(f[0]))) {
            st.error = true;
        } else {
            st.segment = uint32_t(f[0]);
        }
        st.seen_s = true;
        break;
    case 'P':
        if (!read_fields(p, end, 1, 16, f) || st.seen_p) {
            st.error = true;
        } else {
            *pair_id = f[0];
            *has_pair_id = 1;
        }
        st.seen_p = true;
        break;
    case 'F': {
        if (!read_fields(p, end, 2, 8, f)) {
            st.error = true;
            break;
        }
        OverlayManifestEntry e{};
        e.entry = uint32_t(f[0]);
        e.expected_crc = uint32_t(f[1]);
        e.valid = 1;
        if ((e.entry & 0xE0000000u) != st.segment) st.error = true;
        st.entries.push_back(e);
        break;
    }
    case 'R': {
        if (st.entries.empty()) break;
        if (!read_fields(p, end, 2, 8, f)) {
            st.error = true;
            break;
        }
        OverlayManifestEntry& e = st.entries.back();
        if (f[1] == 0 || e.range_count >= OVERLAY_MAX_RANGES) {
            st.error = true;
            break;
        }
        e.range_start[e.range_count] = uint32_t(f[0]);
        e.range_len[e.range_count] = uint32_t(f[1]);
        ++e.range_count;
        break;
    }
    }
    st.seen_record = true;
}

bool entries_valid(const std::vector<OverlayManifestEntry>& entries) {
    if (entries.empty() || !man_structurally_valid(&entries.back())) return false;
    std::vector<uint32_t> seen;
    for (const OverlayManifestEntry& e : entries) {
        if (e.range_count <= 0) return false;
        const uint32_t phys = e.entry & kPhys;
        bool inside = false;
        for (int r = 0; r < e.range_count; ++r) {
            const uint32_t start = e.range_start[r] & kPhys;
            if ((e.range_start[r] & 0x1F800000u) != 0) return false;
            if (uint64_t(start) + e.range_len[r] > kRamSpan) return false;
            if (start <= phys && uint64_t(phys) < uint64_t(start) + e.range_len[r]) inside = true;
        }
        if (!inside) return false;
        seen.push_back(phys);
    }
    std::sort(seen.begin(), seen.end());
    return std::adjacent_find(seen.begin(), seen.end()) == seen.end();
}

// MIPS I control transfers: JR, JALR, REGIMM branches, J, JAL, BEQ, BNE, BLEZ, BGTZ.
bool control_transfer(uint32_t w) {
    const uint32_t op = w >> 26;
    if (op == 0) return (w & 0x3F) == 8 || (w & 0x3F) == 9;
    return op >= 1 && op <= 7;
}
bool branch_likely(uint32_t w) { return (w >> 26) >= 0x14 && (w >> 26) <= 0x17; }
bool cop_branch(uint32_t w) { return (w >> 26) >= 0x10 && (w >> 26) <= 0x13 && ((w >> 21) & 0x1F) == 8; }
bool odd_regimm(uint32_t w) {
    if ((w >> 26) != 1) return false;
    const uint32_t rt = (w >> 16) & 0x1F;
    return rt != 0 && rt != 1 && rt != 16 && rt != 17;
}

uint32_t ram_word(uint32_t phys) {
    uint32_t w;
    std::memcpy(&w, g_psx_ram + (phys & g_psx_ram_mask), 4);
    return w;
}

bool range_in_ram(uint32_t start, uint32_t length) {
    const uint32_t phys = start & kPhys;
    if (phys >= kRamSpan || length == 0 || g_psx_ram == nullptr) return false;
    return uint64_t(phys & g_psx_ram_mask) + length <= g_psx_ram_size;
}

struct LoadedPair {
    uint64_t pair_id;
    std::vector<OverlayManifestEntry> entries;
    int tier;
    int provenance;
};
std::vector<LoadedPair> s_loaded_pairs;

bool same_entries(const OverlayManifestEntry* a, const OverlayManifestEntry* b, int count) {
    for (int i = 0; i < count; ++i) {
        if (a[i].entry != b[i].entry || a[i].expected_crc != b[i].expected_crc || a[i].valid != b[i].valid ||
            a[i].range_count != b[i].range_count) {
            return false;
        }
        for (int r = 0; r < a[i].range_count; ++r) {
            if ((a[i].range_start[r] & kPhys) != (b[i].range_start[r] & kPhys) || a[i].range_len[r] != b[i].range_len[r]) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

OverlayManifestEntry* parse_manifest_bytes(const uint8_t* data, size_t size, int* count, uint64_t* pair_id,
                                           int* has_pair_id, int* provenance, uint32_t* segment) {
    *count = 0;
    *pair_id = 0;
    *has_pair_id = 0;
    *provenance = 0;
    *segment = 0x80000000u;
    Parse st;
    char line[kLineStored + 1];
    size_t at = 0;
    while (at < size) {
        size_t stop = at;
        while (stop < size && data[stop] != '\n') ++stop;
        const size_t length = stop - at;
        size_t before_cr = 0;
        while (before_cr < length && data[at + before_cr] != '\r') ++before_cr;
        bool bad = before_cr > kLineMax || length > kLineStored;
        for (size_t i = 0; i < length && !bad; ++i) bad = data[at + i] >= 0x80 || data[at + i] == 0;
        if (bad) {
            st.error = true;
        } else {
            std::memcpy(line, data + at, length);
            line[length] = '\0';
            parse_line(st, line, length, pair_id, has_pair_id);
        }
        at = stop + 1;
    }
    if (st.error || !entries_valid(st.entries)) return nullptr;
    OverlayManifestEntry* out = new (std::nothrow) OverlayManifestEntry[st.entries.size()];
    if (out == nullptr) return nullptr;
    std::memcpy(out, st.entries.data(), st.entries.size() * sizeof(OverlayManifestEntry));
    *count = int(st.entries.size());
    *provenance = st.provenance;
    *segment = st.segment;
    return out;
}

OverlayManifestEntry* parse_manifest(const char* path, int* count, uint64_t* pair_id, int* has_pair_id, int* provenance,
                                     uint32_t* segment) {
    *count = 0;
    *pair_id = 0;
    *has_pair_id = 0;
    *provenance = 0;
    *segment = 0x80000000u;
    FILE* f = path != nullptr ? std::fopen(path, "rb") : nullptr;
    if (f == nullptr) return nullptr;
    std::vector<uint8_t> bytes;
    uint8_t chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) return nullptr;
    return parse_manifest_bytes(bytes.data(), bytes.size(), count, pair_id, has_pair_id, provenance, segment);
}

int man_structurally_valid(const OverlayManifestEntry* e) {
    if (e == nullptr || e->valid == 0 || e->range_count < 1 || e->range_count > OVERLAY_MAX_RANGES) return 0;
    const uint32_t seg = e->entry & 0xE0000000u;
    const uint32_t phys = e->entry & kPhys;
    if (!valid_segment(seg) || phys >= kRamSpan || (phys & 3) != 0) return 0;
    bool inside = false;
    for (int r = 0; r < e->range_count; ++r) {
        const uint32_t start = e->range_start[r];
        const uint32_t length = e->range_len[r];
        if (start < 0x80000000u || start > 0x807FFFFFu || (start & 3) != 0) return 0;
        if (length < 4 || (length & 3) != 0 || uint64_t(start & kPhys) + length > kRamSpan) return 0;
        for (int o = 0; o < r; ++o) {
            const uint32_t a = e->range_start[o] & kPhys;
            const uint32_t b = start & kPhys;
            if (a < b + length && b < a + e->range_len[o]) return 0;
        }
        const uint32_t lo = start & 0x7FFFFFu;
        const uint32_t en = e->entry & 0x7FFFFFu;
        if (lo <= en && en - lo <= length - 4) inside = true;
    }
    return inside ? 1 : 0;
}

int ranges_delay_slots_hashed(const uint32_t* starts, const uint32_t* lengths, int count) {
    if (count < 1 || count > OVERLAY_MAX_RANGES || g_psx_ram == nullptr) return 0;
    for (int r = 0; r < count; ++r) {
        const uint32_t phys = starts[r] & kPhys;
        if ((starts[r] & 3) != 0 || phys >= kRamSpan || lengths[r] < 4 || (lengths[r] & 3) != 0) return 0;
        if (!range_in_ram(starts[r], lengths[r])) return 0;
    }
    const auto covered = [&](uint32_t phys) {
        for (int r = 0; r < count; ++r) {
            const uint32_t s = starts[r] & kPhys;
            if (phys >= s && uint64_t(phys) + 4 <= uint64_t(s) + lengths[r]) return true;
        }
        return false;
    };
    for (int r = 0; r < count; ++r) {
        const uint32_t s = starts[r] & kPhys;
        for (uint32_t a = s; a < s + lengths[r]; a += 4) {
            const uint32_t w = ram_word(a);
            if (odd_regimm(w) || branch_likely(w) || cop_branch(w)) return 0;
            if (!control_transfer(w)) continue;
            const uint32_t slot = a + 4;
            if (slot > 0x7FFFFCu || !covered(slot)) return 0;
            const uint32_t d = ram_word(slot);
            const uint32_t op = d >> 26;
            if (control_transfer(d) || branch_likely(d) || cop_branch(d) || (op >= 1 && op <= 7)) return 0;
        }
    }
    return 1;
}

uint32_t overlay_ranges_pagegen_sum(const uint32_t* starts, const uint32_t* lengths, int count) {
    uint32_t sum = 0;
    for (int r = 0; r < count; ++r) {
        if (range_in_ram(starts[r], lengths[r])) sum += overlay_watch_pagegen_sum(starts[r] & kPhys, lengths[r]);
    }
    return sum;
}

bool overlay_ranges_live_crc(const uint32_t* starts, const uint32_t* lengths, int count, uint32_t* crc) {
    uint32_t c = 0xFFFFFFFFu;
    for (int r = 0; r < count; ++r) {
        if (!range_in_ram(starts[r], lengths[r])) {
            *crc = 0;
            return false;
        }
        c = crc32_update(c, g_psx_ram + ((starts[r] & kPhys) & g_psx_ram_mask), lengths[r]);
    }
    *crc = c ^ 0xFFFFFFFFu;
    return true;
}

void overlay_note_resident_crc(uint32_t crc) { s_last_resident_crc = crc; }

extern "C" uint32_t psx_overlay_resident_crc_at(uint32_t, uint32_t* crc) {
    if (crc != nullptr) *crc = 0;
    return s_last_resident_crc;
}

int loaded_pair_find(int tier, int provenance, uint64_t pair_id, const OverlayManifestEntry* entries, int count) {
    if (provenance == -1) return -1;
    for (size_t i = 0; i < s_loaded_pairs.size(); ++i) {
        const LoadedPair& p = s_loaded_pairs[i];
        if (p.tier == tier && p.provenance == provenance && p.pair_id == pair_id && int(p.entries.size()) == count &&
            same_entries(p.entries.data(), entries, count)) {
            return int(i);
        }
    }
    return -1;
}

void loaded_pair_commit(int tier, int provenance, uint64_t pair_id, const OverlayManifestEntry* entries, int count) {
    if (provenance == -1 || count <= 0 || s_loaded_pairs.size() >= size_t(OVERLAY_LOADED_PAIR_CAP)) return;
    if (loaded_pair_find(tier, provenance, pair_id, entries, count) >= 0) return;
    s_loaded_pairs.push_back({pair_id, std::vector<OverlayManifestEntry>(entries, entries + count), tier, provenance});
}

void loaded_pair_reset(void) { s_loaded_pairs.clear(); }
