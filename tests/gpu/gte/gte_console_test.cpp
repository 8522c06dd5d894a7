// GTE against register dumps recorded on a console: every case must match all 64 registers.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gpu/gte/gte.h"

namespace gte_console_test {

namespace {

const char* const kDataNames[32] = {"VXY0", "VZ0",  "VXY1", "VZ1",  "VXY2", "VZ2",  "RGBC", "OTZ",
                                    "IR0",  "IR1",  "IR2",  "IR3",  "SXY0", "SXY1", "SXY2", "SXYP",
                                    "SZ0",  "SZ1",  "SZ2",  "SZ3",  "RGB0", "RGB1", "RGB2", "RES1",
                                    "MAC0", "MAC1", "MAC2", "MAC3", "IRGB", "ORGB", "LZCS", "LZCR"};
const char* const kCtrlNames[32] = {"RT11RT12", "RT13RT21", "RT22RT23", "RT31RT32", "RT33",   "TRX",    "TRY",
                                    "TRZ",      "L11L12",   "L13L21",   "L22L23",   "L31L32", "L33",    "RBK",
                                    "GBK",      "BBK",      "LR1LR2",   "LR3LG1",   "LG2LG3", "LB1LB2", "LB3",
                                    "RFC",      "GFC",      "BFC",      "OFX",      "OFY",    "H",      "DQA",
                                    "DQB",      "ZSF3",     "ZSF4",     "FLAG"};

struct ConsoleCase {
    std::string name;    // e.g. RTPS_07
    int line = 0;        // line of "Test N" in the log
    bool has_command = false;
    uint32_t command = 0;
    uint32_t input[64] = {};
    uint32_t output[64] = {};
};

// Test listings name a case by its log name instead of dumping its bytes.
void PrintTo(const ConsoleCase& c, std::ostream* out) { *out << c.name; }

std::string log_path() { return std::string(PSXZORV_TEST_DATA) + "/gte/console-vectors.log"; }

// Cases are read while tests are registered, before any test runs: a read problem is kept here
// and reported by the count test.
std::string g_load_error;

// Reads every case of the log; a malformed line ends the read.
std::vector<ConsoleCase> load_cases() {
    std::vector<ConsoleCase> cases;
    std::ifstream in(log_path());
    if (!in) g_load_error = "cannot open " + log_path();
    std::string line, section = "NONE";
    int line_no = 0, in_section = 0;
    ConsoleCase* c = nullptr;
    while (std::getline(in, line)) {
        ++line_no;
        if (line.empty()) continue;
        unsigned idx = 0, value = 0, op = 0, sf = 0, lm = 0, tx = 0, vx = 0, mx = 0, test = 0;
        char cmd_name[16] = {};
        if (line.rfind("--------------", 0) == 0) {
            char name[16] = {};
            if (std::sscanf(line.c_str(), "-------------- GTE 0x%x %15s", &op, name) != 2) {
                g_load_error = "line " + std::to_string(line_no) + ": unreadable section: " + line;
                break;
            }
            section = std::string(name) == "---" ? "REGS" : name;
            in_section = 0;
        } else if (std::sscanf(line.c_str(), "Test %u", &test) == 1) {
            cases.emplace_back();
            c = &cases.back();
            char suffix[16];
            std::snprintf(suffix, sizeof suffix, "_%02d", ++in_section);
            c->name = section + suffix;
            c->line = line_no;
        } else if (c && std::sscanf(line.c_str(), "> r[%u] = 0x%x", &idx, &value) == 2 && idx < 64) {
            c->input[idx] = value;
        } else if (c && std::sscanf(line.c_str(), "< r[%u] = 0x%x", &idx, &value) == 2 && idx < 64) {
            c->output[idx] = value;
        } else if (c && std::sscanf(line.c_str(), "GTE 0x%x %15s (sf=%u, lm=%u, tx=%u, vx=%u, mx=%u)", &op, cmd_name,
                                    &sf, &lm, &tx, &vx, &mx) == 7) {
            c->has_command = true;
            c->command = op | (lm << 10) | (tx << 13) | (vx << 15) | (mx << 17) | (sf << 19);
        } else {
            g_load_error = "line " + std::to_string(line_no) + ": unreadable: " + line;
            break;
        }
    }
    return cases;
}

const std::vector<ConsoleCase>& all_cases() {
    static const std::vector<ConsoleCase> cases = load_cases();
    return cases;
}

std::string hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%08X", v);
    return b;
}

class GteConsole : public testing::TestWithParam<ConsoleCase> {};

TEST_P(GteConsole, MatchesAll64Registers) {
    const ConsoleCase& c = GetParam();
    CPUState cpu{};
    for (uint32_t i = 0; i < 32; ++i) gte_write_data(&cpu, i, c.input[i]);
    for (uint32_t i = 0; i < 32; ++i) gte_write_ctrl(&cpu, i, c.input[32 + i]);
    if (c.has_command) psx_hle_gte_execute(&cpu, c.command);

    std::ostringstream diff;
    int mismatches = 0;
    for (uint32_t i = 0; i < 64; ++i) {
        const uint32_t got = i < 32 ? gte_read_data(&cpu, i) : gte_read_ctrl(&cpu, i - 32);
        if (got == c.output[i]) continue;
        ++mismatches;
        diff << "  r[" << i << "] " << (i < 32 ? kDataNames[i] : kCtrlNames[i - 32]) << ": console "
             << hex(c.output[i]) << ", ours " << hex(got) << " (input " << hex(c.input[i]) << ")\n";
    }
    EXPECT_EQ(mismatches, 0) << c.name << " (log line " << c.line << ", command " << hex(c.command) << ")\n"
                             << diff.str();
}

INSTANTIATE_TEST_SUITE_P(Recorded, GteConsole, testing::ValuesIn(all_cases()),
                         [](const testing::TestParamInfo<ConsoleCase>& info) { return info.param.name; });

TEST(GteConsoleLog, HoldsAll575Cases) {
    const auto& cases = all_cases();
    EXPECT_EQ(g_load_error, "");
    ASSERT_EQ(cases.size(), 575u) << "reading " << log_path();
    int with_command = 0;
    for (const auto& c : cases) with_command += c.has_command;
    EXPECT_EQ(with_command, 550);  // 22 commands x 25, plus 25 register-only cases
}

}  // namespace

}  // namespace gte_console_test
