// The local HTTPS server of the cover tests: a test CA, a certificate for 127.0.0.1 signed by it,
// and tests/data/launcher/cover_server.py on a port of its own, stopped with the object.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/files.h"
#include "support/scratch_dir.h"

extern char** environ;

namespace cover_server_fixture {

class CoverServerProcess {
public:
    // Certificates and keys go into `dir`.
    explicit CoverServerProcess(const testsupport::ScratchDir& dir) {
        ca_ = dir.file("ca.pem");
        const std::string ca_key = dir.file("ca.key"), key = dir.file("server.key"), csr = dir.file("server.csr");
        const std::string cert = dir.file("server.pem"), ext = dir.file("ext.cnf");
        if (!testsupport::write_text(ext, "subjectAltName=IP:127.0.0.1\n")) return;
        const std::vector<std::vector<std::string>> steps = {
            {"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
             ca_key, "-out", ca_, "-days", "2", "-subj", "/CN=psxzorv test CA"},
            {"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key,
             "-out", csr, "-subj", "/CN=127.0.0.1"},
            {"openssl", "x509", "-req", "-in", csr, "-CA", ca_, "-CAkey", ca_key, "-CAcreateserial", "-out", cert,
             "-days", "2", "-extfile", ext},
        };
        for (const auto& step : steps) {
            if (testsupport::run_child(step, true).status != 0) return;
        }
        int out[2];
        if (pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const std::string script = std::string(PSXZORV_TEST_DATA) + "/launcher/cover_server.py";
        const char* argv[] = {"python3", script.c_str(), cert.c_str(), key.c_str(), nullptr};
        const int spawned = posix_spawnp(&pid_, "python3", &actions, nullptr, const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        std::string port;
        char c;
        while (spawned == 0 && read(out[0], &c, 1) == 1 && c != '\n') port += c;
        close(out[0]);
        if (spawned != 0) pid_ = -1;
        if (!port.empty()) base_ = "https://127.0.0.1:" + port + "/covers/";
    }
    ~CoverServerProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    CoverServerProcess(const CoverServerProcess&) = delete;
    CoverServerProcess& operator=(const CoverServerProcess&) = delete;
    // "https://127.0.0.1:PORT/covers/", or empty when the server did not start.
    const std::string& base() const { return base_; }
    const std::string& ca() const { return ca_; }

private:
    pid_t pid_ = -1;
    std::string ca_;
    std::string base_;
};

}  // namespace cover_server_fixture
