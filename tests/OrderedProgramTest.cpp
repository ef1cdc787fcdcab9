// Quorvane2 as a user runs it: exact bytes of "output.txt", stdout, stderr and
// exit status.
#include <gtest/gtest.h>

#include "ProgramRun.h"

namespace {

const std::string Program = QUORVANE2_PATH;

TEST(OrderedProgram, ThreeGivesTheFiftyOneByteListing) {
    const RunResult run = RunWithInput(Program, "3\r\n");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.output, "1 2 3 \r\n1 3 2 \r\n2 1 3 \r\n2 3 1 \r\n3 1 2 \r\n3 2 1 \r\n6\r\n");
}

}  // namespace
