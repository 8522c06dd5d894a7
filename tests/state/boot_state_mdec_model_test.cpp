// Savestates under the MDEC's reference timing model: the MDEC section carries the model's tail and
// the reference DMA section is written; such a state loads back under the model, and is refused
// without it, as a state made without the model is refused under it.
#include <cstdlib>
#include <string>

#include "devices/mdec/mdec_source.h"
#include "runtime/dma/dma_source.h"
#include "state_fixture.h"

namespace boot_state_mdec_model_test {

namespace {

using namespace statetest;

constexpr uint32_t kPort0 = 0x1F801820u, kPort1 = 0x1F801824u;

void select_model(const char* model) {
    if (model != nullptr) setenv("PSX_MDEC_SOURCE_MODEL", model, 1);
    mdec_init();
    unsetenv("PSX_MDEC_SOURCE_MODEL");
}

const Record* find(const std::vector<Record>& records, uint32_t id) {
    for (const Record& r : records) {
        if (r.id == id) return &r;
    }
    return nullptr;
}

// Loads `state` into *result and returns what the loader wrote to standard error.
std::string load_refusal(const std::vector<uint8_t>& state, CPUState* cpu, int* result) {
    testing::internal::CaptureStderr();
    *result = boot_state_load_buffer(state.data(), state.size(), kIntegrity, kEntry, cpu);
    return testing::internal::GetCapturedStderr();
}

const char kPresence[] = "boot_state: reject — comparison-profile section presence does not match the active profile";

class MdecModelState : public Machine {
protected:
    void TearDown() override {
        mdec_reset_for_test();
        select_model(nullptr);
    }
};

TEST_F(MdecModelState, AStateMadeUnderTheModelLoadsUnderItOnly) {
    select_model("octoshock-2.3");
    mdec_write(kPort1, 0x60000000u);
    mdec_write(kPort0, 0x38000010u);  // a decode waiting in set-up
    for (uint32_t w = 0; w < 3; ++w) mdec_write(kPort0, 0xFE000000u | w);
    // Channel 1 waits on its reference machine for a full output FIFO.
    psx_write_word(0x1F8010F0u, 0x00000088u);
    psx_write_word(0x1F801090u, 0x00100000u);
    psx_write_word(0x1F801094u, 0x00040020u);
    psx_write_word(0x1F801098u, 0x01000200u);
    ASSERT_EQ(dma_source_transfer_active_mask(), 2u) << "the mdec_out machine runs";
    const MdecSourceState saved = *mdec_source_state();
    const std::vector<uint8_t> state = save_raw(cpu);
    const std::vector<Record> records = split(state);
    ASSERT_NE(find(records, BS_SEC_MDEC), nullptr);
    EXPECT_EQ(find(records, BS_SEC_MDEC)->payload.size(), 1253u) << "340 bytes and the model's 913";
    EXPECT_NE(find(records, BS_SEC_SOURCE_DMA), nullptr) << "the DMA's reference machines run the MDEC channels";

    mdec_write(kPort1, 0x80000000u);
    int result = 0;
    EXPECT_EQ(load_refusal(state, &cpu, &result).find("reject"), std::string::npos);
    ASSERT_EQ(result, 1);
    EXPECT_EQ(mdec_source_state()->phase, 1u);
    EXPECT_EQ(mdec_source_state()->input_count, 3u);
    EXPECT_EQ(dma_source_transfer_active_mask(), 2u) << "the waiting transfer restored";
    EXPECT_EQ(mdec_source_state()->command, saved.command);
    EXPECT_EQ(mdec_source_state()->control, saved.control);
    EXPECT_EQ(mdec_source_state()->clock_balance, saved.clock_balance);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(mdec_source_state()->input_fifo[i], saved.input_fifo[i]);

    mdec_reset_for_test();
    select_model(nullptr);
    ASSERT_EQ(mdec_source_active(), 0);
    const std::string said = load_refusal(state, &cpu, &result);
    EXPECT_EQ(result, 0);
    EXPECT_NE(said.find(kPresence), std::string::npos) << said;
    EXPECT_NE(said.find("dma_src=1"), std::string::npos) << said;
}

TEST_F(MdecModelState, AStateMadeWithoutTheModelIsRefusedUnderIt) {
    const std::vector<uint8_t> state = save_raw(cpu);
    EXPECT_EQ(find(split(state), BS_SEC_MDEC)->payload.size(), 340u);
    select_model("octoshock-2.6.2");
    mdec_source_state()->phase = 1;
    int result = 1;
    const std::string said = load_refusal(state, &cpu, &result);
    EXPECT_EQ(result, 0);
    EXPECT_NE(said.find(kPresence), std::string::npos) << said;
    EXPECT_EQ(mdec_source_state()->phase, 1u) << "the model unchanged";
}

}  // namespace

}  // namespace boot_state_mdec_model_test
