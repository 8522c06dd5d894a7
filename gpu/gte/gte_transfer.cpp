// GTE register model: move-instruction rules on a GTEState, unpack and write-back of CPUState.
#include "gpu/gte/gte_internal.h"

namespace PSXZorv::GTE {

namespace {

int16_t low(uint32_t w) { return static_cast<int16_t>(w); }
int16_t high(uint32_t w) { return static_cast<int16_t>(w >> 16); }

// Control registers base..base+4 hold a 3 x 3 matrix: element k (row-major) is the low half
// (even k) or the high half (odd k) of register base + k / 2; element 8 is alone in base + 4.
int16_t& element(int16_t (&m)[3][3], int k) { return m[k / 3][k % 3]; }
int16_t element(const int16_t (&m)[3][3], int k) { return m[k / 3][k % 3]; }

int16_t (&matrix_of(GTEState* s, uint8_t n))[3][3] {
    if (n < 8) return s->RT;
    if (n < 16) return s->LLM;
    return s->LCM;
}

void unpack_matrix(int16_t (&m)[3][3], const uint32_t* c) {
    for (int j = 0; j < 4; ++j) {
        element(m, 2 * j) = low(c[j]);
        element(m, 2 * j + 1) = high(c[j]);
    }
    element(m, 8) = low(c[4]);
}

void pack_matrix(const int16_t (&m)[3][3], uint32_t* c) {
    for (int j = 0; j < 4; ++j) c[j] = pack_halves(element(m, 2 * j), element(m, 2 * j + 1));
    c[4] = sign_extend16(static_cast<uint16_t>(element(m, 8)));
}

uint32_t flag_from_word(uint32_t w) {
    uint32_t f = w & GTE_FLAG_WRITABLE;
    if (f & GTE_FLAG_ERROR_MASK) f |= GTE_FLAG_ERROR;
    return f;
}

}  // namespace

void gte_mtc2(GTEState* s, uint8_t n, uint32_t value) {
    switch (n) {
    case 0: case 2: case 4:
        s->V[n / 2].x = low(value);
        s->V[n / 2].y = high(value);
        break;
    case 1: case 3: case 5: s->V[n / 2].z = low(value); break;
    case 6: s->RGBC = value; break;
    case 7: s->OTZ = static_cast<uint16_t>(value); break;
    case 8: case 9: case 10: case 11: s->IR[n - 8] = low(value); break;
    case 12: case 13: s->SXY[n - 12] = value; break;
    case 14: s->SXY[2] = s->SXYP = value; break;
    case 15:
        s->SXY[0] = s->SXY[1];
        s->SXY[1] = s->SXY[2];
        s->SXY[2] = s->SXYP = value;
        break;
    case 16: case 17: case 18: case 19: s->SZ[n - 16] = static_cast<uint16_t>(value); break;
    case 20: case 21: case 22: s->RGB[n - 20] = value; break;
    case 23: s->RES1 = value; break;
    case 24: case 25: case 26: case 27: s->MAC[n - 24] = static_cast<int32_t>(value); break;
    case 28:
        s->IR[1] = static_cast<int16_t>((value & 0x1F) << 7);
        s->IR[2] = static_cast<int16_t>(((value >> 5) & 0x1F) << 7);
        s->IR[3] = static_cast<int16_t>(((value >> 10) & 0x1F) << 7);
        break;
    case 30:
        s->LZCS = value;
        s->LZCR = leading_count(value);
        break;
    default: break;  // 29 (ORGB) and 31 (LZCR) are derived; above 31 there is no register
    }
}

uint32_t gte_mfc2(GTEState* s, uint8_t n) {
    switch (n) {
    case 0: case 2: case 4: return pack_halves(s->V[n / 2].x, s->V[n / 2].y);
    case 1: case 3: case 5: return sign_extend16(static_cast<uint16_t>(s->V[n / 2].z));
    case 6: return s->RGBC;
    case 7: return s->OTZ;
    case 8: case 9: case 10: case 11: return sign_extend16(static_cast<uint16_t>(s->IR[n - 8]));
    case 12: case 13: case 14: return s->SXY[n - 12];
    case 15: return s->SXYP;
    case 16: case 17: case 18: case 19: return s->SZ[n - 16];
    case 20: case 21: case 22: return s->RGB[n - 20];
    case 23: return s->RES1;
    case 24: case 25: case 26: case 27: return static_cast<uint32_t>(s->MAC[n - 24]);
    case 28: case 29: return packed_colour(s->IR[1], s->IR[2], s->IR[3]);
    case 30: return s->LZCS;
    case 31: return s->LZCR;
    default: return 0;
    }
}

void gte_ctc2(GTEState* s, uint8_t n, uint32_t value) {
    switch (n) {
    case 0: case 1: case 2: case 3: case 8: case 9: case 10: case 11: case 16: case 17: case 18: case 19: {
        int16_t(&m)[3][3] = matrix_of(s, n);
        int j = n % 8;
        element(m, 2 * j) = low(value);
        element(m, 2 * j + 1) = high(value);
        break;
    }
    case 4: case 12: case 20: element(matrix_of(s, n), 8) = low(value); break;
    case 5: case 6: case 7: s->TR[n - 5] = static_cast<int32_t>(value); break;
    case 13: case 14: case 15: s->BK[n - 13] = static_cast<int32_t>(value); break;
    case 21: case 22: case 23: s->FC[n - 21] = static_cast<int32_t>(value); break;
    case 24: s->OFX = static_cast<int32_t>(value); break;
    case 25: s->OFY = static_cast<int32_t>(value); break;
    case 26: s->H = static_cast<uint16_t>(value); break;
    case 27: s->DQA = low(value); break;
    case 28: s->DQB = static_cast<int32_t>(value); break;
    case 29: s->ZSF3 = low(value); break;
    case 30: s->ZSF4 = low(value); break;
    case 31: s->FLAG = flag_from_word(value); break;
    default: break;
    }
}

uint32_t gte_cfc2(GTEState* s, uint8_t n) {
    switch (n) {
    case 0: case 1: case 2: case 3: case 8: case 9: case 10: case 11: case 16: case 17: case 18: case 19: {
        const int16_t(&m)[3][3] = matrix_of(s, n);
        int j = n % 8;
        return pack_halves(element(m, 2 * j), element(m, 2 * j + 1));
    }
    case 4: case 12: case 20: return sign_extend16(static_cast<uint16_t>(element(matrix_of(s, n), 8)));
    case 5: case 6: case 7: return static_cast<uint32_t>(s->TR[n - 5]);
    case 13: case 14: case 15: return static_cast<uint32_t>(s->BK[n - 13]);
    case 21: case 22: case 23: return static_cast<uint32_t>(s->FC[n - 21]);
    case 24: return static_cast<uint32_t>(s->OFX);
    case 25: return static_cast<uint32_t>(s->OFY);
    case 26: return sign_extend16(s->H);
    case 27: return sign_extend16(static_cast<uint16_t>(s->DQA));
    case 28: return static_cast<uint32_t>(s->DQB);
    case 29: return sign_extend16(static_cast<uint16_t>(s->ZSF3));
    case 30: return sign_extend16(static_cast<uint16_t>(s->ZSF4));
    case 31: return s->FLAG;
    default: return 0;
    }
}

void gte_unpack(const CPUState* cpu, GTEState* s) {
    const uint32_t* d = cpu->gte_data;
    const uint32_t* c = cpu->gte_ctrl;
    for (int i = 0; i < 3; ++i) s->V[i] = {low(d[2 * i]), high(d[2 * i]), low(d[2 * i + 1])};
    s->RGBC = d[6];
    s->OTZ = static_cast<uint16_t>(d[7]);
    for (int i = 0; i < 4; ++i) s->IR[i] = low(d[8 + i]);
    for (int i = 0; i < 3; ++i) s->SXY[i] = d[12 + i];
    s->SXYP = d[14];  // data register 15 itself is not read
    for (int i = 0; i < 4; ++i) s->SZ[i] = static_cast<uint16_t>(d[16 + i]);
    for (int i = 0; i < 3; ++i) s->RGB[i] = d[20 + i];
    s->RES1 = d[23];
    for (int i = 0; i < 4; ++i) s->MAC[i] = static_cast<int32_t>(d[24 + i]);
    s->LZCS = d[30];
    s->LZCR = leading_count(d[30]);

    unpack_matrix(s->RT, c + 0);
    for (int i = 0; i < 3; ++i) s->TR[i] = static_cast<int32_t>(c[5 + i]);
    unpack_matrix(s->LLM, c + 8);
    for (int i = 0; i < 3; ++i) s->BK[i] = static_cast<int32_t>(c[13 + i]);
    unpack_matrix(s->LCM, c + 16);
    for (int i = 0; i < 3; ++i) s->FC[i] = static_cast<int32_t>(c[21 + i]);
    s->OFX = static_cast<int32_t>(c[24]);
    s->OFY = static_cast<int32_t>(c[25]);
    s->H = static_cast<uint16_t>(c[26]);
    s->DQA = low(c[27]);
    s->DQB = static_cast<int32_t>(c[28]);
    s->ZSF3 = low(c[29]);
    s->ZSF4 = low(c[30]);
    s->FLAG = c[31] & GTE_FLAG_WRITABLE;
}

void gte_write_back(const GTEState* s, CPUState* cpu) {
    uint32_t* d = cpu->gte_data;
    uint32_t* c = cpu->gte_ctrl;
    for (int i = 0; i < 3; ++i) {
        d[2 * i] = pack_halves(s->V[i].x, s->V[i].y);
        d[2 * i + 1] = sign_extend16(static_cast<uint16_t>(s->V[i].z));
    }
    d[6] = s->RGBC;
    d[7] = s->OTZ;
    for (int i = 0; i < 4; ++i) d[8 + i] = sign_extend16(static_cast<uint16_t>(s->IR[i]));
    for (int i = 0; i < 3; ++i) d[12 + i] = s->SXY[i];
    d[15] = s->SXY[2];
    for (int i = 0; i < 4; ++i) d[16 + i] = s->SZ[i];
    for (int i = 0; i < 3; ++i) d[20 + i] = s->RGB[i];
    d[23] = s->RES1;
    for (int i = 0; i < 4; ++i) d[24 + i] = static_cast<uint32_t>(s->MAC[i]);
    d[28] = d[29] = packed_colour(s->IR[1], s->IR[2], s->IR[3]);
    d[30] = s->LZCS;
    d[31] = s->LZCR;

    pack_matrix(s->RT, c + 0);
    for (int i = 0; i < 3; ++i) c[5 + i] = static_cast<uint32_t>(s->TR[i]);
    pack_matrix(s->LLM, c + 8);
    for (int i = 0; i < 3; ++i) c[13 + i] = static_cast<uint32_t>(s->BK[i]);
    pack_matrix(s->LCM, c + 16);
    for (int i = 0; i < 3; ++i) c[21 + i] = static_cast<uint32_t>(s->FC[i]);
    c[24] = static_cast<uint32_t>(s->OFX);
    c[25] = static_cast<uint32_t>(s->OFY);
    c[26] = sign_extend16(s->H);
    c[27] = sign_extend16(static_cast<uint16_t>(s->DQA));
    c[28] = static_cast<uint32_t>(s->DQB);
    c[29] = sign_extend16(static_cast<uint16_t>(s->ZSF3));
    c[30] = sign_extend16(static_cast<uint16_t>(s->ZSF4));
    c[31] = s->FLAG;
}

}  // namespace PSXZorv::GTE
