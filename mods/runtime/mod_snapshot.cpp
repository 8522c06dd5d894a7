#include "mods/runtime/mod_snapshot.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mods/runtime/mod_runtime.h"
#include "mods/package_store/package_model.h"
#include "runtime/pst_writer.h"

namespace {

constexpr int kSlots = 64;
constexpr int kMaxOptionalKinds = 8;
constexpr uint32_t kMagic = 0x504E534Du;  // "MSNP"
constexpr uint32_t kVersion = 1;
constexpr size_t kHeaderBytes = 16;
constexpr size_t kRecordHeaderBytes = 12;
constexpr size_t kMaxBlobBytes = 16777216;
constexpr size_t kMaxNameBytes = 96;

struct SnapshotRegistration {
    char name[kMaxNameBytes + 1];
    uint32_t layout_id;
    uint32_t (*size)(void);
    int (*write)(uint8_t*, uint32_t);
    int (*validate)(const uint8_t*, uint32_t);
    int (*read)(const uint8_t*, uint32_t);
    int (*ready)(void);
    bool is_guard;
};

struct SnapshotLoadedObserver {
    char name[kMaxNameBytes + 1];
    PsxModSnapshotLoadedFn callback;
};

struct ParsedRecord {
    const SnapshotRegistration* registration;
    const uint8_t* payload;
    uint32_t size;
};

SnapshotRegistration s_registry[kSlots];
int s_registration_count = 0;
int s_optional_count = 0;
SnapshotLoadedObserver s_observers[kSlots];
int s_observer_count = 0;

bool name_ok(const char* name) { return name != nullptr && PSXZorvV4::valid_mod_id(name); }

bool active(const char* name) { return mod_runtime_snapshot_package_active(name) != 0; }

bool is_provider(const SnapshotRegistration& r) { return !r.is_guard; }

bool optional_kind(const SnapshotRegistration& r) { return r.is_guard && r.layout_id != 0; }

const SnapshotRegistration* find(const char* name, size_t length) {
    for (int i = 0; i < s_registration_count; ++i) {
        if (std::strlen(s_registry[i].name) == length && std::memcmp(s_registry[i].name, name, length) == 0) {
            return &s_registry[i];
        }
    }
    return nullptr;
}

// A zeroed slot at the name's sorted place, or null when the table is full or the name is taken.
SnapshotRegistration* insert_sorted(const char* name) {
    if (s_registration_count == kSlots || find(name, std::strlen(name)) != nullptr) return nullptr;
    int at = 0;
    while (at < s_registration_count && std::strcmp(s_registry[at].name, name) < 0) ++at;
    for (int i = s_registration_count; i > at; --i) s_registry[i] = s_registry[i - 1];
    ++s_registration_count;
    SnapshotRegistration* slot = &s_registry[at];
    *slot = SnapshotRegistration{};
    std::snprintf(slot->name, sizeof slot->name, "%s", name);
    return slot;
}

// The active providers in registry order; their number.
int active_registrations(const SnapshotRegistration** out) {
    int n = 0;
    for (int i = 0; i < s_registration_count; ++i) {
        if (!is_provider(s_registry[i]) || !active(s_registry[i].name)) continue;
        if (out != nullptr) out[n] = &s_registry[i];
        ++n;
    }
    return n;
}

struct Fnv {
    uint32_t hash = 0x811C9DC5u;
    bool any = false;
    void add(const SnapshotRegistration& r) {
        for (size_t i = 0; i <= std::strlen(r.name); ++i) step(uint8_t(r.name[i]));
        for (int i = 0; i < 4; ++i) step(uint8_t(r.layout_id >> (8 * i)));
        any = true;
    }
    void step(uint8_t byte) {
        hash ^= byte;
        hash *= 16777619u;
    }
    uint32_t cookie() const { return !any ? 0u : hash <= 1u ? 1u : hash; }
};

bool parse_records(const uint8_t* blob, size_t size, ParsedRecord* out, int* count) {
    *count = 0;
    if (blob == nullptr || size < kHeaderBytes || size > kMaxBlobBytes) return false;
    const uint32_t records = pst_load_u32(blob + 8);
    if (pst_load_u32(blob) != kMagic || pst_load_u32(blob + 4) != kVersion || pst_load_u32(blob + 12) != 0) {
        return false;
    }
    const int providers = active_registrations(nullptr);
    if (records < 1 || records > uint32_t(kSlots) || records < uint32_t(providers)) return false;
    size_t at = kHeaderBytes;
    const char* previous = nullptr;
    size_t previous_length = 0;
    int counted = 0;
    for (uint32_t i = 0; i < records; ++i) {
        if (size - at < kRecordHeaderBytes) return false;
        const uint32_t layout = pst_load_u32(blob + at);
        const uint32_t length = pst_load_u32(blob + at + 4);
        const uint32_t payload = pst_load_u32(blob + at + 8);
        at += kRecordHeaderBytes;
        if (length < 1 || length > kMaxNameBytes || length > size - at) return false;
        const char* name = reinterpret_cast<const char*>(blob + at);
        const SnapshotRegistration* r = find(name, length);
        if (r == nullptr || r->layout_id == 0 || r->layout_id != layout) return false;
        if (previous != nullptr) {
            const int order = std::memcmp(previous, name, std::min(previous_length, size_t(length)));
            if (order > 0 || (order == 0 && previous_length >= length)) return false;
        }
        if (is_provider(*r)) {
            if (!active(r->name)) return false;
            ++counted;
        }
        previous = name;
        previous_length = length;
        at += length;
        if (payload > size - at) return false;
        out[i] = {r, blob + at, payload};
        at += payload;
    }
    if (at != size || counted != providers) return false;
    *count = int(records);
    return true;
}

}  // namespace

int psx_mod_register_snapshot_provider(const char* name, const DEZEvuSnapshotProvider* provider) {
    if (!name_ok(name) || provider == nullptr || provider->layout_id == 0 || provider->size == nullptr ||
        provider->write == nullptr || provider->validate == nullptr || provider->read == nullptr) {
        return 0;
    }
    SnapshotRegistration* slot = insert_sorted(name);
    if (slot == nullptr) return 0;
    slot->layout_id = provider->layout_id;
    slot->size = provider->size;
    slot->write = provider->write;
    slot->validate = provider->validate;
    slot->read = provider->read;
    slot->ready = provider->ready;
    return 1;
}

int psx_mod_register_snapshot_guard(const char* name, int (*ready)(void), uint32_t layout_id,
                                    int (*validate)(const uint8_t*, uint32_t)) {
    if (!name_ok(name) || (layout_id != 0) != (validate != nullptr)) return 0;
    if (layout_id != 0 && s_optional_count == kMaxOptionalKinds) return 0;
    SnapshotRegistration* slot = insert_sorted(name);
    if (slot == nullptr) return 0;
    slot->ready = ready;
    slot->layout_id = layout_id;
    slot->validate = validate;
    slot->is_guard = true;
    if (layout_id != 0) ++s_optional_count;
    return 1;
}

int psx_mod_register_snapshot_loaded_observer(const char* name, PsxModSnapshotLoadedFn callback) {
    if (!name_ok(name) || callback == nullptr || s_observer_count == kSlots) return 0;
    for (int i = 0; i < s_observer_count; ++i) {
        if (std::strcmp(s_observers[i].name, name) == 0) return 0;
    }
    SnapshotLoadedObserver& o = s_observers[s_observer_count++];
    std::snprintf(o.name, sizeof o.name, "%s", name);
    o.callback = callback;
    return 1;
}

int psx_mod_snapshot_ready(void) {
    for (int i = 0; i < s_registration_count; ++i) {
        const SnapshotRegistration& r = s_registry[i];
        if (r.ready != nullptr && active(r.name) && r.ready() == 0) return 0;
    }
    return 1;
}

uint32_t psx_mod_snapshot_layout_cookie(void) {
    Fnv fnv;
    for (int i = 0; i < s_registration_count; ++i) {
        if (is_provider(s_registry[i]) && active(s_registry[i].name)) fnv.add(s_registry[i]);
    }
    return fnv.cookie();
}

int psx_mod_snapshot_layout_cookie_matches(uint32_t stored) {
    if (s_registration_count == 0) return stored == 0 ? 1 : 0;
    for (uint32_t mask = 0; mask < (1u << s_optional_count); ++mask) {
        Fnv fnv;
        int kind = 0;
        for (int i = 0; i < s_registration_count; ++i) {
            const SnapshotRegistration& r = s_registry[i];
            if (optional_kind(r)) {
                if (mask & (1u << kind++)) fnv.add(r);
            } else if (is_provider(r) && active(r.name)) {
                fnv.add(r);
            }
        }
        if (fnv.cookie() == stored) return 1;
    }
    return 0;
}

int psx_mod_snapshot_capture(uint8_t** blob, size_t* size) {
    if (blob == nullptr || size == nullptr) return 0;
    *blob = nullptr;
    *size = 0;
    if (s_registration_count == 0) return 1;
    if (!psx_mod_snapshot_ready()) return 0;
    const SnapshotRegistration* providers[kSlots];
    const int count = active_registrations(providers);
    if (count == 0) return 1;
    uint32_t sizes[kSlots];
    size_t total = kHeaderBytes;
    for (int i = 0; i < count; ++i) {
        sizes[i] = providers[i]->size();
        total += kRecordHeaderBytes + std::strlen(providers[i]->name) + sizes[i];
        if (total > kMaxBlobBytes) return 0;
    }
    uint8_t* bytes = static_cast<uint8_t*>(std::malloc(total));
    if (bytes == nullptr) return 0;
    PstWriter w{bytes, bytes + total, 0};
    bool ok = pst_w_i32(&w, int32_t(kMagic)) && pst_w_i32(&w, int32_t(kVersion)) && pst_w_i32(&w, count) &&
              pst_w_i32(&w, 0);
    for (int i = 0; ok && i < count; ++i) {
        const SnapshotRegistration& r = *providers[i];
        const uint32_t length = uint32_t(std::strlen(r.name));
        ok = r.size() == sizes[i] && pst_w_i32(&w, int32_t(r.layout_id)) && pst_w_i32(&w, int32_t(length)) &&
             pst_w_i32(&w, int32_t(sizes[i])) && pst_w_bytes(&w, r.name, length) && w.cur != nullptr &&
             size_t(w.end - w.cur) >= sizes[i] && r.write(w.cur, sizes[i]) != 0;
        if (ok) pst_w_bytes(&w, nullptr, sizes[i]);
    }
    // Nothing may have changed while the providers wrote.
    const SnapshotRegistration* again[kSlots];
    ok = ok && w.count == total && active_registrations(again) == count &&
         std::memcmp(again, providers, sizeof(providers[0]) * size_t(count)) == 0 && psx_mod_snapshot_ready();
    for (int i = 0; ok && i < count; ++i) ok = providers[i]->size() == sizes[i];
    if (!ok || !psx_mod_snapshot_validate(bytes, total)) {
        std::free(bytes);
        return 0;
    }
    *blob = bytes;
    *size = total;
    return 1;
}

int psx_mod_snapshot_validate(const uint8_t* blob, size_t size) {
    ParsedRecord records[kSlots];
    int count = 0;
    if (!parse_records(blob, size, records, &count)) return 0;
    for (int i = 0; i < count; ++i) {
        if (!records[i].registration->validate(records[i].payload, records[i].size)) return 0;
    }
    return 1;
}

int psx_mod_snapshot_read(const uint8_t* blob, size_t size) {
    ParsedRecord records[kSlots];
    int count = 0;
    if (!parse_records(blob, size, records, &count)) return 0;
    int result = 0;
    for (int i = 0; i < count; ++i) {
        const SnapshotRegistration& r = *records[i].registration;
        if (is_provider(r)) result = r.read(records[i].payload, records[i].size);
    }
    return result;
}

void psx_mod_snapshot_notify_loaded(const uint8_t* savestate, size_t size) {
    if (savestate == nullptr || size == 0) return;
    PsxModSnapshotLoadedFn called[kSlots];
    int called_count = 0;
    for (int i = 0; i < s_observer_count; ++i) {
        const SnapshotLoadedObserver& o = s_observers[i];
        if (!active(o.name)) continue;
        bool seen = false;
        for (int j = 0; j < called_count; ++j) seen = seen || called[j] == o.callback;
        if (seen) continue;
        called[called_count++] = o.callback;
        o.callback(savestate, size);
    }
}

void psx_mod_snapshot_reset_for_test(void) {
    s_registration_count = 0;
    s_optional_count = 0;
    s_observer_count = 0;
}
