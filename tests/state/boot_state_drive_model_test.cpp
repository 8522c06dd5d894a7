// Savestate container under the drive's reference timing models: a state saved under the clock and
// drive model loads under the same models and tape, and is refused, with the machine untouched,
// by a drive running without them.
#include <cstdlib>
#include <string>
#include <vector>

#include "devices/cdrom/cdrom.h"
#include "devices/cdrom/cdrom_source.h"
#include "state/savestates/boot_state.h"
#include "state_fixture.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace boot_state_drive_model_test {

namespace {

using namespace statetest;

const char* const kVariables[] = {"PSX_CD_TOC_SEEK_MODEL", "PSX_CD_EXPLICIT_SEEK_MODEL", "PSX_CD_READ_START_MODEL",
                                  "PSX_CD_SOURCE_CLOCK_TAPE", "PSX_CD_DRIVE_MODEL"};

class DriveModelState : public Machine {
protected:
    void TearDown() override {
        for (const char* v : kVariables) unsetenv(v);
        cdrom_init(nullptr);
    }
    void models_on() {
        std::string tape("PSX-CD-RNG1\0\0\0\0\0\x08\0\0\0", 20);
        for (int i = 0; i < 8; ++i) tape.append(std::string("\x10\0\0\0", 4));
        testsupport::write_text(dir.file("tape.bin"), tape);
        setenv("PSX_CD_TOC_SEEK_MODEL", "octoshock-2.2.2", 1);
        setenv("PSX_CD_EXPLICIT_SEEK_MODEL", "octoshock-2.2.2", 1);
        setenv("PSX_CD_READ_START_MODEL", "octoshock-2.2.2-pipeline", 1);
        setenv("PSX_CD_SOURCE_CLOCK_TAPE", dir.file("tape.bin").c_str(), 1);
        setenv("PSX_CD_DRIVE_MODEL", "nymashock-1.32.1", 1);
        cdrom_init(nullptr);
    }
    void models_off() {
        for (const char* v : kVariables) unsetenv(v);
        cdrom_init(nullptr);
    }
    int load(const std::vector<uint8_t>& state) {
        return boot_state_load_buffer(state.data(), state.size(), kIntegrity, kEntry, &cpu);
    }
    testsupport::ScratchDir dir{"drivemodel"};
};

TEST_F(DriveModelState, AStateSavedUnderTheModelsLoadsOnlyUnderThem) {
    models_on();
    ASSERT_NE(source_snapshot_flags(), 0u);
    scramble(cpu, 3);
    const MachineImage saved = capture(cpu);
    const std::vector<uint8_t> state = save_raw(cpu);

    scramble(cpu, 4);
    ASSERT_EQ(load(state), 1);
    EXPECT_TRUE(capture(cpu) == saved);

    models_off();
    scramble(cpu, 5);
    const MachineImage running = capture(cpu);
    testing::internal::CaptureStderr();
    EXPECT_EQ(load(state), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("boot_state: reject - incomplete, duplicate, malformed or unallocatable state"),
              std::string::npos)
        << err;
    EXPECT_TRUE(capture(cpu) == running) << "a refused state changes nothing";

    models_on();
    EXPECT_EQ(load(state), 1);
}

}  // namespace

}  // namespace boot_state_drive_model_test
