// The launcher's remembered netplay network choices: the lobby server address, the IP address and
// the port this machine hosts on, kept in "saves/netplay/network settings".
#pragma once

#include <cstddef>

// The path below the launcher's user folder.
extern const char* const kNpNetworkSettingsPath;

// The network fields of the lobby screens' model.
struct LauncherNetplayNetwork {
    char lobby_url[256];
    char shown_ip[64];
    char preferred_ip[64];
    char port[16];
};

// Writes the three lines (the preferred IP, else the shown IP) to the file below `folder` ("" for
// the working folder) atomically, creating its folders. 0 when written; -1 without a model, when a
// value holds a control character (it would forge a line) or when the file cannot be written, the
// old file kept.
int np_network_settings_write(const char* folder, const LauncherNetplayNetwork* model);
// Reads the file below `folder` into the model: non-empty values of known keys, each cut to its
// field; a missing file changes nothing. 1 when a file was read, else 0.
int np_network_settings_read(const char* folder, LauncherNetplayNetwork* model);
