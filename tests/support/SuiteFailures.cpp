#include "tests/support/SuiteFailures.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include <gtest/gtest.h>

namespace testsupport {
namespace {

class EndRunOnFailureOutsideCases : public ::testing::EmptyTestEventListener {
public:
    // Tracked here: asking the UnitTest for the current case would take the lock that it holds
    // while it reports a result.
    void OnTestStart(const ::testing::TestInfo&) override { inCase = true; }
    void OnTestEnd(const ::testing::TestInfo&) override { inCase = false; }

    void OnTestPartResult(const ::testing::TestPartResult& result) override
    {
        if (!result.failed() || inCase)
            return;
        // The default printer has already written the failure itself.
        std::cout << "A failure outside any test case (suite or environment set-up): "
                     "ending the run instead of skipping its cases" << std::endl;
        std::fflush(nullptr);
        std::_Exit(1);
    }

private:
    bool inCase = false;
};

} // namespace

void endRunOnFailureOutsideCases()
{
    ::testing::UnitTest::GetInstance()->listeners().Append(new EndRunOnFailureOutsideCases);
}

} // namespace testsupport
