#include "app/Console.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

void guardConsole()
{
    for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
        if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF)
            continue;
        // open returns the lowest free number, which is this one since the lower ones are
        // open by now; dup2 covers the case where it is not.
        const int null = open("/dev/null", O_RDWR);
        if (null >= 0 && null != descriptor) {
            dup2(null, descriptor);
            close(null);
        }
    }
    // With SIGPIPE ignored, writing to a pipe whose reader has gone fails with EPIPE: the
    // stream marks itself bad and later console output is dropped, while the viewer goes on.
    std::signal(SIGPIPE, SIG_IGN);
}
