// Backdrop recognition: the backward constant and camera tracers and the candidate sites found after
// a camera MULT by 0x66666667, over small hand-assembled windows.
#include <gtest/gtest.h>

#include <vector>

#include "runtime/interpreter/interp_ws_backdrop.h"

namespace interp_ws_backdrop_test {

namespace {

using interp::BdSite;

constexpr uint32_t kStart = 0x80020000u, kCamera = 0x1F800040u;
enum : uint32_t { zero = 0, a0 = 4, t0 = 8, t1 = 9, t2 = 10, t3 = 11, t4 = 12, t5 = 13, t6 = 14, s0 = 16 };

uint32_t itype(uint32_t op, uint32_t rs, uint32_t rt, int32_t imm) {
    return op << 26 | rs << 21 | rt << 16 | (uint32_t(imm) & 0xFFFF);
}
uint32_t rtype(uint32_t rs, uint32_t rt, uint32_t rd, uint32_t sa, uint32_t fn) {
    return rs << 21 | rt << 16 | rd << 11 | sa << 6 | fn;
}
uint32_t lui(uint32_t rt, uint32_t imm) { return itype(15, 0, rt, int32_t(imm)); }
uint32_t ori(uint32_t rt, uint32_t rs, uint32_t imm) { return itype(13, rs, rt, int32_t(imm)); }
uint32_t addiu(uint32_t rt, uint32_t rs, int32_t imm) { return itype(9, rs, rt, imm); }
uint32_t lh(uint32_t rt, uint32_t base, int32_t off) { return itype(33, base, rt, off); }
uint32_t lw(uint32_t rt, uint32_t base, int32_t off) { return itype(35, base, rt, off); }
uint32_t addu(uint32_t rd, uint32_t rs, uint32_t rt) { return rtype(rs, rt, rd, 0, 33); }
uint32_t mult(uint32_t rs, uint32_t rt) { return rtype(rs, rt, 0, 0, 24); }
uint32_t mfhi(uint32_t rd) { return rtype(0, 0, rd, 0, 16); }
uint32_t sra(uint32_t rd, uint32_t rt, uint32_t sa) { return rtype(0, rt, rd, sa, 3); }
uint32_t jal(uint32_t target) { return 3u << 26 | ((target >> 2) & 0x3FFFFFF); }
uint32_t j(uint32_t target) { return 2u << 26 | ((target >> 2) & 0x3FFFFFF); }
uint32_t bne(uint32_t rs, uint32_t rt, int32_t words) { return itype(5, rs, rt, words); }
constexpr uint32_t nop = 0;

// The camera half-word loaded into t1, the divisor in t2, their product shifted to t4, then the tail.
std::vector<uint32_t> camera_code(std::vector<uint32_t> tail, bool swapped = false) {
    std::vector<uint32_t> code = {lui(t0, 0x1F80), lh(t1, t0, 0x40), lui(t2, 0x6666), ori(t2, t2, 0x6667),
                                  swapped ? mult(t2, t1) : mult(t1, t2), mfhi(t3), nop, sra(t4, t3, 5)};
    code.insert(code.end(), tail.begin(), tail.end());
    return code;
}

std::vector<BdSite> scan(const std::vector<uint32_t>& code, uint32_t camera = kCamera) {
    BdSite sites[32];
    const int n = interp::bd_scan(code.data(), int(code.size()), kStart, camera, sites);
    return std::vector<BdSite>(sites, sites + n);
}

uint32_t at(int index) { return kStart + 4 * uint32_t(index); }

TEST(InterpWsBackdrop, TwoAdjustmentsOfTheCameraValueAreTheRangeSites) {
    struct Case {
        const char* name;
        std::vector<uint32_t> code;
        uint32_t camera;
        std::vector<uint32_t> pcs;
        std::vector<uint8_t> kinds;
        uint16_t magnitude;
    } cases[] = {
        {"lower then upper", camera_code({addiu(t5, t4, -32), addiu(t6, t4, 400)}), kCamera, {at(8), at(9)}, {1, 2}, 432},
        {"operands swapped", camera_code({addiu(t5, t4, -32), addiu(t6, t4, 400)}, true), kCamera, {at(8), at(9)}, {1, 2}, 432},
        {"upper first", camera_code({addiu(t5, t4, 300), nop, addiu(t6, t4, 10)}), kCamera, {at(8), at(10)}, {2, 1}, 290},
        {"a repeated constant is one adjustment", camera_code({addiu(t5, t4, 100), addiu(t6, t4, 100), addiu(t6, t4, -20)}),
         kCamera, {at(8), at(10)}, {2, 1}, 120},
        {"a move adds 0", camera_code({addu(t5, t4, zero), addiu(t6, t5, 64)}), kCamera, {at(8), at(9)}, {1, 2}, 64},
        {"another camera address", camera_code({addiu(t5, t4, -32), addiu(t6, t4, 400)}), kCamera + 2, {}, {}, 0},
        {"no camera: inert", camera_code({addiu(t5, t4, -32), addiu(t6, t4, 400)}), 0, {}, {}, 0},
        {"one adjustment", camera_code({addiu(t5, t4, -32)}), kCamera, {}, {}, 0},
        {"the value overwritten", camera_code({addiu(t5, t4, -32), lw(t4, t0, 0), addiu(t6, t4, 400)}), kCamera, {}, {}, 0},
        {"shift by 4", {lui(t0, 0x1F80), lh(t1, t0, 0x40), lui(t2, 0x6666), ori(t2, t2, 0x6667), mult(t1, t2), mfhi(t3),
                        sra(t4, t3, 4), addiu(t5, t4, -32), addiu(t6, t4, 400)}, kCamera, {}, {}, 0},
        {"another divisor", {lui(t0, 0x1F80), lh(t1, t0, 0x40), lui(t2, 0x6666), ori(t2, t2, 0x6666), mult(t1, t2), mfhi(t3),
                             sra(t4, t3, 5), addiu(t5, t4, -32), addiu(t6, t4, 400)}, kCamera, {}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<BdSite> sites = scan(c.code, c.camera);
        ASSERT_EQ(sites.size(), c.pcs.size());
        for (size_t i = 0; i < sites.size(); ++i) {
            EXPECT_EQ(sites[i].pc, c.pcs[i]);
            EXPECT_EQ(sites[i].kind, c.kinds[i]);
            EXPECT_EQ(sites[i].magnitude, c.magnitude);
        }
    }
}

TEST(InterpWsBackdrop, ConstantTracer) {
    struct Case {
        const char* name;
        std::vector<uint32_t> code;  // the register is traced from the end
        uint32_t reg;
        bool found;
        uint32_t value;
    } cases[] = {
        {"lui and ori", {lui(t2, 0x6666), ori(t2, t2, 0x6667)}, t2, true, 0x66666667u},
        {"addiu sign-extends", {lui(t2, 0x1F80), addiu(t2, t2, -4)}, t2, true, 0x1F7FFFFCu},
        {"a move from r0's partner", {lui(t3, 0x1234), addu(t2, zero, t3)}, t2, true, 0x12340000u},
        {"r0 is 0", {nop}, zero, true, 0},
        {"a load is no constant", {lw(t2, t0, 0)}, t2, false, 0},
        {"no writer in the window", {nop, nop}, t2, false, 0},
        {"a call clobbers a temporary", {lui(t2, 0x6666), jal(0x80030000u), nop}, t2, false, 0},
        {"a call keeps a saved register", {lui(s0, 0x6666), jal(0x80030000u), nop}, s0, true, 0x66660000u},
        {"depth 4 is the bound",
         {lui(t2, 1), addiu(t2, t2, 1), addiu(t2, t2, 1), addiu(t2, t2, 1), addiu(t2, t2, 1)}, t2, true, 0x10004u},
        {"beyond the bound",
         {lui(t2, 1), addiu(t2, t2, 1), addiu(t2, t2, 1), addiu(t2, t2, 1), addiu(t2, t2, 1), addiu(t2, t2, 1)}, t2,
         false, 0},
        // Above a jump the walk continues from the one branch to the position: its delay slot, then upward.
        {"past a jump via its branch", {lui(t2, 7), bne(a0, zero, 3), ori(t2, t2, 5), j(0x80030000u), nop}, t2, true,
         0x70005u},
        {"two branches to the position",
         {lui(t2, 7), bne(a0, zero, 5), ori(t2, t2, 5), bne(a0, t0, 3), nop, j(0x80030000u), nop}, t2, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        interp::bd_scan(c.code.data(), int(c.code.size()), kStart, kCamera, nullptr);
        uint32_t value = 0;
        const int found = psx_ws_bd_constant(int(c.code.size()), kStart, c.reg, 0, &value);
        EXPECT_EQ(found != 0, c.found);
        if (c.found) {
            EXPECT_EQ(value, c.value);
        }
    }
}

TEST(InterpWsBackdrop, CameraTracerFollowsMovesAndAdds) {
    struct Case {
        const char* name;
        std::vector<uint32_t> code;
        bool found;
    } cases[] = {
        {"a half-word load", {lui(t0, 0x1F80), lh(t1, t0, 0x40)}, true},
        {"unsigned load", {lui(t0, 0x1F80), itype(37, t0, t1, 0x40)}, true},
        {"base plus offset", {lui(t0, 0x1F80), addiu(t0, t0, 0x20), lh(t1, t0, 0x20)}, true},
        {"then an add", {lui(t0, 0x1F80), lh(t3, t0, 0x40), addiu(t1, t3, 5)}, true},
        {"either operand of an addu", {lui(t0, 0x1F80), lh(t3, t0, 0x40), lw(t4, t0, 0), addu(t1, t4, t3)}, true},
        {"another half-word", {lui(t0, 0x1F80), lh(t1, t0, 0x42)}, false},
        {"a word load", {lui(t0, 0x1F80), lw(t1, t0, 0x40)}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        interp::bd_scan(c.code.data(), int(c.code.size()), kStart, kCamera, nullptr);
        EXPECT_EQ(psx_ws_bd_camera(int(c.code.size()), kStart, t1, 0) != 0, c.found);
    }
}

}  // namespace

}  // namespace interp_ws_backdrop_test
