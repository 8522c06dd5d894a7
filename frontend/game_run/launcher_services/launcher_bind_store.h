// The host input's keyboard bindings as the launcher's binding store.
#pragma once

// Hands the launcher the key-binding store (keybinds.ini with a second key per button).
void install_launcher_bind_store();
