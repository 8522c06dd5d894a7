// Test fixture: the minimal CD-ROM drive of fake_cdrom_drive.h.
#include "fake_cdrom_drive.h"

#include <cstring>
#include <deque>
#include <vector>

#include "devices/cdrom/disc_access.h"
#include "runtime/clock/clock.h"
#include "runtime/device_service.h"
#include "runtime/exceptions/interrupts.h"

namespace fake_cdrom {
namespace {

constexpr uint32_t kIrqLine = 2;
// Delays in guest cycles: long enough that a driver must poll, short enough for quick tests. A
// sector stays in the buffer until the next one arrives, which leaves a driver time to copy it
// after acknowledging its interrupt, as the console's drive does.
constexpr uint64_t kFirstResponseDelay = 1000;
constexpr uint64_t kSecondResponseDelay = 5000;
constexpr uint64_t kSectorDelay = 30000;

enum : uint8_t { STAT_ERROR = 0x01, STAT_MOTOR = 0x02, STAT_READING = 0x20 };
enum : uint8_t { ERR_BAD_PARAMETER_COUNT = 0x20, ERR_BAD_COMMAND = 0x40, ERR_NO_DISC = 0x80 };

struct Answer {
    uint8_t kind;                    // INT1..INT5
    std::vector<uint8_t> response;
    int64_t sector;                  // loaded into the sector buffer when presented, -1 none
    uint64_t due;                    // guest cycle from which it may be presented
};

struct Drive {
    void* disc = nullptr;
    uint8_t index = 0;
    uint8_t int_enable = 0;
    uint8_t int_flag = 0;
    std::vector<uint8_t> params;
    std::deque<uint8_t> response;
    std::deque<Answer> answers;
    uint8_t sector[2048] = {};
    bool sector_loaded = false;
    std::vector<uint8_t> data;
    size_t data_pos = 0;
    bool reading = false;
    uint32_t setloc_lba = 0;
    uint32_t read_lba = 0;
    std::string commands;
};
Drive s_drive;

uint8_t stat() { return uint8_t(STAT_MOTOR | (s_drive.reading ? STAT_READING : 0)); }
uint64_t now() { return psx_get_cycle_count(); }

void queue(uint8_t kind, std::vector<uint8_t> response, uint64_t delay, int64_t sector = -1) {
    s_drive.answers.push_back(Answer{kind, std::move(response), sector, now() + delay});
}

void error(uint8_t code) { queue(5, {uint8_t(stat() | STAT_ERROR), code}, kFirstResponseDelay); }

uint32_t from_bcd(uint8_t v) { return (v >> 4) * 10u + (v & 15u); }

// Presents the next answer once the previous one was acknowledged and its time has come.
void present_due() {
    Drive& d = s_drive;
    if (d.int_flag != 0 || d.answers.empty() || now() < d.answers.front().due) return;
    Answer a = std::move(d.answers.front());
    d.answers.pop_front();
    d.int_flag = a.kind;
    d.response.assign(a.response.begin(), a.response.end());
    if (a.sector >= 0) {
        d.sector_loaded = iso_read_sector(d.disc, uint32_t(a.sector), d.sector, 2048) == 1;
        if (d.reading) queue(1, {stat()}, kSectorDelay, ++d.read_lba);
    }
    psx_irq_raise(kIrqLine, a.kind);
}

void command(uint8_t cmd) {
    Drive& d = s_drive;
    d.commands.push_back(char(cmd));
    d.response.clear();
    const size_t count = d.params.size();
    auto expect = [&](size_t n) {
        if (count == n) return true;
        error(ERR_BAD_PARAMETER_COUNT);
        return false;
    };
    switch (cmd) {
    case 0x01:  // Getstat
        if (expect(0)) queue(3, {stat()}, kFirstResponseDelay);
        break;
    case 0x02:  // Setloc
        if (!expect(3)) break;
        if (!d.disc) {
            error(ERR_NO_DISC);
            break;
        }
        d.setloc_lba = (from_bcd(d.params[0]) * 60 + from_bcd(d.params[1])) * 75 + from_bcd(d.params[2]) - 150;
        queue(3, {stat()}, kFirstResponseDelay);
        break;
    case 0x06:  // ReadN
        if (!expect(0)) break;
        if (!d.disc) {
            error(ERR_NO_DISC);
            break;
        }
        d.reading = true;
        d.read_lba = d.setloc_lba;
        d.answers.clear();
        queue(3, {stat()}, kFirstResponseDelay);
        queue(1, {stat()}, kSectorDelay, d.read_lba);
        break;
    case 0x09:  // Pause
        if (!expect(0)) break;
        queue(3, {stat()}, kFirstResponseDelay);
        d.reading = false;
        for (auto it = d.answers.begin(); it != d.answers.end();) it = it->kind == 1 ? d.answers.erase(it) : it + 1;
        queue(2, {stat()}, kSecondResponseDelay);
        break;
    case 0x0A:  // Init
        if (!expect(0)) break;
        d.reading = false;
        d.answers.clear();
        queue(3, {stat()}, kFirstResponseDelay);
        queue(2, {stat()}, kSecondResponseDelay);
        break;
    case 0x0E:  // Setmode
        if (expect(1)) queue(3, {stat()}, kFirstResponseDelay);
        break;
    default:
        error(ERR_BAD_COMMAND);
        break;
    }
    d.params.clear();
}

uint32_t read_register(uint32_t address) {
    Drive& d = s_drive;
    present_due();
    switch (address & 3) {
    case 0:
        return d.index | (d.params.empty() ? 0x08u : 0u) | (d.params.size() < 16 ? 0x10u : 0u) |
               (d.response.empty() ? 0u : 0x20u) | (d.data_pos < d.data.size() ? 0x40u : 0u);
    case 1: {
        if (d.response.empty()) return 0;
        const uint8_t v = d.response.front();
        d.response.pop_front();
        return v;
    }
    case 2:
        return d.data_pos < d.data.size() ? d.data[d.data_pos++] : 0;
    default:
        return 0xE0u | ((d.index & 1) ? d.int_flag : d.int_enable);
    }
}

void write_register(uint32_t address, uint32_t value) {
    Drive& d = s_drive;
    const uint8_t v = uint8_t(value);
    switch ((address & 3) | (uint32_t(d.index) << 2)) {
    case 0: case 4: case 8: case 12:
        d.index = v & 3;
        break;
    case 1:
        command(v);
        break;
    case 2:
        if (d.params.size() < 16) d.params.push_back(v);
        break;
    case 3:  // request register: bit 7 moves the loaded sector into the data FIFO
        if (v & 0x80) {
            if (d.sector_loaded) d.data.assign(d.sector, d.sector + 2048);
        } else {
            d.data.clear();
        }
        d.data_pos = 0;
        break;
    case 6:
        d.int_enable = v & 0x1F;
        break;
    case 7:
        d.int_flag &= uint8_t(~v & 7);
        if (v & 0x40) d.params.clear();
        break;
    default:
        break;
    }
    present_due();
}

uint32_t no_event(uint32_t) { return 0xFFFFFFFFu; }
void advance(uint32_t) {}

}  // namespace

void install() {
    uninstall();
    static const PsxCdromHooks hooks = {read_register, write_register, no_event, advance, nullptr, nullptr, nullptr};
    psx_devices_register_cdrom(&hooks);
}

bool insert(const std::string& image_path) {
    if (s_drive.disc) iso_close(s_drive.disc);
    s_drive.disc = iso_open(image_path.c_str());
    return s_drive.disc != nullptr;
}

void uninstall() {
    if (s_drive.disc) iso_close(s_drive.disc);
    s_drive = Drive{};
    psx_devices_register_cdrom(nullptr);
}

const std::string& commands() { return s_drive.commands; }

}  // namespace fake_cdrom
