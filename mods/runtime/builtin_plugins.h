// The runtime's own enhancements offered as mod packages: built-in plugins that turn their options
// into host requests.
#pragma once

namespace PSXZorvV4 {

// Registers every built-in plugin; a second call changes nothing.
void register_builtin_plugins();

}  // namespace PSXZorvV4
