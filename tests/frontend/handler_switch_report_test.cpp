// The last-run report's "changethread_in_handler" record: the BIOS's thread changes made inside an
// interrupt handler, as the system-call side counted them.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "frontend/startup/reports/crash_trace.h"
#include "program_runner.h"
#include "runtime/exceptions/syscall.h"
#include "tests/runtime/exceptions/exception_fixture.h"

namespace handler_switch_report_test {

using namespace exctest;

namespace {

void raise_vblank(CPUState* cpu) {
    i_mask = 1;
    psx_irq_raise(PSX_IRQ_VBLANK, 0);
    cpu->cop0[PSX_COP0_SR] = 0x401;
}

class HandlerSwitchReport : public Delivery {};

// In a child: the guest at 0x80010000 takes a vertical-blank interrupt whose handler changes to
// the second thread, then the report is written into `folder`.
int switch_then_report(CPUState* cpu, const std::filesystem::path& folder) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0) _exit(99);
        psx_syscall_reset_for_test();
        kernel_threads(kTcb0);
        psx_write_word(kTcb0 + 0x88, 0x80010000);
        psx_write_word(kTcb1 + 0x88, 0x80030000);
        guest_code()[0x80010000] = [](CPUState* c, uint32_t) {
            raise_vblank(c);
            psx_check_interrupts_at(c, 0x80010010);
        };
        guest_code()[kHandler] = [](CPUState* c, uint32_t) {
            interrupt_write_stat_masked(0, 0xFFFFFFFFu);
            c->pc = 0x80001010;
            c->r[4] = 3;
            c->r[5] = kTcb1;
            psx_syscall(c);
        };
        psx_scheduler_run(cpu);
        psx_crash_trace_dump("done");
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(HandlerSwitchReport, TheReportCarriesTheCountedSwitch) {
    TempFolder folder;
    ASSERT_EQ(switch_then_report(&cpu, folder.path()), 0);
    const std::string text = read_file(folder / "psx_last_run_report.json");
    ASSERT_TRUE(nlohmann::json::accept(text)) << text;
    const nlohmann::json record = nlohmann::json::parse(text)["changethread_in_handler"];
    EXPECT_EQ(record["switches"], 1);
    EXPECT_EQ(record["same_thread"], 0);
    EXPECT_EQ(record["not_taken"], 0);
    EXPECT_EQ(record["first_epc"], "0x80010010");
    EXPECT_EQ(record["first_target"], "0x800004C0");
}

}  // namespace

}  // namespace handler_switch_report_test
