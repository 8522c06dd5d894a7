// The product started with its debug server on a free loopback port, for tests driven through it.
#pragma once

#include <signal.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "debug/debug_client.h"
#include "frontend/program_runner.h"

namespace testsupport {

// Starts `program` from `install` with `args` and "--debug-port" on a free loopback port: a port
// another process takes between the choice and the server's bind is chosen again, three times at
// the most. Null when the server never listened; `*port` is the port last chosen.
inline std::unique_ptr<ProgramRun> start_debug_run(const TempFolder& install, std::vector<std::string> args,
                                                   const std::map<std::string, std::string>& env, int* port,
                                                   const std::string& program = PSXZORV_PROGRAM) {
    args.emplace_back("--debug-port");
    args.emplace_back();
    for (int attempt = 0; attempt < 3; ++attempt) {
        *port = free_loopback_port();
        args.back() = std::to_string(*port);
        auto run = std::make_unique<ProgramRun>(program, install.path(), install.path(), args, env);
        if (run->wait_for_debug_server(*port)) return run;
        run->send(SIGKILL);
        run->finish();
    }
    return nullptr;
}

}  // namespace testsupport
