// Savestate container under the reference models: the raster, reference GPU service and reference
// DMA sections written exactly while their models run, restored mid-frame, and refused (with the
// machine and the models unchanged) when a record is missing, extra, of a wrong size or holds a
// value the models could not have; the SPU reference model's state loads only under its model.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "gpu/source_gpu.h"
#include "gpu/source_model/source_gpu_model.h"
#include "runtime/clock/clock.h"
#include "runtime/clock/step_boundary.h"
#include "runtime/dma/dma_source.h"
#include "state_fixture.h"
#include "support/scratch_dir.h"

namespace boot_state_reference_test {

namespace {

using namespace statetest;

// The reference GPU model and the bounded-quad DMA model on a booted machine.
class ReferenceState : public Machine {
protected:
    void SetUp() override {
        Machine::SetUp();
        setenv("PSX_GPU_DMA_MODEL", "octoshock-2.2.2-bounded-quad", 1);
        setenv("PSX_INPUT_ROUTE_FILE", "route.tsv", 1);
        source_gpu_runtime_reset_for_test();
        psx_cycles_reset_for_boot();
        dma_source_configure();
        source_gpu_runtime_init();
    }
    void TearDown() override {
        unsetenv("PSX_GPU_DMA_MODEL");
        unsetenv("PSX_INPUT_ROUTE_FILE");
        source_gpu_runtime_reset_for_test();
        dma_source_configure();
        psx_cycle_count = 0;
    }
    // Runs the model to `cycle` with a quad's first words queued behind a fill.
    static void run_mid_frame(uint64_t cycle) {
        psx_cycle_count = cycle;
        source_gpu_runtime_advance();
        for (uint32_t w : {0x02000000u, 0x00000000u, 0x00400040u, 0x28000000u, 0x00000000u}) {
            source_gpu_runtime_gp0(w);
        }
    }
    // The models' records: the service and raster wires and the DMA wire.
    static std::string models() {
        std::string out(384 + 160 + DMA_SRC_WIRE_BYTES, '\0');
        uint8_t* p = reinterpret_cast<uint8_t*>(out.data());
        source_gpu_service_wire_write(p);
        source_gpu_raster_wire_write(p + 384);
        dma_src_wire_write(p + 384 + 160);
        return out;
    }
};

const Record* find(const std::vector<Record>& records, uint32_t id) {
    for (const Record& r : records) {
        if (r.id == id) return &r;
    }
    return nullptr;
}

int load(const std::vector<uint8_t>& state, CPUState* cpu) {
    return boot_state_load_buffer(state.data(), state.size(), kIntegrity, kEntry, cpu);
}

TEST_F(ReferenceState, SectionsFollowTheRunningModels) {
    const std::vector<uint8_t> state = save_raw(cpu);
    const std::vector<Record> records = split(state);
    ASSERT_NE(find(records, BS_SEC_RASTER), nullptr);
    ASSERT_NE(find(records, BS_SEC_SOURCE_GPU), nullptr);
    ASSERT_NE(find(records, BS_SEC_SOURCE_DMA), nullptr);
    EXPECT_EQ(find(records, BS_SEC_RASTER)->payload.size(), 240u);
    EXPECT_EQ(find(records, BS_SEC_SOURCE_GPU)->payload.size(), 384u);
    EXPECT_EQ(find(records, BS_SEC_SOURCE_DMA)->payload.size(), 296u);
    EXPECT_EQ(find(records, BS_SEC_SOURCE_TIMERS), nullptr) << "the counter models are off";
    EXPECT_EQ(pst_load_u32(&state[28]), 22u + 3u) << "raster, service and DMA sections";
    // Written in order: 19 (when present), 27, 28, 30, then 31.
    std::vector<uint32_t> tail;
    for (const Record& r : records) {
        if (r.id >= BS_SEC_RASTER) tail.push_back(r.id);
    }
    EXPECT_EQ(tail, (std::vector<uint32_t>{27, 28, 30, 31}));
}

TEST_F(ReferenceState, RoundTripsMidFrame) {
    run_mid_frame(300000);
    ASSERT_EQ(dma_src_perturb("wait.live"), 1);
    const std::string saved = models();
    const std::vector<uint8_t> state = save_raw(cpu);
    run_mid_frame(420000);
    dma_src_perturb("wait.live");
    ASSERT_NE(models(), saved);
    ASSERT_EQ(load(state, &cpu), 1);
    EXPECT_EQ(models(), saved);
    uint8_t head[128], returned[128];
    source_gpu_runtime_copy(head, nullptr);
    source_gpu_runtime_copy_return(returned, nullptr);
    EXPECT_EQ(std::string(head, head + 128), std::string(returned, returned + 128)) << "return copies re-derived";
}

TEST_F(ReferenceState, BadRecordsAreRefusedWithTheMachineUnchanged) {
    run_mid_frame(300000);
    const std::vector<uint8_t> good = save_raw(cpu);
    const std::vector<Record> records = split(good);
    run_mid_frame(420000);
    const MachineImage running = capture(cpu);
    const std::string running_models = models();

    auto with = [&](auto change) {
        std::vector<Record> r = records;
        change(r);
        return join(good, r);
    };
    auto section = [](std::vector<Record>& r, uint32_t id) -> std::vector<uint8_t>& {
        for (Record& x : r) {
            if (x.id == id) return x.payload;
        }
        return r.front().payload;
    };
    auto without = [](std::vector<Record>& r, uint32_t id) {
        r.erase(std::remove_if(r.begin(), r.end(), [id](const Record& x) { return x.id == id; }), r.end());
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> state;
    } cases[] = {
        {"no raster section", with([&](std::vector<Record>& r) { without(r, BS_SEC_RASTER); })},
        {"no service section", with([&](std::vector<Record>& r) { without(r, BS_SEC_SOURCE_GPU); })},
        {"no DMA section", with([&](std::vector<Record>& r) { without(r, BS_SEC_SOURCE_DMA); })},
        {"a counter section with the counter models off",
         with([](std::vector<Record>& r) { r.push_back({BS_SEC_SOURCE_TIMERS, 0, std::vector<uint8_t>(60)}); })},
        {"service of 383 bytes", with([&](std::vector<Record>& r) { section(r, BS_SEC_SOURCE_GPU).resize(383); })},
        {"raster of 160 bytes", with([&](std::vector<Record>& r) { section(r, BS_SEC_RASTER).resize(160); })},
        {"DMA of 297 bytes", with([&](std::vector<Record>& r) { section(r, BS_SEC_SOURCE_DMA).resize(297); })},
        {"service of 385 bytes", with([&](std::vector<Record>& r) { section(r, BS_SEC_SOURCE_GPU).resize(385); })},
        {"raster of 241 bytes", with([&](std::vector<Record>& r) { section(r, BS_SEC_RASTER).resize(241); })},
        {"DMA of 295 bytes", with([&](std::vector<Record>& r) { section(r, BS_SEC_SOURCE_DMA).resize(295); })},
        {"interrupt raster fraction off its cycle",
         with([&](std::vector<Record>& r) { section(r, BS_SEC_RASTER)[16] ^= 0x08; })},
        {"model raster fraction off its cycle",
         with([&](std::vector<Record>& r) { section(r, BS_SEC_RASTER)[80 + 16] ^= 0x08; })},
        {"draw raster with no ticks left",
         with([&](std::vector<Record>& r) { pst_store_u32(&section(r, BS_SEC_RASTER)[160 + 20], 0); })},
        {"service cycle apart from its raster", with([&](std::vector<Record>& r) {
             std::vector<uint8_t>& s = section(r, BS_SEC_SOURCE_GPU);
             pst_store_u64(&s[0], pst_load_u64(&s[0]) + 1);
         })},
        {"DMA read wait out of range",
         with([&](std::vector<Record>& r) { pst_store_u32(&section(r, BS_SEC_SOURCE_DMA)[280], 0xFFFFFFFFu); })},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(load(c.state, &cpu), 0) << c.name;
        EXPECT_TRUE(capture(cpu) == running) << c.name;
        EXPECT_EQ(models(), running_models) << c.name;
    }
    EXPECT_EQ(load(good, &cpu), 1) << "the unaltered state still loads";
}

TEST(ReferenceStateOff, NoReferenceSectionIsWrittenWithTheModelsOff) {
    boot_machine();
    CPUState cpu = {};
    testsupport::install_guest_cpu(cpu);
    const std::vector<Record> records = split(save_raw(cpu));
    for (uint32_t id : {BS_SEC_RASTER, BS_SEC_SOURCE_GPU, BS_SEC_SOURCE_TIMERS, BS_SEC_SOURCE_DMA}) {
        EXPECT_EQ(find(records, id), nullptr) << id;
    }
}

// The SPU's reference model rides on the bounded DMA profiles: its state carries the model's tail
// and is refused by a machine without the model, and the other way round.
TEST(SpuReferenceState, AStateMadeUnderTheSpuModelLoadsOnlyUnderIt) {
    const std::string refused =
        "boot_state: reject - incomplete, duplicate, malformed or unallocatable state (preflight or resume "
        "acceptance failed)\n";
    CPUState cpu = {};
    std::vector<uint8_t> with_model, without_model;
    {
        testsupport::ScopedEnv model("PSX_GPU_DMA_MODEL", "octoshock-2.2.2-bounded-linked-list"),
            route("PSX_INPUT_ROUTE_FILE", "route.tsv");
        boot_machine();
        testsupport::install_guest_cpu(cpu);
        scramble(cpu, 7);
        with_model = save_raw(cpu);
        const std::vector<Record> sections = split(with_model);
        const Record* spu = find(sections, BS_SEC_SPU);
        ASSERT_NE(spu, nullptr);
        EXPECT_EQ(spu->payload.size(), 5433u);
        const MachineImage saved = capture(cpu);
        scramble(cpu, 8);
        EXPECT_EQ(load(with_model, &cpu), 1);
        EXPECT_TRUE(capture(cpu) == saved);

        model.set(nullptr);
        route.set(nullptr);
        boot_machine();
        testsupport::install_guest_cpu(cpu);
        without_model = save_raw(cpu);
        EXPECT_EQ(find(split(without_model), BS_SEC_SPU)->payload.size(), 3332u);
        const MachineImage running = capture(cpu);
        testing::internal::CaptureStderr();
        EXPECT_EQ(load(with_model, &cpu), 0);
        EXPECT_NE(testing::internal::GetCapturedStderr().find(refused), std::string::npos);
        EXPECT_TRUE(capture(cpu) == running) << "nothing applied";

        model.set("octoshock-2.2.2-bounded-linked-list");
        route.set("route.tsv");
        boot_machine();
        testsupport::install_guest_cpu(cpu);
        testing::internal::CaptureStderr();
        EXPECT_EQ(load(without_model, &cpu), 0);
        EXPECT_NE(testing::internal::GetCapturedStderr().find(refused), std::string::npos);
    }
    boot_machine();
}

}  // namespace
}  // namespace boot_state_reference_test
