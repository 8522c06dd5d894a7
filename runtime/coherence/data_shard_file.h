// Data-shard records and their "PDS1" files, written for inspection and never read back.
#pragma once

#include <cstdint>

// One run of marked bytes: its mark offset (RAM offset, or 0x800000 + scratchpad byte) and length.
struct DsRange {
    uint32_t offset;
    uint32_t length;
};

// A recorded call of a guest function.
struct DataShard {
    uint32_t key;        // entry PC
    uint32_t args[4];    // a0-a3 at entry
    uint32_t input_crc;  // CRC-32 of the input bytes
    DsRange* inputs;
    uint32_t input_count;
    uint8_t* input_bytes;  // ranges in order
    uint32_t input_total;
    DsRange* outputs;
    uint32_t output_count;
    uint8_t* output_bytes;
    uint32_t output_total;
    uint32_t regs[19];  // r1-r15, r24, r25, HI, LO at return
    uint64_t elapsed;   // guest cycles of the call
    uint32_t hits;
    DataShard* next;  // older shard of the same bucket
};

enum { DS_FILE_HEADER_BYTES = 124 };

// Writes "<folder>/<key>_<crc>.dss". A file that cannot be opened is skipped; one that cannot be
// written whole is removed, so no torn file is left.
void ds_file_write(const char* folder, const DataShard* shard);
