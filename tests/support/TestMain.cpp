// main() of every non-GL test binary: GoogleTest's runner, with failures outside cases fatal and
// deaths outside the run explained.
#include <gtest/gtest.h>

#include "tests/support/SuiteFailures.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    testsupport::endRunOnFailureOutsideCases();
    testsupport::reportDeathsOutsideTheRun();
    return testsupport::finishRun(RUN_ALL_TESTS());
}
