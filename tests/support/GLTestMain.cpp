// main() of every GL test binary: GoogleTest with the hidden-window environment, failures
// outside cases fatal and deaths outside the run explained.
#include <gtest/gtest.h>

#include "tests/support/SuiteFailures.h"

namespace testgl {
void registerEnvironment();
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    testsupport::endRunOnFailureOutsideCases();
    testsupport::reportDeathsOutsideTheRun();
    testgl::registerEnvironment();
    return testsupport::finishRun(RUN_ALL_TESTS());
}
