#include "tests/support/SuiteFailures.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include <fcntl.h>
#include <unistd.h>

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

// Where the process is, as plain characters that a signal handler may write out as they are.
char where[512] = "starting up (before the first case)";
std::atomic<bool> runFinished{false};

void setWhere(const std::string& text)
{
    const size_t length = std::min(text.size(), sizeof where - 1);
    std::memcpy(where, text.data(), length);
    where[length] = '\0';
}

class TrackWhere : public ::testing::EmptyTestEventListener {
public:
    void OnEnvironmentsSetUpStart(const ::testing::UnitTest&) override
    {
        setWhere("the global set-up (the test environments)");
    }
    void OnEnvironmentsSetUpEnd(const ::testing::UnitTest&) override { setWhere("between cases"); }
    void OnTestStart(const ::testing::TestInfo& info) override
    {
        setWhere(std::string("case ") + info.test_suite_name() + "." + info.name());
    }
    void OnTestEnd(const ::testing::TestInfo&) override { setWhere("between cases"); }
    void OnEnvironmentsTearDownStart(const ::testing::UnitTest&) override
    {
        setWhere("the global tear-down (the test environments)");
    }
    void OnTestProgramEnd(const ::testing::UnitTest&) override { setWhere("the end of the run"); }
};

// Only what is safe in a signal handler from here on: write(2), open(2), read(2), no allocation.
void say(const char* text)
{
    size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t written = ::write(STDERR_FILENO, text, left);
        if (written <= 0) {
            if (written < 0 && errno == EINTR)
                continue;
            return;
        }
        text += written;
        left -= static_cast<size_t>(written);
    }
}

void sayNumber(long value)
{
    char digits[24];
    char* end = digits + sizeof digits - 1;
    *end = '\0';
    char* at = end;
    const bool negative = value < 0;
    unsigned long magnitude = negative ? 0ul - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    do {
        *--at = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude > 0);
    if (negative)
        *--at = '-';
    say(at);
}

// The command name of process `pid` ("Xvfb", "bash"), or "?".
void sayProcessName(pid_t pid)
{
    char path[40] = "/proc/";
    char digits[24];
    int length = 0;
    for (long rest = pid; rest > 0 && length < 20; rest /= 10)
        digits[length++] = static_cast<char>('0' + rest % 10);
    size_t at = std::strlen(path);
    while (length > 0)
        path[at++] = digits[--length];
    std::memcpy(path + at, "/comm", 6);
    char name[64] = "?";
    const int file = ::open(path, O_RDONLY | O_CLOEXEC);
    if (file >= 0) {
        const ssize_t got = ::read(file, name, sizeof name - 1);
        ::close(file);
        name[got > 0 ? got : 0] = '\0';
        if (got > 0 && name[got - 1] == '\n')
            name[got - 1] = '\0';
    }
    say(name);
}

struct Watched {
    int number;
    const char* name;
};
const Watched kWatched[] = {
    {SIGSEGV, "SIGSEGV (invalid memory access)"},
    {SIGBUS, "SIGBUS (bad memory access)"},
    {SIGFPE, "SIGFPE (arithmetic fault)"},
    {SIGILL, "SIGILL (illegal instruction)"},
    {SIGABRT, "SIGABRT (aborted)"},
    {SIGTERM, "SIGTERM (asked to terminate)"},
    {SIGHUP, "SIGHUP (hang-up)"},
    {SIGQUIT, "SIGQUIT (quit)"},
};

void reportSignal(int number, siginfo_t* info, void*)
{
    say("\n");
    say(program_invocation_short_name);
    say(": ended by ");
    for (const Watched& watched : kWatched)
        if (watched.number == number)
            say(watched.name);
    // A signal sent by a process (kill, or a raise of its own) names its sender.
    if (info && info->si_code <= 0) {
        say(" sent by process ");
        sayNumber(info->si_pid);
        say(" (");
        sayProcessName(info->si_pid);
        say(")");
    }
    say(" during ");
    say(where);
    say("\n");
    // The handler was reset to the default on entry: the signal ends the process as it would have.
    ::raise(number);
}

void reportExit()
{
    if (runFinished)
        return;
    say(program_invocation_short_name);
    say(": exit() was called during ");
    say(where);
    say(", before the test run had finished\n");
}

} // namespace

void endRunOnFailureOutsideCases()
{
    ::testing::UnitTest::GetInstance()->listeners().Append(new EndRunOnFailureOutsideCases);
}

void reportDeathsOutsideTheRun()
{
    ::testing::UnitTest::GetInstance()->listeners().Append(new TrackWhere);
    std::atexit(reportExit);

    // A stack that is still there when the fault is a stack overflow.
    static char alternateStack[1 << 16];
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    ::sigaltstack(&stack, nullptr);

    for (const Watched& watched : kWatched) {
        struct sigaction current {};
        if (::sigaction(watched.number, nullptr, &current) != 0 || current.sa_handler != SIG_DFL)
            continue; // a sanitizer's own report, or a disposition someone chose
        struct sigaction report {};
        report.sa_sigaction = reportSignal;
        report.sa_flags = SA_SIGINFO | SA_RESETHAND | SA_ONSTACK;
        sigemptyset(&report.sa_mask);
        ::sigaction(watched.number, &report, nullptr);
    }
}

void setStep(const std::string& step)
{
    setWhere("the global set-up: " + step);
}

int finishRun(int status)
{
    runFinished = true;
    return status;
}

} // namespace testsupport
