// Whether this test binary is built with a sanitizer, as GCC and clang each say it: such a build
// reserves its shadow memory as data and stops at an allocation it cannot serve.
#pragma once

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define PSXZORV_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define PSXZORV_TEST_SANITIZED 1
#endif
#endif
#ifndef PSXZORV_TEST_SANITIZED
#define PSXZORV_TEST_SANITIZED 0
#endif
