// game.toml [tembrel_timing] and [timing]: the title's timing mode and the guest clock divisor.
#include <stdexcept>
#include <utility>

#include <fmt/format.h>

#include "config/game_toml/runtime_defaults/runtime_config_tables.h"
#include "config/toml_read.h"

namespace PSXZorvV4 {

namespace {

constexpr size_t kMaxGatePredicates = 8;

uint32_t gate_word(const toml::value& predicate, const char* key) {
    const int64_t value = toml_int(predicate, key);
    if (!unsigned_in(value, 0, 0xFFFFFFFFu)) {
        throw std::runtime_error(fmt::format("[timing] guest_cycle_scale_gate: {} must be 0..0xFFFFFFFF", key));
    }
    return static_cast<uint32_t>(value);
}

RuntimeConfig::GuestCycleScaleGatePred read_gate_predicate(const toml::value& predicate) {
    predicate.as_table();
    RuntimeConfig::GuestCycleScaleGatePred pred;
    pred.addr = gate_word(predicate, "addr");
    pred.value = gate_word(predicate, "value");
    if (toml_find(predicate, "size")) pred.size = gate_word(predicate, "size");
    if (toml_find(predicate, "mask")) pred.mask = gate_word(predicate, "mask");
    const bool size_ok = pred.size == 1 || pred.size == 2 || pred.size == 4;
    if (!size_ok || ((pred.addr & 0x1FFFFFFFu) & ((pred.size - 1) | 0x1F800000u)) != 0) {
        throw std::runtime_error(
            "[timing] guest_cycle_scale_gate: addr must be an aligned main-RAM address and size 1, 2 or 4");
    }
    return pred;
}

}  // namespace

void read_timing_tables(const toml::value& root, RuntimeConfig& config) {
    if (const toml::value* tembrel = toml_table(root, "tembrel_timing")) {
        config.tembrel_timing_set = true;
        if (toml_find(*tembrel, "mode")) config.tembrel_mode = ascii_lower(toml_string(*tembrel, "mode"));
        for (const auto& [key, field] :
             {std::pair{"extra_early", &config.extra_early}, std::pair{"extra_late", &config.extra_late}}) {
            if (!toml_find(*tembrel, key)) continue;
            const int64_t value = toml_int(*tembrel, key);
            if (!unsigned_in(value, 0, 60)) {
                throw std::runtime_error(fmt::format("[tembrel_timing] {} out of range (0..60): {}", key, value));
            }
            *field = static_cast<uint32_t>(value);
        }
    }
    const toml::value* table = toml_table(root, "timing");
    if (!table) return;
    const toml::value& timing = *table;
    if (toml_find(timing, "guest_cycle_scale")) {
        const int64_t scale = toml_int(timing, "guest_cycle_scale");
        if (!unsigned_in(scale, 1, 64)) throw std::runtime_error("[timing] guest_cycle_scale must be 1..64");
        config.guest_cycle_scale = static_cast<uint32_t>(scale);
    }
    if (toml_find(timing, "guest_cycle_scale_gated")) config.guest_cycle_scale_gated = toml_bool(timing, "guest_cycle_scale_gated");
    if (toml_find(timing, "guest_cycle_scale_batch")) config.guest_cycle_scale_batch = toml_bool(timing, "guest_cycle_scale_batch");
    const toml::value* gate = toml_find(timing, "guest_cycle_scale_gate");
    if (!gate) return;
    if (!gate->is_array()) {
        config.guest_cycle_scale_gate.push_back(read_gate_predicate(*gate));
        return;
    }
    if (gate->as_array().size() > kMaxGatePredicates) {
        throw std::runtime_error("[timing] guest_cycle_scale_gate: at most 8 predicates");
    }
    for (const toml::value& predicate : gate->as_array()) config.guest_cycle_scale_gate.push_back(read_gate_predicate(predicate));
}

}  // namespace PSXZorvV4
