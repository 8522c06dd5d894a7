// The file name offered for a new memory card.
#include "launcher/setup/card_new_name.h"

#include <sys/stat.h>

#include <cstdio>
#include <string>

namespace {

bool taken(const std::string& path) {
    struct stat st{};
    return lstat(path.c_str(), &st) == 0;
}

}  // namespace

extern "C" int launcher_card_new_name(const char* card_path, const char* fallback_dir, int slot, char* out,
                                      size_t size) {
    if (out == nullptr || size == 0) return 0;
    out[0] = '\0';
    std::string folder;
    if (card_path != nullptr && card_path[0] != '\0') {
        const std::string path(card_path);
        const size_t cut = path.rfind('/');
        folder = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
    } else if (fallback_dir != nullptr) {
        folder = fallback_dir;
    }
    if (folder.empty()) return 0;
    for (int n = 2; n < 1000; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "card%d-%d.mcd", slot + 1, n);
        const std::string candidate = folder + name;
        if (taken(candidate)) continue;
        if (candidate.size() >= size) return 0;
        std::snprintf(out, size, "%s", candidate.c_str());
        return 1;
    }
    return 0;
}
