// A guest program prints through the open BIOS's printf on the product: flags in any order with a
// width after them, precisions, widths and precisions taken from the arguments, arguments past the
// four registers, and conversions the printf does not know, which take no argument.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "product_guest_run.h"

namespace product_printf_test {

namespace {

TEST(ProductPrintf, FlagsWidthsAndPrecisionsKeepEveryLaterArgumentInPlace) {
    if (!PSXZORV_HAVE_GUEST) GTEST_SKIP() << "guest programs were not built (no cross compiler)";
    const RunResult r = product_guest_run::run_guest("printfmt");
    const std::vector<std::string> expected = {
        "[7    ] [    7] [-0007] 0000001f ok|",
        "%q 1 [ab  ] 0xff 010 +3  4",
        "007 [    x] [0a    ] [   9] [05] [c  ]",
        "%y11 -32768 12 %|end",
        "done",
    };
    EXPECT_EQ(product_guest_run::guest_lines(r.err, "printfmt", ""), expected) << r.err;
}

}  // namespace

}  // namespace product_printf_test
