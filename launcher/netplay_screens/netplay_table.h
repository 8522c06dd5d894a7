// Reaching the netplay table's operations from the netplay screens: a slot by its number as the
// function it holds, the table's user value, and the answer of an operation that takes only that.
#pragma once

struct ZorvLauncherCNetplayCallbacks;

namespace netplay_table {

// The function in slot `n`, or null for an empty slot or no table.
template <typename F>
F slot(const ZorvLauncherCNetplayCallbacks* table, int n) {
    return table != nullptr ? reinterpret_cast<F>(reinterpret_cast<void* const*>(table)[n]) : nullptr;
}

// Slot 0: the value every operation takes first.
inline void* user(const ZorvLauncherCNetplayCallbacks* table) {
    return table != nullptr ? reinterpret_cast<void* const*>(table)[0] : nullptr;
}

// The answer of the operation in slot `n`, or `missing` when the slot is empty.
inline int ask(const ZorvLauncherCNetplayCallbacks* table, int n, int missing) {
    const auto f = slot<int (*)(void*)>(table, n);
    return f != nullptr ? f(user(table)) : missing;
}

}  // namespace netplay_table
