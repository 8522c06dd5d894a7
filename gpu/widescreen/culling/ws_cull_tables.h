// The record tables of the cull sites, as the hooks read them.
#pragma once

#include <cstdint>

struct WsPackedSite {
    uint32_t address, expected;
};
struct WsKeepSite {
    uint32_t address, expected, result;
};
struct WsMaskedSite {
    uint32_t address, expected, mask;
};
struct WsScaleSite {
    uint32_t address, expected, operand;
    int32_t half_extent;
};
struct WsNclipSite {
    uint32_t address, expected;
    uint8_t use_previous;
};
struct WsSxySite {
    uint32_t kind;
    uint32_t fold_addresses[4], fold_expected[4], vertex_regs[4];
    uint32_t consumer_address, consumer_expected;
};

template <typename T>
struct WsSiteView {
    const T* sites;
    int32_t count;
    const T* begin() const { return sites; }
    const T* end() const { return sites + count; }
};

WsSiteView<WsKeepSite> ws_keep_sites(void);
WsSiteView<WsPackedSite> ws_packed_sites(void);
WsSiteView<WsMaskedSite> ws_masked_sites(void);
WsSiteView<WsScaleSite> ws_scale_sites(void);
WsSiteView<WsSxySite> ws_sxy_sites(void);
WsSiteView<WsPackedSite> ws_nclip_zero_sites(void);
WsSiteView<WsNclipSite> ws_nclip_sites(void);
// One native-wide NCLIP branch outcome changed by a precise sign.
void ws_nclip_rescue_note(void);
