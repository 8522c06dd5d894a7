// An Xvfb of a test's own, on a display it picks itself (-displayfd), so concurrent tests never
// share one; stopped with the object.
#pragma once

#include <memory>
#include <string>

namespace testsupport {

class XServer {
public:
    // `screen` is Xvfb's screen geometry and depth.
    explicit XServer(const char* screen = "1280x1024x24");
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    // ":N", or empty when Xvfb could not start.
    const std::string& display() const { return display_; }

private:
    int pid_ = -1;
    std::string display_;
};

// DISPLAY for a test suite: the caller's display when it has one, else an Xvfb of its own. The
// old DISPLAY is put back with the object.
class SuiteDisplay {
public:
    SuiteDisplay();
    ~SuiteDisplay();
    SuiteDisplay(const SuiteDisplay&) = delete;
    SuiteDisplay& operator=(const SuiteDisplay&) = delete;

private:
    std::unique_ptr<XServer> server_;
    bool had_display_ = false;
    std::string saved_display_;
};

}  // namespace testsupport
