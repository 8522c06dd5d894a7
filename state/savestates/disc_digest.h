// Disc asset digests: the SHA-256 of an image file or the composite over a cue sheet and its
// BINARY tracks, with a persistent cache of file digests and a cancel flag for the hashing thread.
#pragma once

#include <cstdint>

extern "C" {

// Kind 1 for a cue sheet, 2 for a single image file. `allow_cached` lets file digests come from
// the cache. Null with the outputs set, or the reason.
const char* disc_digest_path(const char* path, uint8_t* kind, uint8_t digest[32], int allow_cached);

// The cache file ("" or null: no cache; at most 1,023 characters kept).
void disc_digest_cache_set_path(const char* path);
// Non-zero stops any file hash in progress at its next block.
void disc_digest_cache_cancel(int flag);
// 1 with the file's SHA-256, from the cache when a line matches (else computed and appended).
int disc_digest_cache_sha256(const char* path, uint8_t digest[32]);
// 1 with the file's SHA-256 computed afresh; 0 for an empty path or a failure.
int disc_digest_full_sha256(const char* path, uint8_t digest[32]);
// 1 with the SHA-256 of the file read in 1 MiB blocks; 0 on a failure or when cancelled.
int sha256_file(const char* path, uint8_t digest[32]);

}  // extern "C"
