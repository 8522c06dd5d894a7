// An Xvfb of a test's own, on a display it picks itself (-displayfd), so concurrent tests never
// share one; stopped with the object.
#pragma once

#include <string>

namespace testsupport {

class XServer {
public:
    XServer();
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    // ":N", or empty when Xvfb could not start.
    const std::string& display() const { return display_; }

private:
    int pid_ = -1;
    std::string display_;
};

}  // namespace testsupport
