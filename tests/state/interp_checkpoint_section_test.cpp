// Savestate section 23, the interpreter checkpoint: written into every state, validated
// whole before anything of the state is applied, then pending for resumption.
#include <vector>

#include "runtime/interpreter/interp.h"
#include "runtime/interpreter/interp_checkpoint.h"
#include "state/savestates/boot_state.h"
#include "state_fixture.h"

namespace interp_checkpoint_section_test {

namespace {

using namespace statetest;

class InterpCheckpointSection : public Machine {
protected:
    void TearDown() override {
        dirty_ram_checkpoint_leave();
        dirty_ram_ld_delay_discard();
        const uint8_t inactive[kDirtyRamCheckpointBytes] = {};
        dirty_ram_checkpoint_read(inactive, sizeof inactive);
    }
    int load(const std::vector<uint8_t>& state) {
        return boot_state_load_buffer(state.data(), state.size(), kIntegrity, kEntry, &cpu);
    }
    static std::vector<uint8_t> section(const std::vector<uint8_t>& state) {
        for (const Record& r : split(state))
            if (r.id == BS_SEC_INTERP_CHECKPOINT) return r.payload;
        return {};
    }
};

std::vector<uint8_t> payload(std::vector<uint32_t> words) {
    std::vector<uint8_t> p(4 * words.size());
    for (size_t i = 0; i < words.size(); ++i) pst_store_u32(&p[4 * i], words[i]);
    return p;
}

TEST_F(InterpCheckpointSection, AnActiveCheckpointTravelsWithTheState) {
    EXPECT_EQ(section(save_raw(cpu)), std::vector<uint8_t>(kDirtyRamCheckpointBytes, 0));
    dirty_ram_checkpoint_enter(0x80012340, 1, 0x80012400, 1);
    const uint32_t carried[4] = {9, 0x1234, 0, 1};
    dirty_ram_ld_delay_restore(carried);
    const std::vector<uint8_t> state = save_raw(cpu);
    ASSERT_EQ(section(state).size(), size_t(kDirtyRamCheckpointBytes));
    EXPECT_EQ(dirty_ram_checkpoint_pc(0x80000000), 0x80012340u);
    dirty_ram_checkpoint_leave();
    dirty_ram_ld_delay_discard();
    EXPECT_EQ(dirty_ram_checkpoint_pc(0x80000000), 0x80000000u);
    ASSERT_EQ(load(state), 1);
    EXPECT_EQ(dirty_ram_checkpoint_resume_pending(), 1);
    EXPECT_EQ(dirty_ram_checkpoint_pc(0), 0x80012340u);
    uint32_t restored[4] = {};
    dirty_ram_ld_delay_save(restored);
    EXPECT_EQ(restored[0], 9u);
    EXPECT_EQ(restored[1], 0x1234u);
    EXPECT_EQ(restored[3], 1u);
}

TEST_F(InterpCheckpointSection, BadPayloadsRefuseTheWholeState) {
    const std::vector<uint8_t> good = save_raw(cpu);
    struct Row {
        const char* name;
        std::vector<uint8_t> bytes;
        bool accepted;
        bool absent = false;
    };
    std::vector<uint8_t> short_payload = payload({1, 0x80010000, 0, 0, 0, 0, 0, 0, 0});
    short_payload.pop_back();
    const Row rows[] = {
        {"active", payload({1, 0x80010000, 1, 0x80010010, 1, 3, 7, 1, 1}), true},
        {"inactive all zero", payload({0, 0, 0, 0, 0, 0, 0, 0, 0}), true},
        {"35 bytes", short_payload, false},
        {"second flag without pending", payload({1, 0x80010000, 0, 0, 0, 3, 7, 1, 0}), false},
        {"inactive with a resume pc", payload({0, 0x80010000, 0, 0, 0, 0, 0, 0, 0}), false},
        {"unaligned resume pc", payload({1, 0x80010002, 0, 0, 0, 0, 0, 0, 0}), false},
        {"register 32", payload({1, 0x80010000, 0, 0, 0, 32, 0, 0, 1}), false},
        {"delay-slot flag 2", payload({1, 0x80010000, 2, 0, 0, 0, 0, 0, 0}), false},
        {"unaligned branch target", payload({1, 0x80010000, 1, 0x80010011, 1, 0, 0, 0, 0}), false},
        {"branch-taken flag 2", payload({1, 0x80010000, 1, 0x80010010, 2, 0, 0, 0, 0}), false},
        {"pending flag 2", payload({1, 0x80010000, 0, 0, 0, 3, 7, 0, 2}), false},
        {"active flag 2", payload({2, 0x80010000, 0, 0, 0, 0, 0, 0, 0}), false},
        {"inactive with a branch target", payload({0, 0, 0, 0x80010010, 0, 0, 0, 0, 0}), false},
        {"inactive with a carried load", payload({0, 0, 0, 0, 0, 3, 7, 0, 1}), true},
        {"36 bytes and one more", [] {
             std::vector<uint8_t> p = payload({0, 0, 0, 0, 0, 0, 0, 0, 0});
             p.push_back(0);
             return p;
         }(), false},
        {"no section", {}, false, true},
    };
    for (const Row& r : rows) {
        std::vector<Record> records;
        for (Record& x : split(good)) {
            if (x.id == BS_SEC_INTERP_CHECKPOINT && r.absent) continue;
            if (x.id == BS_SEC_INTERP_CHECKPOINT) x.payload = r.bytes;
            records.push_back(x);
        }
        const MachineImage before = capture(cpu);
        dirty_ram_checkpoint_enter(0x80013000, 0, 0, 0);  // left over from the run before the load
        EXPECT_EQ(load(join(good, records)), r.accepted ? 1 : 0) << r.name;
        if (!r.accepted) {
            EXPECT_TRUE(capture(cpu) == before) << r.name;
            EXPECT_EQ(dirty_ram_checkpoint_resume_pending(), 0) << r.name;
            EXPECT_EQ(dirty_ram_checkpoint_pc(0), 0x80013000u) << r.name << ": the live checkpoint stays";
        }
        TearDown();
    }
}

}  // namespace

}  // namespace interp_checkpoint_section_test
