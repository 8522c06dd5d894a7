// Capture files: the JSON windows of RAM that hold executed or entered guest code, committed into
// the content-addressed store beside the capture path and replacing the latest capture file.
#pragma once

#include <cstdint>
#include <string>

// Copies of RAM and the execution evidence, owned by one holder at a time.
struct CaptureSnapshot {
    uint8_t* ram;
    uint32_t* dispatch_pc;   // 0x10000 words
    uint32_t* dispatch_seg;  // 3 x 0x10000 words: KUSEG, KSEG0, KSEG1
    uint32_t* exec_pc;       // 0x10000 words
    uint32_t* pages;         // one bit per 4 KiB page
    uint32_t page_words;
    uint64_t hash;  // 0 = not written, or the write failed
    uint32_t sequence;
    uint64_t next_retry_frame;
    uint32_t retries;
    CaptureSnapshot* next;  // in the outgoing queue
    uint32_t attempts;
};

// A snapshot of the whole machine with the executed pages of [first, end) and their neighbours
// marked, and the next sequence number; null when any buffer cannot be allocated.
CaptureSnapshot* capture_snapshot_create(uint32_t first, uint32_t end);
void capture_snapshot_free(CaptureSnapshot* snapshot);
// Writes and commits the snapshot with `reason`: the content hash, or 0.
uint64_t capture_snapshot_write(const CaptureSnapshot* snapshot, const char* reason);

// Marks in `pages` (page_words words, cleared first) the pages of [first, end) with an exec-PC bit,
// with the neighbouring pages too when `neighbours` is set.
void capture_executed_pages(const uint32_t* exec_pc, uint32_t first, uint32_t end, bool neighbours, uint32_t* pages,
                            uint32_t page_words);
// Writes the capture file of the marked pages, commits it to the store and replaces the latest
// file unless a newer capture did; appends the history. The content hash, or 0 when failed.
uint64_t capture_write_and_commit(uint32_t page_words, const uint32_t* pages, const uint32_t* dispatch_pc,
                                  const uint32_t* dispatch_seg, const uint32_t* exec_pc, const uint8_t* ram,
                                  const char* reason, uint32_t sequence);
// The next capture sequence number (the first is 1); shared by every thread.
uint32_t capture_next_sequence(void);

void capture_file_set_path(const std::string& path);
std::string capture_file_path(void);
// The capture path's content-addressed store folder ("<path>.d").
std::string capture_store_folder(void);
// The content hash of bytes as the store computes it (FNV-1a, 64 bits).
uint64_t capture_content_hash(const void* data, size_t length, uint64_t hash);
// Tests only: forgets the latest sequence and the error.
void capture_file_reset(void);
