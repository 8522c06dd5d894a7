// The measured work of one benchmark iteration in a function of its own, never inlined:
// scripts/bench-counts.sh has callgrind count inside `timed_pass` alone (--toggle-collect), so set-up
// and the benchmark loop stay out of the host instruction counts.
#pragma once

template <class Work>
__attribute__((noinline)) void timed_pass(Work&& work) {
    work();
}
