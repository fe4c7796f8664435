#pragma once
// GoogleTest reports every case of a suite whose SetUpTestSuite (or a global environment) failed
// as "[  SKIPPED ]", and CTest reads that line as a skip, not a failure: a broken fixture would
// pass unnoticed. Test mains call this to end the run with status 1 at the first failure that
// happens outside a case, so it is counted as the failure it is.

namespace testsupport {

void endRunOnFailureOutsideCases();

} // namespace testsupport
