// main() of every non-GL test binary: GoogleTest's runner, with failures outside cases fatal.
#include <gtest/gtest.h>

#include "tests/support/SuiteFailures.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    testsupport::endRunOnFailureOutsideCases();
    return RUN_ALL_TESTS();
}
