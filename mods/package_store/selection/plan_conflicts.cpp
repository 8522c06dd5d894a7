// Conflict checks of a plan.
#include "mods/package_store/selection/plan_conflicts.h"

#include <algorithm>
#include <optional>

#include "mods/package_store/selection/plan_text.h"

namespace PSXZorvV4 {

namespace {

using Write = ModResolution::Write;
using Overlay = ModResolution::Overlay;

void report(ModResolution& plan, const std::string& package, const std::string& feature, const std::string& kind,
            const std::string& code, const std::string& other_package, const std::string& other_feature) {
    ModResolution::Diagnostic diagnostic{package + "/" + feature + kind + code + " with " + other_package + "/" + other_feature,
                                         code, package, feature, other_package, other_feature};
    plan.errors.push_back(diagnostic.message);
    plan.diagnostics.push_back(std::move(diagnostic));
}

bool valid_write(const Write& write) {
    if (write.expected.empty()) return false;
    if (write.fields.empty()) return write.bytes.size() == write.expected.size();
    if (!write.bytes.empty()) return false;
    uint64_t end = 0;
    for (const Write::Field& field : write.fields) {
        if (field.bytes.empty() || field.offset < end) return false;
        end = field.offset + field.bytes.size();
        if (end > write.expected.size()) return false;
    }
    return true;
}

bool same_write(const Write& a, const Write& b) {
    if (a.address != b.address || a.expected != b.expected || a.bytes != b.bytes || a.fields.size() != b.fields.size())
        return false;
    for (size_t i = 0; i < a.fields.size(); ++i)
        if (a.fields[i].offset != b.fields[i].offset || a.fields[i].bytes != b.fields[i].bytes) return false;
    return true;
}

// The byte a write puts at `address`, when it owns that address.
std::optional<uint8_t> owned_byte(const Write& write, uint64_t address) {
    if (address < write.address) return std::nullopt;
    const uint64_t at = address - write.address;
    if (write.fields.empty()) {
        if (at < write.bytes.size()) return write.bytes[at];
        return std::nullopt;
    }
    for (const Write::Field& field : write.fields)
        if (at >= field.offset && at - field.offset < field.bytes.size()) return field.bytes[at - field.offset];
    return std::nullopt;
}

// The owned ranges of a write, as [start, end) pairs.
std::vector<std::pair<uint64_t, uint64_t>> owned_ranges(const Write& write) {
    std::vector<std::pair<uint64_t, uint64_t>> ranges;
    if (write.fields.empty()) {
        ranges.push_back({write.address, write.address + write.bytes.size()});
    } else {
        for (const Write::Field& field : write.fields)
            ranges.push_back({write.address + field.offset, write.address + field.offset + field.bytes.size()});
    }
    return ranges;
}

std::optional<uint8_t> guard_byte(const Write& write, uint64_t address) {
    if (address < write.address || address - write.address >= write.expected.size()) return std::nullopt;
    return write.expected[address - write.address];
}

std::optional<uint8_t> payload_byte(const Overlay& overlay, uint64_t address) {
    if (address < overlay.offset || address - overlay.offset >= overlay.payload.size()) return std::nullopt;
    return overlay.payload[address - overlay.offset];
}

constexpr uint64_t kRawSector = 2352;
constexpr uint64_t kUserSector = 2048;
constexpr uint64_t kUserStart = 24;  // user data of a mode 2 form 1 sector, as disc_user writes reach it

// Whether changes to the two targets can meet: the same target, or the raw and the user view of the disc.
bool shared_space(ModPatchTarget a, ModPatchTarget b) {
    return a == b || (a != ModPatchTarget::main_exe && b != ModPatchTarget::main_exe);
}

// Byte `address` of target `from` as an address of target `to` (a shared space), or none when it is
// a raw sector's header or error-correction byte, which has no user address.
std::optional<uint64_t> translate(uint64_t address, ModPatchTarget from, ModPatchTarget to) {
    if (from == to) return address;
    if (from != ModPatchTarget::disc_raw) return address / kUserSector * kRawSector + kUserStart + address % kUserSector;
    const uint64_t in_sector = address % kRawSector;
    if (in_sector < kUserStart || in_sector - kUserStart >= kUserSector) return std::nullopt;
    return address / kRawSector * kUserSector + (in_sector - kUserStart);
}

// A range of target `to` that holds every byte of [start, end) of target `from`.
std::pair<uint64_t, uint64_t> covering(uint64_t start, uint64_t end, ModPatchTarget from, ModPatchTarget to) {
    if (from == to || start >= end) return {start, end};
    if (from != ModPatchTarget::disc_raw) return {*translate(start, from, to), *translate(end - 1, from, to) + 1};
    return {start / kRawSector * kUserSector, ((end - 1) / kRawSector + 1) * kUserSector};
}

// The lowest address of [start, end) of target `mine` where `a` gives a byte, `b` (in target
// `theirs`, over [their_start, their_end)) gives one for the same disc byte, and the two differ.
template <typename A, typename B>
std::optional<uint64_t> first_difference(ModPatchTarget mine, uint64_t start, uint64_t end, ModPatchTarget theirs,
                                         uint64_t their_start, uint64_t their_end, A a, B b) {
    const auto [low, high] = covering(their_start, their_end, theirs, mine);
    for (uint64_t address = std::max(start, low); address < std::min(end, high); ++address) {
        const std::optional<uint8_t> x = a(address);
        const std::optional<uint64_t> there = translate(address, mine, theirs);
        const std::optional<uint8_t> y = there ? b(*there) : std::nullopt;
        if (x && y && *x != *y) return address;
    }
    return std::nullopt;
}

// The lowest owned address of `write` where `other` owns the same byte and puts another value there.
std::optional<uint64_t> first_owned_difference(const Write& other, const Write& write) {
    std::optional<uint64_t> lowest;
    for (const auto& [start_a, end_a] : owned_ranges(other)) {
        for (const auto& [start_b, end_b] : owned_ranges(write)) {
            const auto found = first_difference(
                write.target, start_b, end_b, other.target, start_a, end_a,
                [&](uint64_t at) { return owned_byte(write, at); }, [&](uint64_t at) { return owned_byte(other, at); });
            if (found && (!lowest || *found < *lowest)) lowest = found;
        }
    }
    return lowest;
}

void check_plugins(ModResolution& plan) {
    std::vector<ModResolution::Plugin> accepted;
    for (ModResolution::Plugin& plugin : plan.plugins) {
        const auto earlier = std::find_if(accepted.begin(), accepted.end(),
                                          [&](const ModResolution::Plugin& a) { return a.id == plugin.id; });
        if (earlier == accepted.end()) {
            accepted.push_back(std::move(plugin));
        } else if (earlier->package != plugin.package || earlier->feature != plugin.feature) {
            report(plan, plugin.package, plugin.feature, " collides at ", "plugin:" + plugin.id, earlier->package,
                   earlier->feature);
        }
    }
    plan.plugins = std::move(accepted);
}

void check_writes(ModResolution& plan) {
    std::vector<Write> accepted;
    for (Write& write : plan.writes) {
        if (!valid_write(write)) {
            plan.errors.push_back(write.package + "/" + write.feature + ": resolver emitted invalid write");
            continue;
        }
        bool keep = true;
        for (const Write& earlier : accepted) {
            if (!shared_space(earlier.target, write.target)) continue;
            if (earlier.target == write.target && same_write(earlier, write)) {
                keep = false;
                break;
            }
            const auto guard = first_difference(
                write.target, write.address, write.address + write.expected.size(), earlier.target, earlier.address,
                earlier.address + earlier.expected.size(), [&](uint64_t at) { return guard_byte(write, at); },
                [&](uint64_t at) { return guard_byte(earlier, at); });
            if (guard) {
                report(plan, write.package, write.feature, " has an incompatible guard at ",
                       byte_resource(write.target, *guard), earlier.package, earlier.feature);
                keep = false;
                break;
            }
            if (const auto owned = first_owned_difference(earlier, write)) {
                report(plan, write.package, write.feature, " collides at ", byte_resource(write.target, *owned),
                       earlier.package, earlier.feature);
                keep = false;
                break;
            }
        }
        if (keep) accepted.push_back(std::move(write));
    }
    plan.writes = std::move(accepted);
}

void check_overlays(ModResolution& plan) {
    std::vector<Overlay> accepted;
    for (Overlay& overlay : plan.overlays) {
        bool keep = true;
        const uint64_t end = overlay.offset + overlay.payload.size();
        for (const Write& write : plan.writes) {
            if (!shared_space(write.target, overlay.target)) continue;
            std::optional<uint64_t> lowest;
            for (const auto& [start_w, end_w] : owned_ranges(write)) {
                const auto found = first_difference(
                    overlay.target, overlay.offset, end, write.target, start_w, end_w,
                    [&](uint64_t at) { return payload_byte(overlay, at); }, [&](uint64_t at) { return owned_byte(write, at); });
                if (found && (!lowest || *found < *lowest)) lowest = found;
            }
            if (lowest) {
                report(plan, overlay.package, overlay.feature, " collides at ", byte_resource(overlay.target, *lowest),
                       write.package, write.feature);
                keep = false;
                break;
            }
        }
        for (size_t i = 0; keep && i < accepted.size(); ++i) {
            const Overlay& earlier = accepted[i];
            const uint64_t earlier_end = earlier.offset + earlier.payload.size();
            if (!shared_space(earlier.target, overlay.target)) continue;
            if (earlier.target == overlay.target && earlier.offset == overlay.offset &&
                earlier.payload == overlay.payload && earlier.expected_sha256 == overlay.expected_sha256) {
                keep = false;
                break;
            }
            const auto found = first_difference(
                overlay.target, overlay.offset, end, earlier.target, earlier.offset, earlier_end,
                [&](uint64_t at) { return payload_byte(overlay, at); }, [&](uint64_t at) { return payload_byte(earlier, at); });
            if (found) {
                report(plan, overlay.package, overlay.feature, " collides at ", byte_resource(overlay.target, *found),
                       earlier.package, earlier.feature);
                keep = false;
            }
        }
        if (keep) accepted.push_back(std::move(overlay));
    }
    plan.overlays = std::move(accepted);
}

}  // namespace

void check_plan_conflicts(ModResolution& plan) {
    check_plugins(plan);
    check_writes(plan);
    check_overlays(plan);
}

}  // namespace PSXZorvV4
