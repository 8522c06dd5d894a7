// Resident pack contents: the blob store, the LBA index and the plugin lookups by file, LBA and
// derived blob.
#include "mods/runtime/resident_packs/resident_pack_model.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "runtime/sha256.h"

namespace PSXZorvV4 {

uint32_t resident_add_blob(PSXResidentSink& sink, std::vector<uint8_t>&& bytes, const ResidentDigest* digest) {
    ResidentDigest sha;
    if (digest != nullptr) {
        sha = *digest;
    } else {
        psx_sha256_compute(bytes.data(), bytes.size(), sha.data());
    }
    // Equal digests are taken as equal contents: the first copy serves both.
    if (auto found = sink.digests.find(sha); found != sink.digests.end()) return found->second;
    PSXResidentPack& pack = *sink.pack;
    const uint64_t offset = (resident_data_length(pack) + 15) & ~uint64_t(15);
    if (offset + bytes.size() > kResidentPackLimit) throw std::runtime_error("pack size limit");
    const uint32_t length = uint32_t(bytes.size());
    if (pack.kept_apart) {
        pack.blob_buffers.push_back(std::move(bytes));
        pack.kept_apart_size = offset + length;
    } else {
        pack.data.resize(offset, 0);
        pack.data.insert(pack.data.end(), bytes.begin(), bytes.end());
    }
    const uint32_t index = uint32_t(pack.blobs.size());
    pack.blobs.push_back({offset, length, sha});
    sink.digests.emplace(sha, index);
    return index;
}

const uint8_t* resident_blob_bytes(const PSXResidentPack& pack, uint32_t blob) {
    // An empty blob has no bytes of its own (data() may be null) but callers take null as "out of range".
    static const uint8_t empty = 0;
    if (pack.blobs[blob].length == 0) return &empty;
    if (pack.kept_apart) return pack.blob_buffers[blob].data();
    return pack.data.data() + pack.blobs[blob].offset;
}

uint64_t resident_data_length(const PSXResidentPack& pack) {
    return pack.kept_apart ? pack.kept_apart_size : pack.data.size();
}

void resident_build_lba_index(PSXResidentPack& pack) {
    pack.lba_index.resize(pack.files.size());
    pack.modified = 0;
    for (uint32_t i = 0; i < pack.files.size(); ++i) {
        pack.lba_index[i] = i;
        if (pack.files[i].stock == 0) ++pack.modified;
    }
    std::sort(pack.lba_index.begin(), pack.lba_index.end(),
              [&](uint32_t a, uint32_t b) { return pack.files[a].lba < pack.files[b].lba; });
}

}  // namespace PSXZorvV4

using namespace PSXZorvV4;

extern "C" {

uint32_t psx_resident_file_count(const PSXResidentPack* pack) {
    return pack != nullptr ? uint32_t(pack->files.size()) : 0;
}

const uint8_t* psx_resident_file(const PSXResidentPack* pack, uint32_t index, uint32_t* size, uint32_t* stored) {
    if (pack == nullptr || index >= pack->files.size()) return nullptr;
    const ResidentFile& file = pack->files[index];
    if (size != nullptr) *size = file.size;
    if (stored != nullptr) *stored = file.stored;
    return resident_blob_bytes(*pack, file.blob);
}

uint32_t psx_resident_file_lba(const PSXResidentPack* pack, uint32_t index) {
    return pack != nullptr && index < pack->files.size() ? pack->files[index].lba : 0;
}

uint32_t psx_resident_file_stock(const PSXResidentPack* pack, uint32_t index) {
    return pack != nullptr && index < pack->files.size() ? pack->files[index].stock : 0;
}

uint32_t psx_resident_modified_files(const PSXResidentPack* pack) { return pack != nullptr ? pack->modified : 0; }

const uint8_t* psx_resident_find_lba(const PSXResidentPack* pack, uint32_t lba, uint32_t length,
                                     uint32_t* file_index) {
    if (pack == nullptr || pack->lba_index.empty()) return nullptr;
    // The last indexed file starting at or before `lba`.
    auto after = std::upper_bound(pack->lba_index.begin(), pack->lba_index.end(), lba,
                                  [&](uint32_t want, uint32_t i) { return want < pack->files[i].lba; });
    if (after == pack->lba_index.begin()) return nullptr;
    const uint32_t index = *(after - 1);
    const ResidentFile& file = pack->files[index];
    const uint64_t offset = uint64_t(lba - file.lba) * 2048;
    if (offset >= file.stored || file.stored - offset < length) return nullptr;
    if (file_index != nullptr) *file_index = index;
    return resident_blob_bytes(*pack, file.blob) + offset;
}

uint32_t psx_resident_derived_count(const PSXResidentPack* pack) {
    return pack != nullptr ? uint32_t(pack->derived.size()) : 0;
}

const uint8_t* psx_resident_derived(const PSXResidentPack* pack, uint32_t index, uint32_t* file, uint32_t* tag,
                                    uint8_t* meta, uint32_t* length) {
    if (pack == nullptr || index >= pack->derived.size()) return nullptr;
    const ResidentDerivedBlob& derived = pack->derived[index];
    if (file != nullptr) *file = derived.file;
    if (tag != nullptr) *tag = derived.tag;
    if (meta != nullptr) std::memcpy(meta, derived.meta.data(), derived.meta.size());
    if (length != nullptr) *length = pack->blobs[derived.blob].length;
    return resident_blob_bytes(*pack, derived.blob);
}

int psx_resident_emit(PSXResidentSink* sink, uint32_t file_index, uint32_t tag, const uint8_t* meta,
                      const uint8_t* bytes, uint32_t length) {
    if (sink == nullptr || file_index >= sink->file_count || (bytes == nullptr && length != 0)) return 0;
    try {
        std::vector<uint8_t> copy(bytes, bytes + length);
        ResidentDerivedBlob derived;
        derived.file = file_index;
        derived.tag = tag;
        if (meta != nullptr) std::memcpy(derived.meta.data(), meta, derived.meta.size());
        derived.blob = resident_add_blob(*sink, std::move(copy), nullptr);
        sink->pack->derived.push_back(derived);
        return 1;
    } catch (const std::exception& e) {
        sink->error = e.what();
        return 0;
    }
}

}  // extern "C"
