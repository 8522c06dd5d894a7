// The reason the BIOS gave for not booting the disc, read from the guest's text output.
#include "frontend/game_run/guest_boot_failure.h"

#include <string_view>
#include <vector>

#include "runtime/bios/guest_tty.h"

namespace {

constexpr std::string_view kPrefix = "openbios: ";
// Lines of a BIOS that boots, or of the program it started.
constexpr std::string_view kNotFailures[] = {"psxzorv open BIOS", "program returned ", "unknown call "};
constexpr std::string_view kStarted = "starting ";

bool starts_with(std::string_view text, std::string_view head) { return text.substr(0, head.size()) == head; }

}  // namespace

std::string guest_boot_failure_in(const char* text, size_t length) {
    std::string_view rest(text, length);
    std::string_view reason;
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!starts_with(line, kPrefix)) continue;
        line.remove_prefix(kPrefix.size());
        if (starts_with(line, kStarted)) return {};
        bool failure = !line.empty();
        for (std::string_view other : kNotFailures) failure = failure && !starts_with(line, other);
        if (failure) reason = line;
    }
    return std::string(reason);
}

std::string guest_boot_failure(void) {
    uint64_t total = 0;
    psx_guest_tty_snapshot(nullptr, 0, &total);
    std::vector<char> text(total < 65536 ? static_cast<size_t>(total) : 65536);
    const size_t length = psx_guest_tty_snapshot(text.data(), text.size(), nullptr);
    return guest_boot_failure_in(text.data(), length);
}
