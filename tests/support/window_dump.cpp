// Window pictures through xwd: the dump's header and its 24-bit ZPixmap rows.
#include "support/window_dump.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include "support/files.h"

extern char** environ;

namespace testsupport {

namespace {

uint32_t be32(const std::string& d, size_t at) {
    return uint32_t(uint8_t(d[at])) << 24 | uint32_t(uint8_t(d[at + 1])) << 16 | uint32_t(uint8_t(d[at + 2])) << 8 |
           uint32_t(uint8_t(d[at + 3]));
}

}  // namespace

uint32_t WindowPicture::at(uint32_t x, uint32_t y) const {
    if (x >= width || y >= height) return 0;
    const size_t i = (size_t(y) * width + x) * 3;
    return uint32_t(rgb[i]) << 16 | uint32_t(rgb[i + 1]) << 8 | rgb[i + 2];
}

int run_command(std::vector<std::string> args, const std::filesystem::path& out) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

WindowPicture read_xwd(const std::string& d) {
    WindowPicture p;
    if (d.size() < 100 || be32(d, 4) != 7 || be32(d, 8) != 2 || be32(d, 44) != 32) return p;
    const uint32_t header = be32(d, 0), w = be32(d, 16), h = be32(d, 20), lsb_first = be32(d, 28) == 0;
    const uint32_t line = be32(d, 48), colors = be32(d, 76);
    const size_t data = size_t(header) + size_t(colors) * 12;
    if (d.size() < data + size_t(line) * h) return p;
    p.width = w;
    p.height = h;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const size_t at = data + size_t(y) * line + size_t(x) * 4;
            const uint32_t v = lsb_first ? uint32_t(uint8_t(d[at])) | uint32_t(uint8_t(d[at + 1])) << 8 |
                                               uint32_t(uint8_t(d[at + 2])) << 16
                                         : be32(d, at);
            p.rgb.push_back(uint8_t(v >> 16));
            p.rgb.push_back(uint8_t(v >> 8));
            p.rgb.push_back(uint8_t(v));
        }
    return p;
}

WindowPicture dump_window(const std::string& display, const std::string& title, const std::filesystem::path& scratch) {
    if (run_command({"xwd", "-display", display, "-name", title, "-silent"}, scratch) != 0) return {};
    return read_xwd(read_text(scratch));
}

}  // namespace testsupport
