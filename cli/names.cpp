/*
 * Gives the NUL-separated names of a list one at a time from a buffer that is refilled only when
 * no whole name is left in it. Read first drops the names already handed out, so a view that Next
 * gave may be invalidated by the next call.
 */
#include "cli/names.h"

#include <algorithm>

#include <sys/stat.h>

#include "analysis/io.h"

NulSeparatedNames::NulSeparatedNames(int fd) : fd_(fd)
{
    struct stat info = {};
    // A failed fstat is taken as a source that may wait, so beforeWaiting is called before each
    // read.
    mayWait_ = ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode);
}

bool NulSeparatedNames::Next(std::string_view& name, const std::function<void()>& beforeWaiting)
{
    while (true) {
        const std::size_t nul = text_.find('\0', start_);
        if (nul != std::string::npos) {
            name = std::string_view(text_).substr(start_, nul - start_);
            start_ = nul + 1;
            ++place_;
            return true;
        }
        if (ended_) {
            // A name cut off by a failed read is not the name listed.
            if (failed_ || start_ == text_.size()) return false;
            name = std::string_view(text_).substr(start_);
            start_ = text_.size();
            ++place_;
            return true;
        }
        if (mayWait_) beforeWaiting();
        Read();
    }
}

void NulSeparatedNames::Read()
{
    text_.erase(0, start_);
    start_ = 0;
    const std::size_t held = text_.size();
    text_.resize(held + ReadSize);
    const ssize_t got = keycheck::ReadSome(fd_, text_.data() + held, ReadSize);
    text_.resize(held + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    ended_ = got <= 0;
    failed_ = got < 0;
}
