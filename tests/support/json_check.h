// A JSON checker for tests: whether a request or reply line is one well-formed JSON value.
#pragma once

namespace testsupport {

// Whether `line` is exactly one well-formed JSON value (blanks around it allowed); deep nesting is
// judged without recursion.
bool json_well_formed(const char* line);

}  // namespace testsupport
