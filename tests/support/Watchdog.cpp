/*
 * Runs a step on the calling thread while a second thread wakes about every 10 ms to compare
 * elapsed time and resident memory with their limits. A step that returns sets a flag under the
 * mutex, and the watcher is then joined. A breach ends the whole process.
 */
#include "tests/support/Watchdog.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <unistd.h>

namespace testsupport {
namespace {

constexpr long kGrowthLimit = 1L << 30;

long residentBytes()
{
    long pages = 0, resident = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    // statm counts pages: at 4096 bytes each, growth by 262144 of them reaches kGrowthLimit.
    return resident * ::sysconf(_SC_PAGESIZE);
}

[[noreturn]] void endProcess(const std::string& what, const char* reason)
{
    std::fprintf(stderr, "%s %s; ending the test process\n", what.c_str(), reason);
    // _Exit runs no exit handlers or destructors and need not flush, so buffered output goes out
    // first.
    std::fflush(nullptr);
    std::_Exit(1);
}

} // namespace

void finishesWithin(std::chrono::seconds limit, const std::string& what, const std::function<void()>& step)
{
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    const long startBytes = residentBytes();
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(mutex);
        while (!finished.wait_for(lock, std::chrono::milliseconds(10), [&] { return done; })) {
            if (std::chrono::steady_clock::now() > deadline)
                endProcess(what, ("did not return within " + std::to_string(limit.count()) + " seconds").c_str());
            if (residentBytes() - startBytes > kGrowthLimit)
                endProcess(what, "grew the process by more than a gigabyte");
        }
    });
    step();
    {
        const std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    finished.notify_one();
    watchdog.join();
}

} // namespace testsupport
