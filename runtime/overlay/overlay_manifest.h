// Overlay manifests (".ranges"): the grammar and validity rules, the structural test of an entry,
// the delay-slot rule, the live match against guest RAM and the identity of loaded pairs.
#pragma once

#include <cstddef>
#include <cstdint>

enum { OVERLAY_MAX_RANGES = 16, OVERLAY_LOADED_PAIR_CAP = 4096 };

// One "F" line with its "R" lines.
struct OverlayManifestEntry {
    uint32_t entry;
    uint32_t expected_crc;
    int32_t valid;
    uint32_t range_start[OVERLAY_MAX_RANGES];
    uint32_t range_len[OVERLAY_MAX_RANGES];
    int32_t range_count;
};

// Parses `path`: an array to free with delete[], or null when the file is missing, unreadable,
// without entries or invalid. Count, pair id and its flag, provenance and segment are set to 0, 0,
// 0, 0 and 0x80000000 first; the pair id and flag as soon as a "P" line is read; count, provenance
// and segment only on success.
OverlayManifestEntry* parse_manifest(const char* path, int* count, uint64_t* pair_id, int* has_pair_id, int* provenance,
                                     uint32_t* segment);
// The same grammar over bytes in memory (the file reader's body).
OverlayManifestEntry* parse_manifest_bytes(const uint8_t* data, size_t size, int* count, uint64_t* pair_id,
                                           int* has_pair_id, int* provenance, uint32_t* segment);
int man_structurally_valid(const OverlayManifestEntry* entry);
// 1 when every control transfer in the ranges has its delay slot inside the ranges and no
// branch-likely, coprocessor branch or odd REGIMM word appears (read from guest RAM).
int ranges_delay_slots_hashed(const uint32_t* starts, const uint32_t* lengths, int count);
// The page-generation sum of the ranges that lie in RAM.
uint32_t overlay_ranges_pagegen_sum(const uint32_t* starts, const uint32_t* lengths, int count);
// The CRC-32 of the ranges read in order from guest RAM; false (CRC 0) when one is outside RAM.
bool overlay_ranges_live_crc(const uint32_t* starts, const uint32_t* lengths, int count, uint32_t* crc);
// The last live CRC any check computed (0 when a range was not in RAM); sets it.
void overlay_note_resident_crc(uint32_t crc);

extern "C" {
// The last live CRC computed by any check; `crc` (when given) is set to 0. The address is unused.
uint32_t psx_overlay_resident_crc_at(uint32_t address, uint32_t* crc);
}

// Loaded pairs: the index of an equal recorded pair or -1 (always -1 for provenance -1); commit
// records a copy unless it is equal to one, empty, of provenance -1 or the table is full.
int loaded_pair_find(int tier, int provenance, uint64_t pair_id, const OverlayManifestEntry* entries, int count);
void loaded_pair_commit(int tier, int provenance, uint64_t pair_id, const OverlayManifestEntry* entries, int count);
// Drops every recorded pair (a new loader start-up).
void loaded_pair_reset(void);
