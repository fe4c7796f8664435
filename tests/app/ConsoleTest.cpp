// The console guard, each case in a child process of its own, since it changes the process's
// descriptors and signal disposition.
#include "app/Console.h"

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// Runs `child` in a forked process and returns its exit status (or 128 + signal number).
template <typename Child>
int inChild(Child child)
{
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0)
        _exit(child());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool isDevNull(int descriptor)
{
    struct stat opened {}, null {};
    return fstat(descriptor, &opened) == 0 && stat("/dev/null", &null) == 0 && S_ISCHR(opened.st_mode) &&
           opened.st_rdev == null.st_rdev;
}

} // namespace

TEST(Console, ClosedStandardDescriptorsAreReopenedOnDevNull)
{
    for (int closed : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        SCOPED_TRACE("descriptor " + std::to_string(closed) + " closed");
        const int status = inChild([closed] {
            close(closed);
            guardConsole();
            if (!isDevNull(closed))
                return 2;
            // The next descriptor opened (an X connection, a model file) gets a number of its own.
            const int next = open("/dev/null", O_RDONLY);
            return next > STDERR_FILENO ? 0 : 3;
        });
        EXPECT_EQ(status, 0);
    }
}

TEST(Console, AllThreeClosedAreAllReopened)
{
    const int status = inChild([] {
        close(STDIN_FILENO);
        close(STDOUT_FILENO);
        close(STDERR_FILENO);
        guardConsole();
        return isDevNull(STDIN_FILENO) && isDevNull(STDOUT_FILENO) && isDevNull(STDERR_FILENO) ? 0 : 2;
    });
    EXPECT_EQ(status, 0);
}

TEST(Console, OpenDescriptorsAreLeftAlone)
{
    const int status = inChild([] {
        int ends[2];
        if (pipe(ends) != 0 || dup2(ends[1], STDOUT_FILENO) < 0)
            return 4;
        guardConsole();
        struct stat out {};
        return fstat(STDOUT_FILENO, &out) == 0 && S_ISFIFO(out.st_mode) ? 0 : 2;
    });
    EXPECT_EQ(status, 0);
}

TEST(Console, WritingIntoAPipeWhoseReaderIsGoneIsNotFatal)
{
    const int status = inChild([] {
        int ends[2];
        if (pipe(ends) != 0 || dup2(ends[1], STDOUT_FILENO) < 0)
            return 4;
        close(ends[0]); // the reader has gone, as `head` goes after its lines
        close(ends[1]);
        guardConsole();
        for (int line = 0; line < 100000; ++line)
            std::cout << "Intersection took 12 microseconds" << std::endl;
        return std::cout.bad() ? 0 : 2; // the stream saw the error and the process lives on
    });
    EXPECT_EQ(status, 0);
}
