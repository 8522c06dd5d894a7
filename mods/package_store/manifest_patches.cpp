// manifest.toml: guarded patches of the main executable and the disc, with option-driven values
// and sparse fields.
#include "mods/package_store/manifest_keys.h"
#include "mods/runtime/patches/patch_bytes.h"

namespace PSXZorvV4::manifest {

namespace {

constexpr uint64_t kGuestSpace = uint64_t(1) << 32;

uint64_t sector_size(ModPatchTarget target) { return target == ModPatchTarget::disc_user ? 2048 : 2352; }

const ModOption* same_feature_integer_option(const Reading& reading, const std::string& feature, const std::string& id) {
    const ModOption* option = reading.option(feature, id);
    return option != nullptr && option->kind == ModOptionKind::integer ? option : nullptr;
}

// Whether every option value plus `addend` lies in 0 .. the encoding's largest value.
bool range_fits(const ModOption& option, int64_t addend, ModValueEncoding encoding) {
    int64_t low = 0;
    int64_t high = 0;
    if (__builtin_add_overflow(option.min, addend, &low) || __builtin_add_overflow(option.max, addend, &high)) return false;
    return low >= 0 && static_cast<uint64_t>(high) <= value_encoding_max(encoding);
}

void read_replace(const toml::value& table, ModPatch& patch) {
    if (!parse_hex_bytes(required_string(table, "replace"), patch.replace) || patch.replace.empty() ||
        patch.replace.size() != patch.expected.size()) {
        refuse("patch expected/replace must be equal-length non-empty hex");
    }
}

void read_replace_from(const toml::value& table, const Reading& reading, ModPatch& patch) {
    const ModPackage& package = reading.package;
    if (package.format_version < 2) refuse("replace_from requires format_version 2");
    const toml::value& from = sub_table(table, "replace_from");
    refuse_unknown_keys(from, {"option", "encoding", "offset", "addend", "omit_when_default"},
                        "replace_from has unknown field: ");
    patch.replace_from_option = required_string(from, "option");
    const std::string encoding = required_string(from, "encoding");
    const int64_t offset = lenient_int(from, "offset", 0);
    if (offset < 0) refuse("replace_from offset must not be negative");
    patch.replace_from_offset = static_cast<uint64_t>(offset);
    patch.replace_from_addend = lenient_int(from, "addend", 0);
    patch.omit_when_default = lenient_bool(from, "omit_when_default", false);
    if (!parse_value_encoding(encoding, patch.replace_from_encoding)) refuse("replace_from encoding is unsupported");
    const bool mips = patch.replace_from_encoding == ModValueEncoding::mips_lui_ori_u32;
    if ((mips || patch.omit_when_default) && package.format_version < 3) {
        refuse("typed MIPS encodings and omit_when_default require format_version 3");
    }
    const ModOption* option = same_feature_integer_option(reading, patch.feature, patch.replace_from_option);
    if (option == nullptr) refuse("replace_from must reference a same-feature integer option");
    const uint64_t length = patch.expected.size();
    const uint64_t width = value_encoding_width(patch.replace_from_encoding);
    if (patch.replace_from_offset > length || length - patch.replace_from_offset < width) {
        refuse("replace_from value exceeds expected byte range");
    }
    if (!range_fits(*option, patch.replace_from_addend, patch.replace_from_encoding)) {
        refuse("replace_from option range/addend does not fit encoding");
    }
    if (mips) {
        if (patch.target != ModPatchTarget::main_exe || length != 8 || patch.replace_from_offset != 0 ||
            patch.replace_from_addend != 0 || patch.address % 4 != 0) {
            refuse("typed MIPS LUI/ORI encoding requires one aligned complete main_exe instruction pair at offset zero "
                   "without an addend");
        }
        if (!mips_lui_ori_pair(patch.expected.data())) refuse("typed MIPS encoding guard is not a linked LUI/ORI register pair");
    }
}

void read_fields(const toml::value& table, const Reading& reading, ModPatch& patch) {
    const ModPackage& package = reading.package;
    if (package.format_version < 4) refuse("sparse patch fields require format_version 4");
    const toml::value& value = toml::find(table, "fields");
    if (!value.is_array() || value.as_array().empty()) refuse("sparse patch fields must not be empty");
    struct Span {
        uint64_t start;
        uint64_t length;
    };
    std::vector<Span> taken;
    const uint64_t length = patch.expected.size();
    // Each field is compared with the ones before it; the count is bounded like any array of tables.
    for (const toml::value& element : required_tables(table, "fields")) {
        refuse_unknown_keys(element, {"offset", "replace", "option", "encoding", "addend"},
                            "sparse patch field has unknown field: ");
        ModPatchField field;
        const int64_t offset = lenient_int(element, "offset", 0);
        if (offset < 0) refuse("sparse patch field offset must not be negative");
        field.offset = static_cast<uint64_t>(offset);
        const bool literal = entry(element, "replace") != nullptr;
        const bool dynamic = entry(element, "option") != nullptr || entry(element, "encoding") != nullptr ||
                             entry(element, "addend") != nullptr;
        if (literal == dynamic) refuse("sparse patch field requires exactly one of literal replace or option encoding");
        uint64_t width = 0;
        std::vector<Span> spans;
        if (literal) {
            if (!parse_hex_bytes(required_string(element, "replace"), field.replace) || field.replace.empty()) {
                refuse("sparse patch literal field must be non-empty hex");
            }
            width = field.replace.size();
            spans.push_back({field.offset, width});
        } else {
            if (entry(element, "option") == nullptr || entry(element, "encoding") == nullptr) {
                refuse("sparse dynamic field requires option and encoding");
            }
            field.option = required_string(element, "option");
            if (!parse_value_encoding(required_string(element, "encoding"), field.encoding)) {
                refuse("sparse dynamic field encoding is unsupported");
            }
            field.addend = lenient_int(element, "addend", 0);
            const ModOption* option = same_feature_integer_option(reading, patch.feature, field.option);
            if (option == nullptr) refuse("sparse dynamic field must reference a same-feature integer option");
            if (!range_fits(*option, field.addend, field.encoding)) {
                refuse("sparse dynamic field option range/addend does not fit encoding");
            }
            width = value_encoding_width(field.encoding);
            if (field.encoding == ModValueEncoding::mips_lui_ori_u32) {
                const bool aligned = static_cast<uint32_t>(patch.address + field.offset) % 4 == 0;
                const bool room = field.offset <= length && length - field.offset >= 8;
                if (field.addend != 0 || patch.target != ModPatchTarget::main_exe || !aligned || !room ||
                    !mips_lui_ori_pair(patch.expected.data() + field.offset)) {
                    refuse("sparse typed MIPS field requires an aligned linked main_exe LUI/ORI guard without an addend");
                }
                // Only the two immediates are written; opcode and register bytes stay guard-only.
                spans.push_back({field.offset, 2});
                spans.push_back({field.offset + 4, 2});
            } else {
                spans.push_back({field.offset, width});
            }
        }
        if (field.offset > length || length - field.offset < width) refuse("sparse patch field exceeds expected guard");
        for (const Span& span : spans) {
            for (const Span& other : taken) {
                if (span.start < other.start + other.length && other.start < span.start + span.length) {
                    refuse("sparse patch fields overlap");
                }
            }
        }
        taken.insert(taken.end(), spans.begin(), spans.end());
        patch.fields.push_back(field);
    }
}

void read_when_integer(const toml::value& table, const Reading& reading, ModPatch& patch) {
    const ModPackage& package = reading.package;
    if (package.format_version < 4) refuse("when_integer requires format_version 4");
    const toml::value& when = sub_table(table, "when_integer");
    refuse_unknown_keys(when, {"option", "op", "value"}, "when_integer has unknown field: ");
    patch.has_when_integer = true;
    patch.when_integer_option = required_string(when, "option");
    if (!parse_integer_predicate_op(required_string(when, "op"), patch.when_integer_op)) {
        refuse("when_integer op must be eq, ne, lt, le, gt, or ge");
    }
    patch.when_integer_value = required_int(when, "value");
    const ModOption* option = same_feature_integer_option(reading, patch.feature, patch.when_integer_option);
    if (option == nullptr) refuse("when_integer must reference a same-feature integer option");
    const int64_t value = patch.when_integer_value;
    if (value < option->min || value > option->max) refuse("when_integer value is outside option bounds");
    if (patch.when_integer_op == ModIntegerPredicateOp::eq || patch.when_integer_op == ModIntegerPredicateOp::ne) {
        const uint64_t distance = static_cast<uint64_t>(value) - static_cast<uint64_t>(option->min);
        if (option->step < 1 || distance % static_cast<uint64_t>(option->step) != 0) {
            refuse("when_integer equality value is not selectable");
        }
    }
}

}  // namespace

void read_patches(Reading& reading) {
    const toml::value& document = reading.document;
    ModPackage& package = reading.package;
    const toml::array* patches = table_array(document, "patch");
    if (patches == nullptr) return;
    int64_t index = 0;
    for (const toml::value& table : *patches) {
        ModPatch patch;
        patch.feature = entry_feature(document, table);
        if (!reading.has_feature(patch.feature)) refuse("patch references unknown feature");
        const std::string target = required_string(table, "target");
        if (target == "main_exe") {
            patch.target = ModPatchTarget::main_exe;
            const int64_t address = required_int(table, "address");
            if (address < 0) refuse("patch address is negative");
            patch.address = static_cast<uint64_t>(address);
        } else if (target == "disc_raw" || target == "disc" || target == "disc_user") {
            patch.target = target == "disc_user" ? ModPatchTarget::disc_user : ModPatchTarget::disc_raw;
            const int64_t offset = required_int(table, "offset");
            if (offset < 0) refuse("patch offset is negative");
            patch.address = static_cast<uint64_t>(offset);
        } else {
            refuse("patch target must be main_exe, disc_raw, or disc_user");
        }
        if (!parse_hex_bytes(required_string(table, "expected"), patch.expected) || patch.expected.empty()) {
            refuse("patch expected must be non-empty hex");
        }
        const bool has_replace = entry(table, "replace") != nullptr;
        const bool has_replace_from = entry(table, "replace_from") != nullptr;
        const bool has_fields = entry(table, "fields") != nullptr;
        if (int(has_replace) + int(has_replace_from) + int(has_fields) != 1) {
            refuse("patch requires exactly one of replace, replace_from, or fields");
        }
        if (has_replace) {
            read_replace(table, patch);
        } else if (has_replace_from) {
            read_replace_from(table, reading, patch);
        } else {
            read_fields(table, reading, patch);
        }
        const uint64_t length = patch.expected.size();
        if (patch.target == ModPatchTarget::main_exe) {
            if (patch.address >= kGuestSpace || length > kGuestSpace - patch.address) {
                refuse("main_exe patch exceeds 32-bit guest address space");
            }
        } else {
            const uint64_t sector = sector_size(patch.target);
            if (patch.address % sector + length > sector) refuse("disc patch may not cross a sector boundary");
            if (patch.address / sector >= kGuestSpace) refuse("disc patch LBA exceeds runtime index range");
        }
        patch.order = lenient_int(table, "order", index);
        read_conditions(table, reading, patch.feature, patch.conditions, "patch");
        if (!patch.conditions.empty()) {
            patch.when_option = patch.conditions.begin()->first;
            patch.when_value = patch.conditions.begin()->second;
        }
        if (entry(table, "when_integer") != nullptr) read_when_integer(table, reading, patch);
        package.patches.push_back(patch);
        ++index;
    }
}

}  // namespace PSXZorvV4::manifest
