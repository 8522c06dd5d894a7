// The bezel artwork a mod chose, drawn by the OpenGL renderer around the game picture.
#pragma once

// Once OpenGL is ready: loads the picture at the mods' bezel path (a relative path lies in the
// program folder) and installs it, with one log line either way; nothing without a path.
void install_bezel_artwork(const char* argv0);
