// What loading makes of each way taking the shared lock can fail. This
// program defines flock itself, so that loading meets the errors of file
// systems that this machine's own do not give: its flock fails with the
// queued errors first, then locks for real.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <string>

#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "analysis/errors.h"
#include "analysis/key_text.h"

namespace {

std::deque<int> queuedErrors;

} // namespace

extern "C" int flock(int fd, int operation)
{
    if (!queuedErrors.empty()) {
        errno = queuedErrors.front();
        queuedErrors.pop_front();
        return -1;
    }
    return static_cast<int>(::syscall(SYS_flock, fd, operation));
}

namespace keycheck {
namespace {

class LockErrors : public ::testing::Test {
protected:
    void SetUp() override
    {
        char dir[] = "/tmp/keycheck-lock-XXXXXX";
        ASSERT_NE(::mkdtemp(dir), nullptr);
        dir_ = dir;
        name_ = dir_ + "/key";
        std::ofstream(name_, std::ios::binary) << "12\n";
    }
    void TearDown() override
    {
        ::unlink(name_.c_str());
        ::rmdir(dir_.c_str());
        queuedErrors.clear();
    }

    std::string dir_;
    std::string name_;
};

TEST_F(LockErrors, OnlyAConflictingLockKeepsTheKeyFromLoading)
{
    const struct {
        const char* name;
        std::deque<int> errors;
        bool loads;
    } cases[] = {
        {"locked", {}, true},
        {"another holds a conflicting lock", {EWOULDBLOCK}, false},
        {"no locks on this file system (ENOLCK)", {ENOLCK}, true},
        {"no locks on this file system (EOPNOTSUPP)", {EOPNOTSUPP}, true},
        {"no locks on this file system (EINVAL)", {EINVAL}, true},
        {"interrupted, then locked", {EINTR, EINTR}, true},
        {"interrupted, then a conflict", {EINTR, EWOULDBLOCK}, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        queuedErrors = row.errors;
        try {
            EXPECT_EQ(LoadFileText(name_).View(), "12\n");
            EXPECT_TRUE(row.loads) << "loaded despite a conflicting lock";
        } catch (const EFOpenError& error) {
            EXPECT_FALSE(row.loads) << error.Message();
            EXPECT_EQ(error.Message(), "Cannot open file " + name_);
        }
        EXPECT_TRUE(queuedErrors.empty()) << "loading gave up before trying the lock again";
    }
}

} // namespace
} // namespace keycheck
