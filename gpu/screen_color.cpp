// Screen colour table: 15-bit pixels to the 8-bit colours a modelled screen would show.
#include "gpu/screen_color.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

struct ScreenModel {
    double gamma;          // fixed source gamma, or 0 when it is 2.4 + 0.4 x amount
    double default_amount;
    double gain;
    double black;
    double primaries[6];   // red x, y; green x, y; blue x, y
};

const ScreenModel screen_models[4] = {
    {0, 0, 0, 0, {0, 0, 0, 0, 0, 0}},
    {0.0, 0.0, 0.92, 0.004, {0.63, 0.34, 0.31, 0.595, 0.155, 0.07}},
    {0.0, 0.25, 0.9, 0.012, {0.63, 0.34, 0.31, 0.595, 0.155, 0.07}},
    {2.35, 0.0, 0.95, 0.002, {0.625, 0.34, 0.28, 0.595, 0.155, 0.07}},
};

const double srgb_primaries[6] = {0.64, 0.33, 0.30, 0.60, 0.15, 0.06};
const double p3_primaries[6] = {0.68, 0.32, 0.265, 0.69, 0.15, 0.06};
const double d65[2] = {0.3127, 0.3290};

using Mat3 = double[3][3];

double det3(const Mat3 m) {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// Linear RGB to XYZ: primaries' XYZ at Y = 1 as columns, each scaled so that RGB white maps to the white point.
void rgb_to_xyz(const double prim[6], Mat3 out) {
    Mat3 p;
    for (int c = 0; c < 3; c++) {
        double x = prim[c * 2], y = prim[c * 2 + 1];
        p[0][c] = x / y;
        p[1][c] = 1.0;
        p[2][c] = (1.0 - x - y) / y;
    }
    const double white[3] = {d65[0] / d65[1], 1.0, (1.0 - d65[0] - d65[1]) / d65[1]};
    double d = det3(p);
    double s[3];
    for (int c = 0; c < 3; c++) {
        Mat3 q;
        std::memcpy(q, p, sizeof q);
        for (int r = 0; r < 3; r++) q[r][c] = white[r];
        s[c] = det3(q) / d;
    }
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) out[r][c] = p[r][c] * s[c];
}

void invert3(const Mat3 m, Mat3 out) {
    double d = det3(m);
    out[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / d;
    out[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / d;
    out[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / d;
    out[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / d;
    out[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / d;
    out[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / d;
    out[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / d;
    out[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / d;
    out[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / d;
}

double clamp01(double v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); }

uint8_t to_byte(double v) {
    if (v < 0.0) return 0;
    if (v > 1.0) return 255;
    return static_cast<uint8_t>(static_cast<int>(v * 255.0 + 0.5));
}

double srgb_encode(double v) { return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055; }

}  // namespace

extern "C" int screen_kind_from_name(const char* name, int* kind) {
    static const char* const names[4] = {"raw", "crt", "composite", "trinitron"};
    if (!name) return 0;
    for (int i = 0; i < 4; i++) {
        if (std::strcmp(name, names[i]) == 0) {
            *kind = i;
            return 1;
        }
    }
    return 0;
}

extern "C" uint8_t* color_lut_create(const ColorLutParams* params) {
    uint8_t* table = new (std::nothrow) uint8_t[COLOR_LUT_BYTES];
    if (!table) return nullptr;
    int kind = params ? params->kind : SCREEN_KIND_RAW;
    if (kind < SCREEN_KIND_CRT || kind > SCREEN_KIND_TRINITRON) {
        for (uint32_t c = 0; c < 32768; c++) {
            for (int ch = 0; ch < 3; ch++) {
                uint32_t v = (c >> (5 * ch)) & 31;
                table[c * 3 + ch] = static_cast<uint8_t>(v << 3 | v >> 2);
            }
        }
        table[COLOR_LUT_BYTES - 1] = 1;
        return table;
    }
    const ScreenModel& model = screen_models[kind];
    double gamma = model.gamma;
    if (gamma == 0.0) {
        double amount = params->gamma_amount < 0.0 ? model.default_amount : params->gamma_amount;
        if (amount > 1.0) amount = 1.0;
        gamma = 2.4 + 0.4 * amount;
    }
    Mat3 src, dst, dst_inv, t;
    rgb_to_xyz(model.primaries, src);
    rgb_to_xyz(params->wide_gamut == 1 ? p3_primaries : srgb_primaries, dst);
    invert3(dst, dst_inv);
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) t[r][c] = dst_inv[r][0] * src[0][c] + dst_inv[r][1] * src[1][c] + dst_inv[r][2] * src[2][c];
    double linear[32];
    for (int c = 0; c < 32; c++) linear[c] = std::fmin(std::pow(c / 31.0, gamma) * model.gain, 1.0);
    for (uint32_t c = 0; c < 32768; c++) {
        double l[3] = {linear[c & 31], linear[(c >> 5) & 31], linear[(c >> 10) & 31]};
        for (int r = 0; r < 3; r++) {
            double v = clamp01(t[r][0] * l[0] + t[r][1] * l[1] + t[r][2] * l[2]);
            v = model.black + v * (1.0 - model.black);
            table[c * 3 + r] = to_byte(srgb_encode(v));
        }
    }
    table[COLOR_LUT_BYTES - 1] = 0;
    return table;
}

extern "C" void color_lut_destroy(uint8_t* table) { delete[] table; }

extern "C" int color_lut_is_passthrough(const uint8_t* table) { return table ? (table[COLOR_LUT_BYTES - 1] & 1) : 0; }

extern "C" void color_lut_map555(const uint8_t* table, uint16_t color, uint8_t* r, uint8_t* g, uint8_t* b) {
    const uint8_t* e = table + (color & 0x7FFF) * 3;
    *r = e[0];
    *g = e[1];
    *b = e[2];
}
