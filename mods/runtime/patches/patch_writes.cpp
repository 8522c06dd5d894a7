// Patch writes: which patches apply, option values as bytes, and patches that change nothing.
#include "mods/runtime/patches/patch_writes.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "mods/package_store/option_values.h"
#include "mods/package_store/selection/selection_rules.h"

namespace PSXZorvV4 {

namespace {

bool integer_condition_holds(int64_t v, ModIntegerPredicateOp op, int64_t w) {
    switch (op) {
        case ModIntegerPredicateOp::eq: return v == w;
        case ModIntegerPredicateOp::ne: return v != w;
        case ModIntegerPredicateOp::lt: return v < w;
        case ModIntegerPredicateOp::le: return v <= w;
        case ModIntegerPredicateOp::gt: return v > w;
        case ModIntegerPredicateOp::ge: return v >= w;
    }
    return false;
}

bool patch_applies(const ModPackage& package, const ModSelection& selection, const ModPatch& patch) {
    if (!feature_on(package, selection, patch.feature)) return false;
    for (const auto& [option, value] : patch.conditions)
        if (effective_option_value(package, selection, patch.feature, option) != value) return false;
    if (!patch.has_when_integer) return true;
    int64_t v = 0;
    if (!parse_canonical_int64(effective_option_value(package, selection, patch.feature, patch.when_integer_option), v))
        return false;
    return integer_condition_holds(v, patch.when_integer_op, patch.when_integer_value);
}

// The option's value plus the addend, when it is canonical, does not overflow and fits the encoding.
std::optional<uint32_t> option_driven_value(const std::string& text, int64_t addend, ModValueEncoding encoding) {
    int64_t n = 0;
    if (!parse_canonical_int64(text, n)) return std::nullopt;
    if (addend >= 1 && n > std::numeric_limits<int64_t>::max() - addend) return std::nullopt;
    if (addend < 0 && n < std::numeric_limits<int64_t>::min() - addend) return std::nullopt;
    const int64_t v = n + addend;
    const int64_t limit = encoding == ModValueEncoding::u8 ? 0xFF : encoding == ModValueEncoding::u16le ? 0xFFFF : 0xFFFFFFFF;
    if (v < 0 || v > limit) return std::nullopt;
    return static_cast<uint32_t>(v);
}

size_t encoding_width(ModValueEncoding encoding) {
    return encoding == ModValueEncoding::u8 ? 1 : encoding == ModValueEncoding::u16le ? 2 : 4;
}

std::vector<uint8_t> little_endian(uint32_t value, size_t width) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < width; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    return out;
}

// A sparse patch's fields without the runs that change nothing; nullopt when a value fails.
std::optional<std::vector<ModResolution::Write::Field>> sparse_fields(const ModPackage& package, const ModSelection& selection,
                                                                      const ModPatch& patch, std::string& failed_option) {
    std::vector<ModResolution::Write::Field> runs;
    for (const ModPatchField& field : patch.fields) {
        if (field.option.empty()) {
            runs.push_back({field.offset, field.replace});
            continue;
        }
        const std::optional<uint32_t> v = option_driven_value(
            effective_option_value(package, selection, patch.feature, field.option), field.addend, field.encoding);
        if (!v) {
            failed_option = field.option;
            return std::nullopt;
        }
        if (field.encoding == ModValueEncoding::mips_lui_ori_u32) {
            runs.push_back({field.offset, little_endian(*v >> 16, 2)});
            runs.push_back({field.offset + 4, little_endian(*v & 0xFFFF, 2)});
        } else {
            runs.push_back({field.offset, little_endian(*v, encoding_width(field.encoding))});
        }
    }
    std::erase_if(runs, [&](const ModResolution::Write::Field& run) {
        return run.offset + run.bytes.size() <= patch.expected.size() &&
               std::equal(run.bytes.begin(), run.bytes.end(), patch.expected.begin() + static_cast<std::ptrdiff_t>(run.offset));
    });
    std::stable_sort(runs.begin(), runs.end(),
                     [](const auto& a, const auto& b) { return a.offset < b.offset; });
    return runs;
}

}  // namespace

void append_patch_writes(const ModPackage& package, const ModSelection& selection, ModResolution& plan) {
    std::vector<const ModPatch*> applying;
    for (const ModPatch& patch : package.patches)
        if (patch_applies(package, selection, patch)) applying.push_back(&patch);
    std::stable_sort(applying.begin(), applying.end(), [](const ModPatch* a, const ModPatch* b) { return a->order < b->order; });

    for (const ModPatch* patch : applying) {
        ModResolution::Write write;
        write.target = patch->target;
        write.address = patch->address;
        write.expected = patch->expected;
        write.package = package.id;
        write.feature = patch->feature;
        const std::string owner = package.id + "/" + patch->feature;
        if (!patch->fields.empty()) {
            std::string failed_option;
            auto fields = sparse_fields(package, selection, *patch, failed_option);
            if (!fields) {
                plan.errors.push_back(owner + ": could not encode sparse field option " + failed_option);
                continue;
            }
            if (fields->empty()) continue;
            write.fields = std::move(*fields);
            plan.writes.push_back(std::move(write));
            continue;
        }
        if (patch->replace_from_option.empty()) {
            write.bytes = patch->replace;
            plan.writes.push_back(std::move(write));
            continue;
        }
        const std::string text = effective_option_value(package, selection, patch->feature, patch->replace_from_option);
        const ModOption* option = find_option(package, patch->feature, patch->replace_from_option);
        if (patch->omit_when_default && option != nullptr && text == option->default_value) continue;
        const std::optional<uint32_t> v =
            option_driven_value(text, patch->replace_from_addend, patch->replace_from_encoding);
        if (!v) {
            plan.errors.push_back(owner + ": could not encode replace_from option " + patch->replace_from_option);
            continue;
        }
        write.bytes = patch->expected;
        if (patch->replace_from_encoding == ModValueEncoding::mips_lui_ori_u32) {
            if (write.bytes.size() >= 6) {
                write.bytes[0] = static_cast<uint8_t>(*v >> 16);
                write.bytes[1] = static_cast<uint8_t>(*v >> 24);
                write.bytes[4] = static_cast<uint8_t>(*v);
                write.bytes[5] = static_cast<uint8_t>(*v >> 8);
            }
        } else {
            const std::vector<uint8_t> encoded = little_endian(*v, encoding_width(patch->replace_from_encoding));
            for (size_t i = 0; i < encoded.size() && patch->replace_from_offset + i < write.bytes.size(); ++i)
                write.bytes[patch->replace_from_offset + i] = encoded[i];
        }
        if (!patch->omit_when_default && write.bytes == write.expected) continue;
        plan.writes.push_back(std::move(write));
    }
}

}  // namespace PSXZorvV4
