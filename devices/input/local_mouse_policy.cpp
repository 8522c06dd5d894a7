// Local mouse policy: the rules of when a mod's mouse capture may act and the events it sends.
#include "devices/input/local_mouse_policy.h"

#include <algorithm>
#include <cmath>

namespace psx {

namespace {

constexpr uint64_t kEventWindowNs = 250'000'000;

}  // namespace

int mouse_control_code(MouseControl control) {
    if (control >= MOUSE_LEFT && control <= MOUSE_X2) return 512 + int(control);
    if (control == MOUSE_ESCAPE) return 41;
    if (control == MOUSE_LEFT_ALT) return 226;
    return 0;
}

LocalMousePolicy::LocalMousePolicy(void* user, CaptureFn capture, SuppressFn suppress, NoticeFn notice)
    : user_(user), capture_(capture), suppress_(suppress), notice_(notice) {}

int LocalMousePolicy::install(const DEZEvuMousePolicy* policy) {
    if (policy == nullptr || policy->struct_size != sizeof(DEZEvuMousePolicy) || policy->hold_mode > 2 ||
        policy->active == nullptr || policy->event_sink == nullptr || policy->sample == nullptr || installed()) {
        return 0;
    }
    policy_ = *policy;
    release();
    return 1;
}

void LocalMousePolicy::clear() {
    release();
    *this = LocalMousePolicy(user_, capture_, suppress_, notice_);
}

int LocalMousePolicy::persistent_capture(uint32_t on) {
    if (on > 1 || !installed()) return 0;
    release();
    persistent_ = on != 0;
    return 1;
}

int LocalMousePolicy::capture_across_transitions(uint32_t on) {
    if (on > 1 || !installed()) return 0;
    release();
    across_ = on != 0;
    return 1;
}

void LocalMousePolicy::dispatch(uint32_t kind, uint64_t time, double x, double y) {
    if (!installed()) return;
    const DEZEvuMouseEvent event{sizeof(DEZEvuMouseEvent), kind, time, x, y};
    policy_.event_sink(&event);
}

MouseControl LocalMousePolicy::hold_control() const {
    if (policy_.hold_mode == 1) return MOUSE_RIGHT;
    if (policy_.hold_mode == 2) return MOUSE_LEFT_ALT;
    return MOUSE_NONE;
}

bool LocalMousePolicy::capture_allowed() const {
    return installed() && host_.input_live && host_.window_focused && host_.pad_present && host_.pad_analog &&
           !host_.right_stick_off_centre;
}

bool LocalMousePolicy::allowed() const {
    return capture_allowed() && !host_.start_pressed && policy_.active(host_.pad_buttons) != 0;
}

void LocalMousePolicy::release() {
    if (captured_) capture_(user_, false);
    suspended_ = false;
    valid_from_ = last_update_;
    last_accepted_known_ = false;
    captured_ = false;
    hold_latched_ = hold_key_down_;
    hold_active_ = false;
    dispatch(0, 0);
}

bool LocalMousePolicy::keep_capture() {
    if (allowed()) return true;
    if (persistent_ && across_ && capture_allowed()) {
        suspend();
    } else {
        release();
    }
    return false;
}

void LocalMousePolicy::suspend() {
    valid_from_ = last_update_;
    last_accepted_known_ = false;
    hold_latched_ = hold_key_down_;
    hold_active_ = false;
    if (!suspended_) dispatch(0, 0);
    suspended_ = true;
}

void LocalMousePolicy::update(uint64_t now, const LocalMouseHost& host) {
    const bool stale = update_known_ && (now - last_update_ > kEventWindowNs || now < last_update_);
    last_update_ = now;
    update_known_ = true;
    host_ = host;
    const bool keep = !stale && !host_.start_pressed && capture_allowed() && policy_.active(host_.pad_buttons) != 0;
    if (persistent_ && across_ && captured_ && capture_allowed()) {
        if (!keep) {
            suspend();
        } else if (suspended_) {
            valid_from_ = now;
            last_accepted_known_ = false;
            suspended_ = false;
        }
    } else if (!keep) {
        release();
    }
    if (host_.hold_bound) {
        if (!hold_notice_shown_) {
            notice_(user_, "Mouse hold disabled: control is bound to P1");
            hold_notice_shown_ = true;
        }
        if (captured_) {
            hold_latched_ = true;
            if (hold_active_) {
                hold_active_ = false;
                dispatch(4, 0);
                last_accepted_ = last_accepted_known_ ? std::max(last_accepted_, now) : now;
                last_accepted_known_ = true;
            }
        }
    } else {
        hold_notice_shown_ = false;
    }
}

bool LocalMousePolicy::acceptable(uint64_t t, uint64_t now) const {
    return now >= t && now - t <= kEventWindowNs && t >= valid_from_ && (!last_accepted_known_ || t >= last_accepted_);
}

bool LocalMousePolicy::valid_time(uint64_t t, uint64_t now) {
    if (!acceptable(t, now)) {
        release();
        return false;
    }
    last_accepted_ = t;
    last_accepted_known_ = true;
    return true;
}

bool LocalMousePolicy::control(uint64_t t, uint64_t now, MouseControl control, bool down, bool repeat) {
    if (control == MOUSE_NONE) return false;
    if (control == MOUSE_LEFT && down) {
        const bool was_down = left_down_;
        left_down_ = true;
        if (was_down || repeat || captured_ || !allowed()) return false;
        if (!valid_time(t, now)) return false;
        suppress_(user_, MOUSE_LEFT);
        capture_just_begun_ = true;
        if (capture_(user_, true)) {
            captured_ = true;
            hold_latched_ = hold_key_down_;
            dispatch(1, t);
            return true;
        }
        capture_(user_, false);
        release();
        if (!capture_failed_notice_shown_) {
            notice_(user_, "Mouse capture failed; native controls remain active");
            capture_failed_notice_shown_ = true;
        }
        return true;
    }
    if (control == MOUSE_LEFT) {
        left_down_ = false;
        if (persistent_ && captured_ && (allowed() || (across_ && capture_allowed()))) {
            const bool begun = capture_just_begun_;
            capture_just_begun_ = false;
            if (t != 0 && !(across_ && t < valid_from_)) valid_time(t, now);
            return begun;
        }
        const bool clean = captured_ && allowed() && acceptable(t, now) && now - last_update_ <= kEventWindowNs;
        const bool begun = capture_just_begun_;
        capture_just_begun_ = false;
        if (captured_ || begun) release();
        if (clean) valid_from_ = t;
        return begun;
    }
    if (control == hold_control()) {
        if (down) {
            const bool was_down = hold_key_down_;
            hold_key_down_ = true;
            if (captured_ && allowed() && !was_down && !repeat && !host_.hold_bound && !hold_latched_ &&
                valid_time(t, now)) {
                hold_active_ = true;
                dispatch(3, t);
            }
            return false;
        }
        hold_key_down_ = false;
        hold_latched_ = false;
        if (captured_ && hold_active_) {
            hold_active_ = false;
            dispatch(4, 0);
            const uint64_t counted = t <= now && now - t <= kEventWindowNs ? t : last_update_;
            last_accepted_ = last_accepted_known_ ? std::max(last_accepted_, counted) : counted;
            last_accepted_known_ = true;
        }
        return false;
    }
    if (control == MOUSE_ESCAPE && down && captured_) {
        suppress_(user_, MOUSE_ESCAPE);
        release();
        return true;
    }
    return false;
}

void LocalMousePolicy::sync_left(uint64_t now, bool sdl_left_down) {
    if (!sdl_left_down && left_down_) control(0, now, MOUSE_LEFT, false, false);
}

void LocalMousePolicy::motion(uint64_t t, uint64_t now, double dx, double dy) {
    if (!captured_) return;
    if (!keep_capture()) return;
    if (across_ && t < valid_from_) return;
    if (!std::isfinite(dx) || !std::isfinite(dy) || std::fabs(dx) > 1e9 || std::fabs(dy) > 1e9) {
        release();
        return;
    }
    if (!valid_time(t, now)) return;
    if (dx == 0.0 && dy == 0.0) return;
    dispatch(2, t, dx, dy);
}

bool LocalMousePolicy::wheel(uint64_t t, uint64_t now, double dx, double dy) {
    if (!captured_ || !allowed()) return false;
    if (!std::isfinite(dx) || !std::isfinite(dy) || std::fabs(dx) > 1e6 || std::fabs(dy) > 1e6) return false;
    if (dx == 0.0 && dy == 0.0) return false;
    if (!valid_time(t, now)) return false;
    dispatch(5, t, dx, dy);
    return true;
}

void LocalMousePolicy::sample(uint64_t now, uint8_t* right_x, uint8_t* right_y) {
    if (!captured_) return;
    if (!keep_capture()) return;
    DEZEvuMouseSample record{sizeof(DEZEvuMouseSample), 0, 128, 128};
    policy_.sample(now, &record);
    if (record.struct_size != sizeof(DEZEvuMouseSample) || record.apply > 1 || record.right_x > 255 ||
        record.right_y > 255) {
        release();
        return;
    }
    if (record.apply == 1) {
        if (right_x) *right_x = uint8_t(record.right_x);
        if (right_y) *right_y = uint8_t(record.right_y);
    }
}

}  // namespace psx
