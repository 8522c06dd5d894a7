// Path names as UTF-8 bytes.
#include "platform/paths/utf8_bytes.h"

namespace launcher_artwork {

std::string utf8_bytes(const std::filesystem::path& path) { return path.native(); }

}  // namespace launcher_artwork
