#pragma once
// A guard around a step that must return promptly: reading a FIFO that has no writer would
// block for ever, and reading /dev/zero never ends and fills memory as it goes. Rather than
// hang the test until CTest's timeout (or take the machine's memory), the process ends at once
// with a message saying what did not return.

#include <chrono>
#include <functional>
#include <string>

namespace testsupport {

// Runs `step` on the calling thread (a GL step needs the thread whose context is current). If
// it has not returned after `limit`, or the process has grown by more than a gigabyte while
// it runs, the process ends with status 1 and a message naming `what`.
void finishesWithin(std::chrono::seconds limit, const std::string& what, const std::function<void()>& step);

} // namespace testsupport
