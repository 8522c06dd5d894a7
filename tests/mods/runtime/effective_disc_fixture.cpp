// Discs built in memory and the mod runtime with one plan plugin over them.
#include "tests/mods/runtime/effective_disc_fixture.h"

#include <cstring>
#include <filesystem>
#include <fstream>

#include "devices/cdrom/disc_access.h"
#include "devices/cdrom/sector_ecc.h"
#include "mods/runtime/disc/disc_files.h"
#include "mods/runtime/disc/disc_request.h"
#include "mods/runtime/mod_runtime.h"
#include "mods/runtime/runtime_mods.h"

namespace disctest {

using namespace PSXZorvV4;

namespace {

void put(Bytes& image, size_t at, const Bytes& bytes) {
    if (image.size() < at + bytes.size()) image.resize(at + bytes.size());
    std::memcpy(image.data() + at, bytes.data(), bytes.size());
}

void both_endian(uint8_t* out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[i] = out[7 - i] = uint8_t(value >> (8 * i));
}

Bytes record(const std::string& id, uint32_t lba, uint32_t size, bool folder) {
    Bytes r(33 + id.size() + (id.size() % 2 == 0 ? 1 : 0), 0);
    r[0] = uint8_t(r.size());
    both_endian(&r[2], lba);
    both_endian(&r[10], size);
    r[25] = folder ? 2 : 0;
    r[32] = uint8_t(id.size());
    std::memcpy(&r[33], id.data(), id.size());
    return r;
}

}  // namespace

Bytes iso_image(const std::vector<File>& files, uint32_t spare) {
    std::vector<uint32_t> lbas;
    uint32_t next = 20;
    for (const File& f : files) {
        lbas.push_back(next);
        next += uint32_t((f.content.size() + 2047) / 2048);
    }
    Bytes image(size_t(next + spare) * 2048, 0);
    uint8_t* pvd = &image[16 * 2048];
    pvd[0] = 1;
    std::memcpy(pvd + 1, "CD001", 5);
    pvd[6] = 1;
    both_endian(pvd + 80, next + spare);
    const Bytes root_self = record(std::string(1, '\0'), 18, 2048, true);
    std::memcpy(pvd + 156, root_self.data(), 34);
    image[17 * 2048] = 255;
    std::memcpy(&image[17 * 2048 + 1], "CD001", 5);
    size_t root = 18 * 2048, data = 19 * 2048;
    for (const Bytes& r : {root_self, record(std::string(1, '\1'), 18, 2048, true)}) {
        put(image, root, r);
        root += r.size();
    }
    const Bytes data_self = record(std::string(1, '\0'), 19, 2048, true);
    for (const Bytes& r : {data_self, record(std::string(1, '\1'), 18, 2048, true)}) {
        put(image, data, r);
        data += r.size();
    }
    const Bytes data_dir = record("DATA", 19, 2048, true);
    put(image, root, data_dir);
    root += data_dir.size();
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string& name = files[i].name;
        const size_t slash = name.find('/');
        const Bytes r = record((slash == std::string::npos ? name : name.substr(slash + 1)) + ";1", lbas[i],
                               uint32_t(files[i].content.size()), false);
        size_t& at = slash == std::string::npos ? root : data;
        put(image, at, r);
        at += r.size();
        put(image, size_t(lbas[i]) * 2048, files[i].content);
    }
    return image;
}

Bytes raw_image(const Bytes& cooked, int mode) {
    Bytes raw(cooked.size() / 2048 * 2352);
    const uint8_t subheader[4] = {0, 0, 0x08, 0};
    for (size_t s = 0; s < cooked.size() / 2048; ++s) {
        if (mode == 1)
            cd_sector_encode_mode1(&raw[s * 2352], &cooked[s * 2048], uint32_t(s));
        else
            cd_sector_encode_mode2_form1(&raw[s * 2352], &cooked[s * 2048], uint32_t(s), subheader);
    }
    return raw;
}

void write_file(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void write_sparse(const std::string& path, const Bytes& head, uint64_t size) {
    write_file(path, head);
    std::filesystem::resize_file(path, size);
}

Bytes extent_sectors(uint32_t count, uint8_t seed) {
    Bytes bytes(size_t(count) * 2336, 0);
    for (uint32_t s = 0; s < count; ++s) {
        uint8_t* sector = &bytes[size_t(s) * 2336];
        sector[2] = sector[6] = 0x08;
        for (size_t i = 0; i < 2048; ++i) sector[8 + i] = uint8_t(seed + s * 7 + i);
    }
    return bytes;
}

Bytes pattern(size_t size, uint8_t seed) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(seed + i * 13 + i / 251);
    return bytes;
}

uint32_t reference_edc(const uint8_t* data, size_t size) {
    uint32_t crc = 0;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1) ? 0xD8018001u : 0);
    }
    return crc;
}

void EffectiveDisc::SetUp() {
    std::string error;
    ASSERT_TRUE(mod_runtime_initialize(scratch.path() / "mods", "SLUS-00001", 0x80010000u, "", &error)) << error;
}

void EffectiveDisc::TearDown() {
    RuntimeMods& mods = runtime_mods();
    clear_disc_additions(mods);
    mods.plan = ModResolution{};
    mods.plan_committed = false;
    mods.initialized = false;
    mods.activating = false;
    mods.disc_patches_enabled = false;
    mods.disc_overlay_disabled = false;
    mods.disc_path.clear();
    mods.effective_disc_path.clear();
    mods.raw_write_index.clear();
    mods.user_write_index.clear();
    mods.raw_overlay_index.clear();
    mods.user_overlay_index.clear();
    mod_runtime_set_mounted_disc_resolver(nullptr, nullptr);
    mod_runtime_set_progress_hook(nullptr);
    iso_set_mod_services(nullptr);
}

void EffectiveDisc::commit(const std::string& disc, const std::vector<std::pair<std::string, Bytes>>& resources) {
    RuntimeMods& mods = runtime_mods();
    ModResolution plan;
    plan.ok = true;
    plan.fingerprint = std::string(64, 'a');
    plan.plugins.push_back({"fixture.overlay", "pkg", "feature", false, false, false, false});
    for (const auto& [id, bytes] : resources) {
        ModResolution::Resource resource;
        resource.package = "pkg";
        resource.feature = "feature";
        resource.id = id;
        resource.payload = std::make_shared<const std::vector<uint8_t>>(bytes);
        plan.resources.push_back(resource);
    }
    mods.plan = std::move(plan);
    mods.plan_committed = true;
    mods.disc_path = disc;
}

void EffectiveDisc::activate(const std::function<void()>& call) {
    RuntimeMods& mods = runtime_mods();
    mods.activating = true;
    run_in_plugin_context(&mods.plan.plugins.front(), nullptr, call);
    mods.activating = false;
}

std::string EffectiveDisc::standard_disc(int mode, const std::string& name) {
    const Bytes cooked = iso_image({{"DATA/FILE.BIN", pattern(3000, 1)},
                                    {"DATA/SMALL.TXT", pattern(100, 2)},
                                    {"ROOT.BIN", pattern(2048, 3)}});
    const std::string path = scratch.file(name);
    write_file(path, mode == 0 ? cooked : raw_image(cooked, mode));
    return path;
}

}  // namespace disctest
