// Option values of mod packages: which texts each option kind accepts.
#include "mods/package_store/option_values.h"

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace PSXZorvV4 {

namespace {

// One binding token: "none", "key:N" (1 to 511), "mouse:N" (1 to 5), "wheel:up" or "wheel:down".
bool valid_binding_token(std::string_view token, bool allow_wheel) {
    if (token.empty() || token.size() > 23) return false;
    if (token == "none") return true;
    if (token == "wheel:up" || token == "wheel:down") return allow_wheel;
    int limit = 0;
    std::string_view number;
    if (token.substr(0, 4) == "key:") {
        limit = 511;
        number = token.substr(4);
    } else if (token.substr(0, 6) == "mouse:") {
        limit = 5;
        number = token.substr(6);
    } else {
        return false;
    }
    if (number.empty() || number.size() > 3 || number[0] < '1' || number[0] > '9') return false;
    int value = 0;
    for (const char c : number) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return value <= limit;
}

bool valid_binding(const std::string& text, bool allow_wheel) {
    if (text.empty()) return false;
    std::string_view rest = text;
    for (int count = 1;; ++count) {
        if (count > 3) return false;
        const size_t comma = rest.find(',');
        if (!valid_binding_token(rest.substr(0, comma), allow_wheel)) return false;
        if (comma == std::string_view::npos) return true;
        rest = rest.substr(comma + 1);
    }
}

bool valid_decimal(const ModOption& option, const std::string& text) {
    if (text == "default" && option.default_value == "default") return true;
    if (text.empty() || text.size() > 32 || text[0] < '0' || text[0] > '9') return false;
    // strtod_l in the C locale, so a host locale with a decimal comma reads the same.
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", nullptr);
    char* end = nullptr;
    const double value = strtod_l(text.c_str(), &end, c_locale);
    if (end != text.c_str() + text.size() || !std::isfinite(value)) return false;
    return value >= static_cast<double>(option.min) && value <= static_cast<double>(option.max);
}

}  // namespace

bool parse_canonical_int64(const std::string& text, int64_t& value) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const long long parsed = std::strtoll(text.c_str(), &end, 10);
    if (errno == ERANGE || end != text.c_str() + text.size() || end == text.c_str()) return false;
    value = parsed;
    return std::to_string(parsed) == text;
}

bool valid_option_value(const ModOption& option, const std::string& text) {
    switch (option.kind) {
    case ModOptionKind::boolean:
        return text == "true" || text == "false";
    case ModOptionKind::choice:
        for (const ModChoice& choice : option.choices) {
            if (choice.value == text) return true;
        }
        return false;
    case ModOptionKind::integer: {
        int64_t value = 0;
        if (!parse_canonical_int64(text, value)) return false;
        if (value < option.min || value > option.max || option.step < 1) return false;
        // Exact as unsigned: value is not below min.
        const uint64_t distance = static_cast<uint64_t>(value) - static_cast<uint64_t>(option.min);
        return distance % static_cast<uint64_t>(option.step) == 0;
    }
    case ModOptionKind::decimal:
        return valid_decimal(option, text);
    case ModOptionKind::binding:
        return valid_binding(text, option.allow_wheel);
    }
    return false;
}

}  // namespace PSXZorvV4
