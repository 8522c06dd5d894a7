// Data-shard files: the little-endian "PDS1" record of one shard.
#include "runtime/coherence/data_shard_file.h"

#include <cstdio>
#include <cstdlib>

#include "runtime/path_trust.h"
#include "runtime/pst_writer.h"

static void write_ranges(PstWriter* w, const DsRange* ranges, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        pst_w_i32(w, static_cast<int32_t>(ranges[i].offset));
        pst_w_i32(w, static_cast<int32_t>(ranges[i].length));
    }
}

// The whole record; with a size-pass writer it only counts.
static int write_record(PstWriter* w, const DataShard* s) {
    pst_w_bytes(w, "PDS1", 4);
    pst_w_i32(w, static_cast<int32_t>(s->key));
    pst_w_u64(w, s->elapsed);
    pst_w_i32(w, static_cast<int32_t>(s->input_count));
    pst_w_i32(w, static_cast<int32_t>(s->output_count));
    pst_w_i32(w, static_cast<int32_t>(s->input_total));
    pst_w_i32(w, static_cast<int32_t>(s->output_total));
    for (uint32_t a : s->args) pst_w_i32(w, static_cast<int32_t>(a));
    for (uint32_t r : s->regs) pst_w_i32(w, static_cast<int32_t>(r));
    write_ranges(w, s->inputs, s->input_count);
    pst_w_bytes(w, s->input_bytes, s->input_total);
    write_ranges(w, s->outputs, s->output_count);
    return pst_w_bytes(w, s->output_bytes, s->output_total);
}

void ds_file_write(const char* folder, const DataShard* shard) {
    char path[1024 + 32];
    std::snprintf(path, sizeof path, "%s/%08X_%08X.dss", folder, shard->key, shard->input_crc);
    PstWriter size_pass = {nullptr, nullptr, 0};
    write_record(&size_pass, shard);
    uint8_t* image = static_cast<uint8_t*>(std::malloc(size_pass.count));
    if (image == nullptr) return;
    PstWriter w = {image, image + size_pass.count, 0};
    const int whole = write_record(&w, shard);
    FILE* f = whole ? path_create_file(path, "wb") : nullptr;
    if (f != nullptr) {
        const bool written = std::fwrite(image, 1, w.count, f) == w.count;
        if ((std::fclose(f) != 0) | !written) std::remove(path);
    }
    std::free(image);
}
