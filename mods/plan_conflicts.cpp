// Conflict checks of a plan.
#include "mods/plan_conflicts.h"

#include <algorithm>
#include <optional>

#include "mods/plan_text.h"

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

// The lowest address of [start, end) where `a` and `b` both give a byte and the bytes differ.
template <typename A, typename B>
std::optional<uint64_t> first_difference(uint64_t start, uint64_t end, A a, B b) {
    for (uint64_t address = start; address < end; ++address) {
        const std::optional<uint8_t> x = a(address);
        const std::optional<uint8_t> y = b(address);
        if (x && y && *x != *y) return address;
    }
    return std::nullopt;
}

std::optional<uint64_t> first_owned_difference(const Write& a, const Write& b) {
    std::optional<uint64_t> lowest;
    for (const auto& [start_a, end_a] : owned_ranges(a)) {
        for (const auto& [start_b, end_b] : owned_ranges(b)) {
            const uint64_t start = std::max(start_a, start_b);
            const uint64_t end = std::min(end_a, end_b);
            const auto found = first_difference(
                start, end, [&](uint64_t at) { return owned_byte(a, at); }, [&](uint64_t at) { return owned_byte(b, at); });
            if (found && (!lowest || *found < *lowest)) lowest = found;
        }
    }
    return lowest;
}

std::optional<uint8_t> guard_byte(const Write& write, uint64_t address) {
    if (address < write.address || address - write.address >= write.expected.size()) return std::nullopt;
    return write.expected[address - write.address];
}

std::optional<uint8_t> payload_byte(const Overlay& overlay, uint64_t address) {
    if (address < overlay.offset || address - overlay.offset >= overlay.payload.size()) return std::nullopt;
    return overlay.payload[address - overlay.offset];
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
            if (earlier.target != write.target) continue;
            if (same_write(earlier, write)) {
                keep = false;
                break;
            }
            const uint64_t start = std::max(earlier.address, write.address);
            const uint64_t end =
                std::min(earlier.address + earlier.expected.size(), write.address + write.expected.size());
            const auto guard = first_difference(
                start, end, [&](uint64_t at) { return guard_byte(earlier, at); }, [&](uint64_t at) { return guard_byte(write, at); });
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
            if (write.target != overlay.target) continue;
            std::optional<uint64_t> lowest;
            for (const auto& [start_w, end_w] : owned_ranges(write)) {
                const auto found = first_difference(
                    std::max(start_w, overlay.offset), std::min(end_w, end),
                    [&](uint64_t at) { return owned_byte(write, at); }, [&](uint64_t at) { return payload_byte(overlay, at); });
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
            if (earlier.target != overlay.target || earlier_end <= overlay.offset || end <= earlier.offset) continue;
            if (earlier.offset == overlay.offset && earlier.payload == overlay.payload &&
                earlier.expected_sha256 == overlay.expected_sha256) {
                keep = false;
                break;
            }
            const auto found = first_difference(
                std::max(earlier.offset, overlay.offset), std::min(earlier_end, end),
                [&](uint64_t at) { return payload_byte(earlier, at); }, [&](uint64_t at) { return payload_byte(overlay, at); });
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
