// The GTE's working register record and the command functions that run on it.
#pragma once

#include <cstdint>

namespace PSXZorv::GTE {

struct GTEVector {
    int16_t x, y, z;
};

// Registers unpacked for one command. IRGB and ORGB have no fields: they are derived from
// IR1..IR3 whenever they are read or written back.
struct GTEState {
    GTEVector V[3];
    uint32_t SXY[3];  // SXY0, SXY1, SXY2
    uint32_t SXYP;    // always equal to SXY2
    uint16_t SZ[4];
    uint32_t RGBC;
    uint32_t RGB[3];  // colour FIFO, RGB2 newest
    uint32_t RES1;
    int16_t RT[3][3];
    int32_t TR[3];  // TRX, TRY, TRZ
    int16_t LLM[3][3];
    int32_t BK[3];  // RBK, GBK, BBK
    int16_t LCM[3][3];
    int32_t FC[3];  // RFC, GFC, BFC
    int32_t OFX, OFY;
    uint16_t H;
    int16_t DQA;
    int32_t DQB;
    int16_t ZSF3, ZSF4;
    int16_t IR[4];   // IR0..IR3
    int32_t MAC[4];  // MAC0..MAC3
    uint16_t OTZ;
    uint32_t LZCS, LZCR;
    uint32_t FLAG;
};

// FLAG bits.
enum : uint32_t {
    GTE_FLAG_ERROR = 1u << 31,
    GTE_FLAG_ERROR_MASK = 0x7F87E000u,  // bits that set the error summary
    GTE_FLAG_WRITABLE = 0x7FFFF000u,
    GTE_FLAG_SZ3_OTZ = 1u << 18,
    GTE_FLAG_DIVIDE = 1u << 17,
    GTE_FLAG_MAC0_POS = 1u << 16,
    GTE_FLAG_MAC0_NEG = 1u << 15,
    GTE_FLAG_SX2 = 1u << 14,
    GTE_FLAG_SY2 = 1u << 13,
    GTE_FLAG_IR0 = 1u << 12,
};

// Register transfers on a GTEState with the move instructions' rules. They do not tell
// precise geometry and do not clear the last-NCLIP marker. n above 31 reads 0, writes nothing.
void gte_mtc2(GTEState* s, uint8_t n, uint32_t value);
uint32_t gte_mfc2(GTEState* s, uint8_t n);
void gte_ctc2(GTEState* s, uint8_t n, uint32_t value);
uint32_t gte_cfc2(GTEState* s, uint8_t n);

// The 22 commands. Each starts with FLAG = 0, runs with its enhancement hooks and ends with
// the FLAG error summary; command is the low 25 bits of the COP2 instruction.
void gte_rtps(GTEState* s, uint32_t command);
void gte_rtpt(GTEState* s, uint32_t command);
void gte_nclip(GTEState* s, uint32_t command);
void gte_op(GTEState* s, uint32_t command);
void gte_sqr(GTEState* s, uint32_t command);
void gte_avsz3(GTEState* s, uint32_t command);
void gte_avsz4(GTEState* s, uint32_t command);
void gte_dpcs(GTEState* s, uint32_t command);
void gte_dpct(GTEState* s, uint32_t command);
void gte_dpcl(GTEState* s, uint32_t command);
void gte_intpl(GTEState* s, uint32_t command);
void gte_cdp(GTEState* s, uint32_t command);
void gte_cc(GTEState* s, uint32_t command);
void gte_mvmva(GTEState* s, uint32_t command);
void gte_ncs(GTEState* s, uint32_t command);
void gte_nct(GTEState* s, uint32_t command);
void gte_ncds(GTEState* s, uint32_t command);
void gte_ncdt(GTEState* s, uint32_t command);
void gte_nccs(GTEState* s, uint32_t command);
void gte_ncct(GTEState* s, uint32_t command);
void gte_gpf(GTEState* s, uint32_t command);
void gte_gpl(GTEState* s, uint32_t command);

}  // namespace PSXZorv::GTE
