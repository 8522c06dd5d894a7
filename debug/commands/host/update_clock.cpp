// Input update clock: the configuration from the environment, the decision at each port-1 poll,
// its log, the watchdog and the failure path.
#include "debug/commands/host/update_clock.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "debug/commands/traces/frame_records.h"
#include "debug/commands/traces/freeze_dumps.h"
#include "debug/commands/traces/instruction_histogram.h"
#include "runtime/env_switch.h"
#include "runtime/memory/memory.h"
#include "state/input_routes/input_route_observer.h"

namespace {

constexpr uint32_t kMaxDecisions = 256;

struct Decision {
    uint64_t frame;
    uint32_t decision;
};

struct UpdateClock {
    bool on = false;
    uint32_t config[12] = {};
    std::vector<uint16_t> words;
    uint32_t accepted = 0;
    bool tracking = false;
    int pending_offset = 0;
    uint16_t pending_word = 0xFFFF;
    uint64_t decision_frame = 0;
    bool decided = false;
    int phase = 0;
    uint64_t phase_frame = 0;
    bool failed = false;
    uint64_t last_accept_frame = 0;
    std::vector<uint8_t> contexts;
    uint32_t protected_mask = 0;
    bool predictor = false;
    bool refresh_guard = false;
    std::vector<Decision> decisions;
    FILE* log = nullptr;
};

UpdateClock s_clock;

// A number that starts with a decimal digit, read with base prefixes, at most 32 bits; `end` after it.
bool read_number(const char* text, const char** end, uint32_t* value) {
    if (!std::isdigit(static_cast<unsigned char>(text[0]))) return false;
    errno = 0;
    char* stop = nullptr;
    const unsigned long long v = std::strtoull(text, &stop, 0);
    if (errno != 0 || v > 0xFFFFFFFFull || stop == text) return false;
    *value = uint32_t(v);
    *end = stop;
    return true;
}

// `count` numbers separated by single commas with nothing after the last.
bool read_list(const char* text, uint32_t* values, int count) {
    const char* p = text;
    for (int i = 0; i < count; ++i) {
        if (i > 0 && *p++ != ',') return false;
        if (!read_number(p, &p, &values[i])) return false;
    }
    return *p == '\0';
}

bool config_valid(const uint32_t* c) {
    auto ram_even = [](uint32_t v) { return v <= 0x1FFFFC && v % 2 == 0; };
    return ram_even(c[0]) && c[1] % 4 == 0 && c[2] % 4 == 0 && c[3] <= 0x1FFFFC && c[3] % 4 == 0 && ram_even(c[4]) &&
           ram_even(c[5]) && c[6] <= 0xFFFF && c[7] >= 1 && c[7] <= 60000 && c[8] >= 1 && c[8] <= c[7] &&
           c[9] <= 31;
}

bool read_contexts(const char* path, uint32_t frames) {
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return false;
    uint8_t header[12];
    bool ok = std::fread(header, 1, sizeof header, file) == sizeof header &&
              std::memcmp(header, "PSXCTX1", 8) == 0 &&
              (uint32_t(header[8]) | uint32_t(header[9]) << 8 | uint32_t(header[10]) << 16 |
               uint32_t(header[11]) << 24) == frames;
    std::vector<uint8_t> bytes(frames);
    ok = ok && std::fread(bytes.data(), 1, frames, file) == frames && std::fgetc(file) == EOF && !std::ferror(file);
    ok = std::fclose(file) == 0 && ok;
    return ok && input_update_set_contexts(bytes.data(), frames) != 0;
}

bool read_decisions(const char* path) {
    FILE* file = std::fopen(path, "r");
    if (file == nullptr) return false;
    char line[128];
    uint32_t max_decision = 0;
    bool ok = std::fgets(line, sizeof line, file) != nullptr;
    if (ok && std::strcmp(line, "PSX-UPDATE-DECISIONS1\n") == 0) {
        max_decision = 1;
    } else if (ok && std::strcmp(line, "PSX-UPDATE-DECISIONS2\n") == 0) {
        max_decision = 3;
    } else {
        ok = false;
    }
    while (ok && std::fgets(line, sizeof line, file) != nullptr) {
        unsigned long long frame = 0;
        unsigned decision = 0;
        char tail = 0;
        const bool blank_sep = std::strchr(line, ' ') != nullptr || std::strchr(line, '\t') != nullptr;
        ok = blank_sep && std::isdigit(static_cast<unsigned char>(line[0])) &&
             std::sscanf(line, "%llu %u%c", &frame, &decision, &tail) == 3 && tail == '\n' &&
             decision <= max_decision && frame <= s_clock.config[7] &&
             (s_clock.decisions.empty() || frame > s_clock.decisions.back().frame) &&
             s_clock.decisions.size() < kMaxDecisions;
        if (ok) s_clock.decisions.push_back(Decision{frame, decision});
    }
    ok = !std::ferror(file) && ok;
    ok = std::fclose(file) == 0 && ok;
    return ok;
}

bool decisions_consistent() {
    const std::vector<Decision>& d = s_clock.decisions;
    for (size_t i = 0; i < d.size(); ++i) {
        if (!s_clock.refresh_guard) {
            if (d[i].decision > 1) return false;
            continue;
        }
        if (d[i].decision == 2 && (i + 1 == d.size() || d[i + 1].decision != 3 || d[i + 1].frame != d[i].frame + 1)) {
            return false;
        }
        if (d[i].decision == 3 && (i == 0 || d[i - 1].decision != 2 || d[i - 1].frame + 1 != d[i].frame)) return false;
    }
    return true;
}

uint16_t word_at(uint32_t index) { return index < s_clock.words.size() ? s_clock.words[index] : 0xFFFF; }

uint32_t read_gate() {
    const uint32_t a = s_clock.config[3];
    if (g_psx_ram == nullptr) return 0;
    return uint32_t(g_psx_ram[a]) | uint32_t(g_psx_ram[a + 1]) << 8 | uint32_t(g_psx_ram[a + 2]) << 16 |
           uint32_t(g_psx_ram[a + 3]) << 24;
}

bool all_accepted() { return !s_clock.tracking || s_clock.accepted >= s_clock.words.size(); }

const Decision* decision_for(uint64_t frame) {
    for (const Decision& d : s_clock.decisions) {
        if (d.frame == frame) return &d;
    }
    return nullptr;
}

// The refresh-guard and context requirements of a two-word decision.
bool two_word_allowed() {
    const uint32_t a = s_clock.accepted;
    if (!s_clock.tracking || s_clock.protected_mask == 0 || s_clock.phase != 0 || word_at(a) != 0xFFFF) return false;
    if (s_clock.contexts.size() < size_t(a) + 2 || s_clock.contexts[a] != 0 || s_clock.contexts[a + 1] != 0) return false;
    const uint16_t pressed = uint16_t(~word_at(a + 1));
    return (pressed & s_clock.protected_mask) != 0;
}

}  // namespace

extern "C" int update_configure(const InputRouteStep* steps, uint32_t step_count, uint32_t frame_count) {
    const char* spec = env_switch_text("PSX_INPUT_UPDATE_CLOCK");
    if (spec == nullptr) return 1;
    uint32_t config[12];
    if (!read_list(spec, config, 12) || !config_valid(config)) return 0;
    std::vector<uint16_t> words;
    words.reserve(frame_count);
    for (uint32_t i = 0; i < step_count; ++i) words.insert(words.end(), steps[i].count, steps[i].buttons);
    if (words.size() < 2 || words[0] != 0xFFFF || words[1] != 0xFFFF) return 0;
    update_clock_reset();
    std::memcpy(s_clock.config, config, sizeof config);
    s_clock.words = std::move(words);
    if (const char* path = env_switch_text("PSX_INPUT_UPDATE_CONTEXTS")) {
        if (s_clock.tracking || !read_contexts(path, uint32_t(s_clock.words.size()))) return 0;
    }
    if (const char* mask = env_switch_text("PSX_INPUT_UPDATE_PROTECTED_RAW_MASK")) {
        uint32_t value = 0;
        const char* end = nullptr;
        if (s_clock.contexts.empty() || !read_number(mask, &end, &value) || *end != '\0' || value < 1 ||
            value > 0xFFFF) {
            return 0;
        }
        s_clock.protected_mask = value;
    }
    if (const char* predictor = env_switch_text("PSX_INPUT_UPDATE_PREDICTOR")) {
        if (std::strcmp(predictor, "previous-accept") != 0) return 0;
        s_clock.predictor = true;
    }
    if (const char* guard = env_switch_text("PSX_INPUT_UPDATE_REFRESH_GUARD")) {
        uint32_t g[4];
        if (s_clock.protected_mask == 0 || !read_list(guard, g, 4)) return 0;
        for (const int i : {0, 2, 3}) {
            if (g[i] > 0x1FFFFE || g[i] % 2 != 0) return 0;
        }
        if (g[1] % 4 != 0) return 0;
        s_clock.refresh_guard = true;
    }
    if (const char* path = env_switch_text("PSX_INPUT_UPDATE_DECISIONS")) {
        if (!read_decisions(path)) return 0;
    }
    if (!decisions_consistent()) return 0;
    s_clock.on = true;
    return 1;
}

extern "C" int input_update_set_contexts(const uint8_t* bytes, uint32_t count) {
    if (s_clock.tracking || s_clock.failed || count < 2 || bytes[0] != 0 || bytes[1] != 0) return 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (bytes[i] > 1) return 0;
    }
    s_clock.contexts.assign(bytes, bytes + count);
    return 1;
}

extern "C" int input_update_poll(uint64_t decision_frame, int offset, uint16_t* word) {
    *word = 0xFFFF;
    if (s_clock.failed) return 0;
    if (all_accepted()) return 1;
    if ((s_clock.pending_offset == 1 && s_clock.pending_word != word_at(s_clock.accepted)) ||
        (s_clock.decided && decision_frame <= s_clock.decision_frame)) {
        s_clock.failed = true;
        return 0;
    }
    s_clock.decision_frame = decision_frame;
    s_clock.decided = true;
    s_clock.pending_offset = offset != 0 ? 1 : 0;
    s_clock.pending_word = word_at(s_clock.accepted + uint32_t(s_clock.pending_offset));
    *word = s_clock.pending_word;
    return 1;
}

extern "C" uint16_t debug_server_update_poll(int port, uint16_t buttons, int non_digital) {
    if (port != 0 || !s_clock.on) return buttons;
    if (non_digital != 0) update_fail("non-digital P1 poll");
    const uint64_t frame = debug_server_frame_count();
    const uint32_t gate = read_gate();
    uint32_t decision = gate == 0 ? 1 : 0;
    if (s_clock.predictor && s_clock.tracking && gate == 1) {
        decision = s_clock.last_accept_frame + 1 == frame ? 1 : 0;
    }
    const Decision* listed = decision_for(frame);
    if (listed != nullptr) decision = listed->decision;
    uint16_t word = 0xFFFF;
    bool delivered = false;
    if (decision <= 1 && s_clock.phase == 0 && !s_clock.failed) {
        delivered = input_update_poll(frame, int(decision), &word) != 0;
    } else if (decision == 2 && two_word_allowed()) {
        delivered = input_update_poll(frame, 1, &word) != 0;
        if (delivered) {
            s_clock.phase = 1;
            s_clock.phase_frame = frame;
        }
    } else if (decision == 3 && s_clock.phase == 2 && s_clock.phase_frame + 1 == frame && !s_clock.failed) {
        delivered = input_update_poll(frame, 0, &word) != 0;
        if (delivered) {
            s_clock.phase = 3;
            s_clock.phase_frame = frame;
        }
    } else {
        s_clock.failed = true;
    }
    if (!delivered || s_clock.failed) {
        if (s_clock.pending_offset == 1 && s_clock.log != nullptr) {
            std::fprintf(s_clock.log, "{\"kind\":\"decision_failure\",\"decision_frame\":%llu,\"observed_open\":0,"
                                      "\"accepted\":%u}\n",
                         (unsigned long long)s_clock.decision_frame, s_clock.accepted);
        }
        update_fail("poll/acceptance phase mismatch");
    }
    if (s_clock.log != nullptr) {
        std::fprintf(s_clock.log, "{\"kind\":\"poll\",\"frame\":%llu,\"accepted\":%u,\"gate\":%u,\"word\":%u}\n",
                     (unsigned long long)frame, s_clock.accepted, gate, word);
        if (listed != nullptr) {
            std::fprintf(s_clock.log, "{\"kind\":\"measured_decision\",\"frame\":%llu,\"open\":%d}\n",
                         (unsigned long long)frame, int(decision));
        }
        if (std::fflush(s_clock.log) != 0) update_fail("log flush");
    }
    return word;
}

extern "C" void update_fail(const char* reason) {
    if (s_clock.log != nullptr) {
        std::fprintf(s_clock.log, "{\"kind\":\"failure\",\"frame\":%llu,\"accepted\":%u,\"reason\":\"%s\"}\n",
                     (unsigned long long)debug_server_frame_count(), s_clock.accepted, reason);
        std::fflush(s_clock.log);
        if (FILE* dump = input_route_observer_output("update-failure-access.jsonl")) {
            const uint32_t watched[4] = {s_clock.config[0], s_clock.config[3], s_clock.config[4], s_clock.config[5]};
            debug_server_dump_watched_writes(dump, watched, 4);
            std::fclose(dump);
        }
    }
    std::fprintf(stderr, "accepted-update replay failed: %s\n", reason);
    // The histogram's unfinished frame is written as at any exit; other threads keep running, so
    // the process ends without running static destructors under them.
    input_instruction_histogram_exit();
    std::fflush(nullptr);
    std::_Exit(4);
}

bool update_clock_on(void) { return s_clock.on; }
uint32_t update_clock_frame_limit(void) { return s_clock.config[7]; }

bool update_clock_open_log(void) {
    if (s_clock.log == nullptr) s_clock.log = input_route_observer_output("update-clock.jsonl");
    return s_clock.log != nullptr;
}

void update_clock_watchdog(uint64_t frame) {
    if (!s_clock.on || all_accepted()) return;
    if (frame > s_clock.config[7] || frame > s_clock.config[8]) update_fail("accepted-update watchdog");
}

void update_clock_reset(void) {
    if (s_clock.log != nullptr) std::fclose(s_clock.log);
    s_clock = UpdateClock{};
}
