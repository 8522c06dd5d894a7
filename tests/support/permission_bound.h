// Runs a file write in a child process that the file permission bits bind, even as root.
#pragma once

#include <string>

namespace testsupport {

// The exit code of `write(path)` run in a child that drops the permission-override capabilities,
// so a file the bits keep from it stays out of reach when the tests run as root; 2 when the child
// could not drop them, -1 when it did not run or exit normally.
int bound_by_permissions(const std::string& path, int (*write)(const char* path));

}  // namespace testsupport
