// main() of every GL test binary: GoogleTest with the hidden-window environment.
#include <gtest/gtest.h>

#include "tests/support/SuiteFailures.h"

namespace testgl {
void registerEnvironment();
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    testsupport::endRunOnFailureOutsideCases();
    testgl::registerEnvironment();
    return RUN_ALL_TESTS();
}
