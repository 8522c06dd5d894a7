// Mod pad transform: a mod's callback that may rewrite player 1's finished pad every frame.
#include "devices/input/pads/mod_pad_transform.h"

#include <cstdio>

namespace {

struct Transform {
    uint8_t installed = 0;
    uint8_t release_pending = 0;
    uint32_t invalid = 0;
    DEZEvuPadTransform registration = {};
};

Transform s_transform;

bool type_allowed(uint32_t allowed, uint32_t type) { return type <= 3 && ((allowed >> type) & 1) != 0; }

bool acceptable(const DEZEvuPadTransform& r) {
    return r.struct_size == sizeof(DEZEvuPadTransform) && r.transform != nullptr && r.allowed_types >= 1 &&
           r.allowed_types <= 15 && type_allowed(r.allowed_types, r.initial_type);
}

bool valid(const DEZEvuPadOutput& o, uint32_t allowed) {
    bool bytes = o.negcon_i <= 255 && o.negcon_ii <= 255 && o.negcon_l <= 255;
    for (const uint32_t s : o.sticks) bytes = bytes && s <= 255;
    return o.struct_size == sizeof(DEZEvuPadOutput) && o.buttons <= 0xFFFF && type_allowed(allowed, o.type) && bytes;
}

DEZEvuPadOutput neutral(uint32_t type) { return {sizeof(DEZEvuPadOutput), 0xFFFF, type, {128, 128, 128, 128}, 0, 0, 0}; }

}  // namespace

extern "C" int psx_mod_set_pad_transform(int player, const DEZEvuPadTransform* registration) {
    if (player != 0) return 0;
    if (registration == nullptr) {
        if (s_transform.installed) s_transform.release_pending = 1;
        s_transform.installed = 0;
        s_transform.registration = {};
        return 1;
    }
    const DEZEvuPadTransform r = *registration;
    if (!acceptable(r)) {
        std::fprintf(stderr,
                     "psxzorv: mod pad transform (player %u) rejected: struct_size %u (expected %u), callback %s, "
                     "allowed_types 0x%x, initial_type %u\n",
                     0u, r.struct_size, uint32_t(sizeof(DEZEvuPadTransform)), r.transform ? "set" : "NULL",
                     r.allowed_types, r.initial_type);
        return 0;
    }
    s_transform.registration = r;
    s_transform.installed = 1;
    s_transform.release_pending = 0;
    s_transform.invalid = 0;
    return 1;
}

extern "C" void mod_pad_transform_reset(void) {
    if (s_transform.installed) s_transform.release_pending = 1;
    s_transform.installed = 0;
    s_transform.registration = {};
    s_transform.invalid = 0;
}

extern "C" int mod_pad_transform_initial_type(int player) {
    return player == 0 && s_transform.installed ? int(s_transform.registration.initial_type) : -1;
}

extern "C" int mod_pad_transform_run(int player, const DEZEvuPadFrame* frame, const DEZEvuPadOutput* proposed,
                                     DEZEvuPadOutput* output) {
    if (player != 0 || frame == nullptr || output == nullptr) return 0;
    if (s_transform.release_pending && !s_transform.installed) {
        // One released frame after the removal, then the transform falls silent.
        s_transform.release_pending = 0;
        *output = neutral(frame->type);
        return 1;
    }
    if (!s_transform.installed) return 0;
    // The mod may remove or replace itself from inside the call: judge by what it registered.
    const DEZEvuPadTransform r = s_transform.registration;
    const DEZEvuPadOutput before =
        proposed != nullptr ? *proposed
                            : DEZEvuPadOutput{sizeof(DEZEvuPadOutput), frame->buttons, frame->type,
                                              {frame->sticks[0], frame->sticks[1], frame->sticks[2], frame->sticks[3]},
                                              0, 0, 0};
    DEZEvuPadOutput proposal = before;
    if (!r.transform(frame, &proposal)) {
        *output = before;
        return 1;
    }
    if (valid(proposal, r.allowed_types)) {
        *output = proposal;
        return 1;
    }
    // Printed on the 1st, 601st, 1201st... invalid frame: a broken mod would flood the log.
    if (s_transform.invalid % 600 == 0) {
        std::fprintf(stderr,
                     "psxzorv: mod pad transform (player %u) returned an invalid frame (struct_size %u, type %u, "
                     "buttons 0x%x); delivering neutral (%u so far)\n",
                     0u, proposal.struct_size, proposal.type, proposal.buttons, s_transform.invalid + 1);
    }
    ++s_transform.invalid;
    *output = neutral(frame->type);
    return 1;
}
