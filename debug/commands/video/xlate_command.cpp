// The text-translation command: the translation report for a sub-command.
#include <cstdio>

#include "debug/server/command_handlers.h"
#include "debug/server/reply_buffer.h"
#include "debug/server/request_fields.h"
#include "text/report/xlate_report.h"

void handle_xlate(int32_t id, const char* line) {
    constexpr int kReportSize = 0x100000;
    static char report[kReportSize];
    char sub[32];
    if (json_get_str(line, "sub", sub, sizeof sub) == nullptr) std::snprintf(sub, sizeof sub, "stats");
    int length = text_xlate_debug_json(sub, report, kReportSize);
    if (length < 0) length = 0;
    if (length > kReportSize - 1) length = kReportSize - 1;
    report[length] = '\0';
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"xlate\":%s}", id, report);
}
