/*
 * Retrying repeats a read or write until it gives a result: after EINTR it calls again, and after
 * EAGAIN on a non-blocking descriptor it waits in poll, without timeout, before calling again;
 * other errors return -1.
 */
#include "analysis/io.h"

#include <cerrno>

#include <poll.h>
#include <unistd.h>

namespace keycheck {

namespace {

template <class Call> ssize_t Retrying(int fd, short ready, Call call)
{
    while (true) {
        const ssize_t done = call();
        if (done >= 0 || errno == EINTR) {
            if (done >= 0) return done;
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
        pollfd wait{fd, ready, 0};
        if (::poll(&wait, 1, -1) < 0 && errno != EINTR) return -1;
    }
}

} // namespace

ssize_t ReadSome(int fd, void* data, std::size_t size)
{
    return Retrying(fd, POLLIN, [&] { return ::read(fd, data, size); });
}

ssize_t WriteSome(int fd, const void* data, std::size_t size)
{
    return Retrying(fd, POLLOUT, [&] { return ::write(fd, data, size); });
}

} // namespace keycheck
