// Serial-port tests: a port at power-on driven through its registers on a fake clock.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "devices/sio/memcard.h"
#include "devices/sio/sio.h"
#include "devices/sio/sio_internal.h"
#include "runtime/exceptions/interrupts.h"

namespace siotest {

constexpr uint32_t DATA = 0x1F801040;
constexpr uint32_t STAT = 0x1F801044;
constexpr uint32_t MODE = 0x1F801048;
constexpr uint32_t CTRL = 0x1F80104A;
constexpr uint32_t BAUD = 0x1F80104E;
constexpr uint16_t kSelect = 0x1003;  // TX enable, select, ACK interrupt enable
constexpr uint16_t kPort2 = 0x2000;
constexpr uint32_t kByteCycles = 1088;
constexpr uint32_t kAckCycles = 170;

// One exchanged byte as the guest saw it.
struct Exchange {
    uint8_t rx;
    bool ack;
    bool operator==(const Exchange& o) const { return rx == o.rx && ack == o.ack; }
};

inline std::vector<Exchange> expect_bytes(const std::vector<uint8_t>& rx, size_t acked) {
    std::vector<Exchange> out;
    for (size_t i = 0; i < rx.size(); ++i) out.push_back({rx[i], i < acked});
    return out;
}

class SioTest : public ::testing::Test {
protected:
    void SetUp() override {
        memcard_reset_all();
        g_pad_legacy_cfg = 0;
        sio_init();
        sio_connect_pad(0);
        i_stat = 0;
    }
    void TearDown() override {
        memcard_reset_all();
        g_pad_legacy_cfg = 0;
        sio_init();
    }

    static void ctrl(uint16_t value) { sio_write(CTRL, value); }

    // Writes one byte, lets it shift, reads the answer and waits out any ACK (acknowledging its
    // interrupt as a driver would).
    static Exchange exchange(uint8_t tx) {
        sio_write(DATA, tx);
        return finish(0);
    }

    // Completes a byte whose shifting began `done` cycles ago, as `exchange` does.
    static Exchange finish(uint32_t done) {
        sio_advance(kByteCycles - done);
        const uint8_t rx = uint8_t(sio_read(DATA));
        if (g_sio.ack_pending != 0) sio_advance(g_sio.ack_left);
        const bool ack = (sio_peek_stat() & SIO_STAT_ACK) != 0;
        if (ack) {
            sio_write(CTRL, uint16_t(sio_peek_ctrl() | SIO_CTRL_ACKNOWLEDGE));
            sio_write(CTRL, uint16_t(sio_peek_ctrl() & ~SIO_CTRL_ACKNOWLEDGE));
            i_stat &= ~0x80u;
        }
        return {rx, ack};
    }

    // One selection: select (port 1 or 2), every byte, deselect.
    static std::vector<Exchange> transfer(const std::vector<uint8_t>& bytes, int port = 0) {
        ctrl(uint16_t(kSelect | (port ? kPort2 : 0)));
        std::vector<Exchange> out;
        for (uint8_t b : bytes) out.push_back(exchange(b));
        ctrl(0);
        return out;
    }

public:
    static std::vector<Exchange> transfer_for_child(const std::vector<uint8_t>& bytes) { return transfer(bytes); }

protected:
    // The same bytes without deselecting at the end.
    static std::vector<Exchange> send(const std::vector<uint8_t>& bytes) {
        std::vector<Exchange> out;
        for (uint8_t b : bytes) out.push_back(exchange(b));
        return out;
    }
};

inline std::string hex(const std::vector<Exchange>& v) {
    std::string s;
    char buf[8];
    for (const Exchange& e : v) {
        std::snprintf(buf, sizeof buf, "%02X%s ", e.rx, e.ack ? "" : "!");
        s += buf;
    }
    return s;
}

}  // namespace siotest
