// What a call prints on the standard streams, captured by the test framework.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace testsupport {

struct Printed {
    std::string out;
    std::string err;
};

// Runs `call` with standard output and standard error captured; what each received.
template <typename Call>
Printed printed_by(Call call) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    call();
    Printed p;
    p.out = testing::internal::GetCapturedStdout();
    p.err = testing::internal::GetCapturedStderr();
    return p;
}

}  // namespace testsupport
