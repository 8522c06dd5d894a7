// Netplay agreement: the rules peers settle their BIOS, boot switches, seats, build, game,
// transport and hub seats by, and the texts that explain a refused or ended match.
#include "state/netplay/netplay_agreement.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/bios/bios_module.h"

namespace {

bool usable(const NetplayBiosOffer& o) { return o.present != 0 && o.has_dump != 0 && o.crc != 0; }

void clear(char* buffer, size_t size) {
    if (buffer != nullptr && size > 0) buffer[0] = '\0';
}

bool is_hex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

struct BindParts {
    std::string host;
    std::string port;
};

BindParts split_bind(const char* bind) {
    const std::string text = bind != nullptr ? bind : "";
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon > 63) return {};
    BindParts parts{text.substr(0, colon), text.substr(colon + 1)};
    if (parts.host.empty()) parts.host = "0.0.0.0";
    return parts;
}

std::string system_suffix(int error, const char* text) {
    char out[128];
    const size_t length = text != nullptr ? std::strlen(text) : 0;
    bool printable = length >= 1 && length <= 80;
    for (size_t i = 0; printable && i < length; ++i) printable = text[i] >= 0x20 && text[i] <= 0x7E;
    if (printable) {
        std::snprintf(out, sizeof out, "(system error %d: %s)", error, text);
    } else {
        std::snprintf(out, sizeof out, "(system error %d)", error);
    }
    return out;
}

int compose_failure(int code, int library_present, const BindParts& parts, const std::string& bind,
                    const std::string& peer, int error_kind, int error, const char* system_text, char* buffer,
                    size_t size) {
    if (buffer == nullptr || size == 0) return 0;
    buffer[0] = '\0';
    const char* host = parts.host.c_str();
    const char* port = parts.port.c_str();
    int n = 0;
    if (library_present == 0) {
        n = std::snprintf(buffer, size, "This build has no netplay: it was built without the netplay library.");
    } else if (code == -3 && error_kind == 1) {
        switch (bind_error_kind(error)) {
        case 2:
            n = std::snprintf(buffer, size,
                              "Netplay could not open UDP port %.5s on %.15s (system error %d). The operating system "
                              "does not allow this port. Choose another port and start again.",
                              port, host, error);
            break;
        case 1:
            n = std::snprintf(buffer, size,
                              "Netplay could not open UDP port %.5s on %.15s (system error %d). Another program or "
                              "the operating system holds that port. Choose another port and start again.",
                              port, host, error);
            break;
        case 3:
            n = std::snprintf(buffer, size,
                              "Netplay could not listen on %.15s (system error %d). That address is not one of this "
                              "computer's addresses. Check the listen address and start again.",
                              host, error);
            break;
        default:
            n = std::snprintf(buffer, size, "Netplay could not open UDP port %.5s on %.15s %s.", port, host,
                              system_suffix(error, system_text).c_str());
        }
    } else if (code == -3 && error_kind == 3) {
        n = std::snprintf(buffer, size, "Netplay could not open a network socket %s.",
                          system_suffix(error, system_text).c_str());
    } else if (code == -3 && error_kind == 2) {
        n = std::snprintf(buffer, size, "Netplay could not start: \"%.60s\" is not an address and a port to listen on.",
                          bind.c_str());
    } else if (code == -3 && error_kind == 4) {
        n = std::snprintf(buffer, size, "Netplay could not start: the other player's address \"%.60s\" could not be used.",
                          peer.c_str());
    } else if (code == -3) {
        n = std::snprintf(buffer, size, "Netplay could not start its connection on %.60s.", bind.c_str());
    } else if (code == -4) {
        n = std::snprintf(buffer, size, "Netplay could not start the online connection.");
    } else {
        n = std::snprintf(buffer, size, "Netplay could not start (code %d).", code);
    }
    return n < 0 ? 0 : int(std::strlen(buffer));
}

// Copies line `number` (from 1) of `join` into the buffer, each byte passed through `keep`.
const char* join_line(const char* join, int number, bool keep_high, char* buffer, size_t size) {
    clear(buffer, size);
    if (join == nullptr || buffer == nullptr || size == 0) return nullptr;
    const char* p = join;
    for (int line = 1; line < number; ++line) {
        p = std::strchr(p, '\n');
        if (p == nullptr) return nullptr;
        ++p;
    }
    size_t n = 0;
    for (; *p != '\0' && *p != '\n' && *p != '\r' && n + 1 < size; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        const bool plain = c >= 0x20 && c <= 0x7E;
        buffer[n++] = plain || (keep_high && c >= 0x80) ? char(c) : '?';
    }
    buffer[n] = '\0';
    return buffer;
}

std::string trimmed(const char* text) {
    std::string s = text != nullptr ? text : "";
    const size_t first = s.find_first_not_of(" \t");
    s = first == std::string::npos ? "" : s.substr(first);
    while (!s.empty() && std::strchr(" \t\r\n", s.back()) != nullptr) s.pop_back();
    return s;
}

}  // namespace

extern "C" NetplayBiosSettlement netplay_bios_settle(const NetplayBiosOffer* offers, int count) {
    NetplayBiosSettlement out{0, 0, -1, -1};
    if (offers == nullptr || count <= 0) return out;
    int reference = -1;
    bool problem = false;
    int problem_a = -1;
    int problem_b = -1;
    bool everyone_openbios = true;
    bool some_p = false;
    bool q_without_p = false;
    for (int i = 0; i < count; ++i) {
        const NetplayBiosOffer& o = offers[i];
        if (o.present != 0) {
            everyone_openbios = everyone_openbios && o.can_openbios != 0;
            some_p = some_p || o.flag_p != 0;
            q_without_p = q_without_p || (o.flag_q != 0 && o.has_dump != 0 && o.flag_p == 0);
        }
        if (usable(o) && reference < 0) reference = i;
        if (problem) continue;
        if (!usable(o)) {
            problem = true;
            problem_a = i;
        } else if (o.crc != offers[reference].crc) {
            problem = true;
            problem_a = reference;
            problem_b = i;
        }
    }
    if (problem) {
        if (!everyone_openbios) out = NetplayBiosSettlement{2, 0, problem_a, problem_b};
        return out;
    }
    if (everyone_openbios && some_p && !q_without_p) return out;
    out.kind = 1;
    out.crc = offers[reference].crc;
    return out;
}

extern "C" const char* netplay_bios_token(int kind) { return kind == 0 ? "openbios" : kind == 1 ? "scph1001" : ""; }

extern "C" const char* netplay_bios_format_crc(uint32_t crc, char* buffer, size_t size) {
    if (buffer == nullptr || size == 0) return buffer;
    if (crc == 0) {
        buffer[0] = '\0';
    } else {
        std::snprintf(buffer, size, "%08x", unsigned(crc));
    }
    return buffer;
}

extern "C" uint32_t netplay_bios_parse_crc(const char* text) {
    if (text == nullptr) return 0;
    while (*text == ' ' || *text == '\t') ++text;
    uint32_t value = 0;
    for (int i = 0; i < 8; ++i) {
        if (!is_hex(text[i])) return 0;
        const char c = char(std::tolower(static_cast<unsigned char>(text[i])));
        value = value << 4 | uint32_t(c <= '9' ? c - '0' : c - 'a' + 10);
    }
    for (const char* p = text + 8; *p != '\0'; ++p) {
        if (std::strchr(" \t\r\n", *p) == nullptr) return 0;
    }
    return value;
}

extern "C" const char* netplay_bios_describe_crc(uint32_t crc, char* buffer, size_t size) {
    if (buffer == nullptr || size == 0) return buffer;
    if (const char* model = psx_bios_module_known_id(crc, 524288)) {
        std::snprintf(buffer, size, "%s", model);
    } else {
        std::snprintf(buffer, size, "BIOS %08x", unsigned(crc));
    }
    return buffer;
}

extern "C" const char* netplay_bios_describe_refusal(const NetplayBiosSettlement* settlement,
                                                     const NetplayBiosOffer* offers, int count, char* buffer,
                                                     size_t size) {
    clear(buffer, size);
    if (settlement == nullptr || settlement->kind != 2 || buffer == nullptr || size == 0) return buffer;
    const int a = settlement->index_a;
    const int b = settlement->index_b;
    if (offers != nullptr && a >= 0 && a < count && b >= 0 && b < count) {
        char first[32];
        char second[32];
        std::snprintf(buffer, size,
                      "Players use different BIOS images (%s and %s), and not everyone has OpenBIOS. Use the same BIOS "
                      "dump.",
                      netplay_bios_describe_crc(offers[a].crc, first, sizeof first),
                      netplay_bios_describe_crc(offers[b].crc, second, sizeof second));
    } else {
        std::snprintf(buffer, size,
                      "A player has no usable BIOS dump for this game (or an older build), and not everyone has "
                      "OpenBIOS.");
    }
    return buffer;
}

extern "C" const char* netplay_exit_reason_text(const char* key) {
    static const struct {
        const char* key;
        const char* text;
    } kReasons[] = {
        {"netplay_boot_mismatch",
         "The match ended: the players' consoles started differently (different BIOS image or boot settings)."},
        {"netplay_peer_disconnect", "The match ended: the other player left or stopped responding."},
        {"netplay_load_failed", "The match ended: a player could not load the shared save state."},
        {"netplay_load_stall", "The match ended: loading the shared save state timed out."},
        {"netplay_link_stall", "The match ended: could not connect to the other player in time."},
        {"netplay_admit_stall", "The match ended: the players' games stopped running in step."},
    };
    if (key == nullptr) return nullptr;
    for (const auto& r : kReasons) {
        if (std::strcmp(r.key, key) == 0) return r.text;
    }
    return nullptr;
}

extern "C" int netplay_start_failure_text(int code, int library_present, const char* bind, const char* peer,
                                          int error_kind, int system_error, const char* system_text, char* buffer,
                                          size_t size) {
    return compose_failure(code, library_present, split_bind(bind), bind != nullptr ? bind : "",
                           peer != nullptr ? peer : "", error_kind, system_error, system_text, buffer, size);
}

extern "C" int netplay_start_failure_report_text(int code, int library_present, const char* bind, const char* peer,
                                                 int error_kind, int system_error, const char* system_text,
                                                 char* buffer, size_t size) {
    BindParts parts = split_bind(bind);
    const bool port_digits = !parts.port.empty() && parts.port.size() <= 5 &&
                             parts.port.find_first_not_of("0123456789") == std::string::npos;
    const std::string hidden_bind = port_digits ? "(address):" + parts.port : "(address)";
    parts.host = "(address)";
    const std::string hidden_peer = peer != nullptr && peer[0] != '\0' ? "(address)" : "";
    return compose_failure(code, library_present, parts, hidden_bind, hidden_peer, error_kind, system_error,
                           system_text, buffer, size);
}

extern "C" int bind_error_kind(int e) {
    if (e == 48 || e == 98 || e == 10048) return 1;
    if (e == 13 || e == 10013) return 2;
    if (e == 49 || e == 99 || e == 10049) return 3;
    return 0;
}

extern "C" int netplay_seat_refusal(int device_kind, int port, char* buffer, size_t size) {
    clear(buffer, size);
    if (device_kind == 0) return 0;
    const char* device = device_kind == 1   ? "PS1 Mouse"
                         : device_kind == 2 ? "neGcon"
                         : device_kind == 3 ? "GunCon"
                                            : "device that is not a pad";
    if (buffer != nullptr && size > 0) {
        std::snprintf(buffer, size,
                      "Netplay needs a pad or the keyboard: port %d is set to a %s. Change the controller for that "
                      "port and start again.",
                      port, device);
    }
    return 1;
}

extern "C" int netplay_boot_mode_settle(const NetplayBootSwitches* local, NetplayBootSwitches* agreed) {
    if (local == nullptr || agreed == nullptr) return 0;
    const NetplayBootSwitches next{local->bios_hle != 0, local->keep_intro != 0, local->fast_boot != 0};
    const bool changed = next.bios_hle != agreed->bios_hle || next.keep_intro != agreed->keep_intro ||
                         next.fast_boot != agreed->fast_boot;
    *agreed = next;
    return changed ? 1 : 0;
}

extern "C" int netplay_boot_mismatch_final(uint32_t first_seen, uint32_t now, uint32_t limit) {
    return first_seen != 0 && now - first_seen >= limit ? 1 : 0;
}

extern "C" const char* netplay_lan_join_version(const char* join, char* buffer, size_t size) {
    return join_line(join, 7, false, buffer, size);
}

extern "C" const char* netplay_lan_join_game(const char* join, char* buffer, size_t size) {
    return join_line(join, 8, true, buffer, size);
}

extern "C" int netplay_lan_version_ok(const char* a, const char* b) {
    std::string x = trimmed(a);
    std::string y = trimmed(b);
    if (x.empty()) x = "dev";
    if (y.empty()) y = "dev";
    return x == y ? 1 : 0;
}

extern "C" int netplay_lan_game_ok(const char* a, const char* b) {
    const std::string x = trimmed(a);
    return !x.empty() && x == trimmed(b) ? 1 : 0;
}

extern "C" int psx_transport_decide(int t, int a, int f, int f2, int f3, int f4, int b) {
    if (a != 0) return b != 0 && t != 2 ? 2 : -1;
    if (t == 2 || f != 0) return 0;
    if (f2 != 0 || f3 != 0) return f4 != 0 ? 0 : -1;
    return t == 1 && b != 0 ? 1 : 0;
}

extern "C" int psx_ice_hub_map_seats(const int32_t* session_ids, int use_ids, int slot_count, int offset,
                                     const int32_t* seats, int seat_count, int32_t* slots, int* error) {
    int scratch = 0;
    int& err = error != nullptr ? *error : scratch;
    err = 0;
    auto fail = [&](int code) {
        err = code;
        return -1;
    };
    if (slot_count < 2 || slot_count > 32 || seat_count < 1 || seat_count > 8 || seats == nullptr ||
        slots == nullptr || (use_ids != 0 && session_ids == nullptr)) {
        return fail(1);
    }
    int32_t mapped[8];
    bool taken[32] = {};
    for (int s = 0; s < seat_count; ++s) {
        const int32_t value = seats[s];
        if (value < 0) return fail(2);
        for (int o = 0; o < s; ++o) {
            if (seats[o] == value) return fail(3);
        }
        int slot = -1;
        if (use_ids != 0) {
            for (int i = 1; i < slot_count && slot < 0; ++i) {
                if (session_ids[i] == value) slot = i;
            }
            if (slot < 0) return fail(2);
        } else {
            slot = value + (offset != 0 ? 1 : 0);
            if (slot < 1 || slot > slot_count - 1) return fail(2);
        }
        if (taken[slot]) return fail(3);
        taken[slot] = true;
        mapped[s] = slot;
    }
    for (int i = 1; i < slot_count; ++i) {
        if (!taken[i]) return fail(4);
    }
    for (int s = 0; s < seat_count; ++s) slots[s] = mapped[s];
    return 0;
}

extern "C" const char* psx_ice_hub_map_error_text(int error) {
    switch (error) {
    case 0: return "ok";
    case 1: return "bad arguments";
    case 2: return "a connected seat holds no session slot";
    case 3: return "two connections for one seat";
    case 4: return "a session slot has no connection";
    default: return "unknown";
    }
}
