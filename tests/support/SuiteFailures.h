#pragma once
// A test binary that fails outside its cases says so, and why.
//
// GoogleTest reports every case of a suite whose SetUpTestSuite (or a global environment) failed
// as "[  SKIPPED ]", and CTest reads that line as a skip, not a failure: a broken fixture would
// pass unnoticed. And a binary that dies outside a case (a signal, an exit() deep in a library)
// leaves CTest nothing but a status. Test mains call these so that neither goes unexplained.

#include <string>

namespace testsupport {

// Ends the run with status 1 at the first failure that happens outside a case, so it is counted
// as the failure it is.
void endRunOnFailureOutsideCases();

// Names, on standard error, where the binary was (starting up, which case, the set-up step given
// to setStep) when a fatal signal arrives (with the process that sent it) or when exit() is
// called before the run has finished. Signals a sanitizer already handles are left to it.
void reportDeathsOutsideTheRun();

// What the global set-up is doing, for the report above ("opening the X display :0").
void setStep(const std::string& step);

// Called by main after RUN_ALL_TESTS: from here on an exit is the normal end.
int finishRun(int status);

} // namespace testsupport
