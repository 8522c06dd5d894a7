// Fuzz target: debug request lines through the field scan and the command table, as the server
// takes them.
// Commands that reach guest memory or queue savestates are left out: the machine is not running.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "debug/server/command_table.h"
#include "debug/commands/host/pad_overrides.h"
#include "debug/server/reply_buffer.h"
#include "debug/server/request_fields.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    char line[8192];
    const size_t length = size < sizeof line - 1 ? size : sizeof line - 1;
    std::memcpy(line, data, length);
    line[length] = '\0';

    char value[64];
    json_get_str(line, "addr", value, sizeof value);
    json_get_str(line, "cmd", value, 1);
    json_get_int(line, "len", 1);
    hex_to_u32(value);
    debug_request_scannable(line);

    char name[64];
    debug_request_name(line, name);
    static const char* const kMachineCommands[] = {"read_ram", "dump_ram", "write_ram", "savestate"};
    for (const char* skipped : kMachineCommands) {
        if (std::strcmp(name, skipped) == 0) return 0;
    }
    if (line[0] != '\0' && debug_reply_begin()) debug_command_dispatch(line);
    debug_pad_overrides_reset();
    return 0;
}
