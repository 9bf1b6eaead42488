// Files that fail to load or to check, each with the reason its error must
// carry, for any test that holds a front end against them: the cases,
// the makers of their files in a scratch folder, and the limit a case
// needs on the process that loads it. Plain C++ and POSIX (and Linux's
// capabilities), so that any test program can take them.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include "analysis/key_check.h"
#include "analysis/key_text.h"

namespace keycheck_tests {

// What a case needs of the process that loads its file. A limit is taken
// in a child made for the load, never by the test program itself.
enum class Limit {
    None,
    // Permissions hold for root too: without CAP_DAC_OVERRIDE and
    // CAP_DAC_READ_SEARCH, also across an exec.
    Permissions,
    // No descriptor is free: the soft RLIMIT_NOFILE is the lowest free
    // one, until LiftLimit. A child that execs another program closes every descriptor from
    // 3 on first, so that the program meets the same.
    NoFreeDescriptor,
};

// How loading and checking the file ends.
enum class Outcome { Accepted, OpenError, TooLarge, ConvertError };

// Descriptors a case's file needs kept open while it is loaded (a lock's),
// closed when the case is done with.
class HeldFiles {
public:
    HeldFiles() = default;
    HeldFiles(const HeldFiles&) = delete;
    HeldFiles& operator=(const HeldFiles&) = delete;
    ~HeldFiles()
    {
        for (const int fd : fds_) ::close(fd);
    }
    void Hold(int fd) { fds_.push_back(fd); }

private:
    std::vector<int> fds_;
};

// Makes a case's file in folder, an empty folder of the test's own, and
// returns the name to load; empty when this machine cannot make it.
using MakeFile = std::string (*)(const std::string& folder, HeldFiles& held);

struct ReasonCase {
    const char* what;
    MakeFile make;
    Limit limit;
    Outcome outcome;
    // The key line a conversion error names.
    std::int32_t line;
    std::string reason;
};

namespace reason_files {

inline std::string Write(const std::string& name, const std::string& bytes)
{
    std::ofstream(name, std::ios::binary) << bytes;
    return name;
}

// A key whose line i holds i, but for line with the text given.
inline std::string KeyWithLine(std::int32_t line, const std::string& text)
{
    std::string key;
    for (std::int32_t i = 0; i < keycheck::KeyLineCount; ++i) key += (i == line ? text : std::to_string(i)) + "\n";
    return key;
}

// The identity key in UTF-16, with its byte-order mark.
inline std::string Utf16Key(bool bigEndian)
{
    std::string key = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char c : KeyWithLine(-1, {})) key += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
    return key;
}

// A key made of text in a file named key.
template <std::int32_t Line, const char* Text> std::string Key(const std::string& folder, HeldFiles&)
{
    return Write(folder + "/key", KeyWithLine(Line, Text));
}

inline std::string Bytes(const std::string& folder, const std::string& bytes)
{
    return Write(folder + "/key", bytes);
}

inline std::string FirstBlockDevice()
{
    const std::unique_ptr<DIR, int (*)(DIR*)> dev(::opendir("/dev"), &::closedir);
    if (dev == nullptr) return {};
    while (const dirent* entry = ::readdir(dev.get())) {
        const std::string name = std::string("/dev/") + entry->d_name;
        struct stat info = {};
        if (::lstat(name.c_str(), &info) == 0 && S_ISBLK(info.st_mode)) return name;
    }
    return {};
}

inline constexpr char Utf8Mark[] = "\xEF\xBB\xBF"
                                   "0";
inline constexpr char TrailingSpace[] = "5 ";
inline constexpr char TrailingTab[] = "5\t";
inline constexpr char LeadingTab[] = "\t5";
inline constexpr char LeadingSpaces[] = "  5";
inline constexpr char SpacesAround[] = "  5  ";
inline constexpr char TabBeforeSpaceAfter[] = " \t5 ";
inline constexpr char OnlySpaces[] = "   ";
inline constexpr char Control[] = "12\x01";
inline constexpr char Escape[] = "\x1B[0m5";
inline constexpr char ZeroWidthSpace[] = "\xE2\x80\x8B"
                                         "7";
inline constexpr char NoBreakSpace[] = "7\xC2\xA0";
inline constexpr char Latin1NoBreakSpace[] = "\xA0"
                                             "7";
inline constexpr char MarkInside[] = "7\xEF\xBB\xBF";
inline constexpr char FullWidthDigit[] = "\xEF\xBC\x97";
inline constexpr char Empty[] = "";
inline constexpr char TooBig[] = "2147483648";
inline constexpr char TooBigHex[] = "$100000000";
inline constexpr char SpaceInside[] = "4 2";
inline constexpr char Word[] = "abc";

} // namespace reason_files

// Every case. A conversion case's key fails on one line; the lines before
// it are valid. Each reason is written out as a user reads it, so that a
// wrong text fails.
inline const std::vector<ReasonCase>& ReasonCases()
{
    using namespace reason_files;
    using O = Outcome;
    static const std::vector<ReasonCase> cases = {
        {"missing file", [](const std::string& folder, HeldFiles&) { return folder + "/missing"; }, Limit::None,
         O::OpenError, 0, "no such file or directory"},
        {"empty name", [](const std::string&, HeldFiles&) { return std::string(); }, Limit::None, O::OpenError, 0,
         "no such file or directory"},
        {"file without read permission",
         [](const std::string& folder, HeldFiles&) {
             const std::string name = Write(folder + "/key", "0\n");
             ::chmod(name.c_str(), 0200);
             return name;
         },
         Limit::Permissions, O::OpenError, 0, "permission denied: the file cannot be read"},
        {"folder without search permission",
         [](const std::string& folder, HeldFiles&) {
             ::mkdir((folder + "/closed").c_str(), 0700);
             const std::string name = Write(folder + "/closed/key", "0\n");
             ::chmod((folder + "/closed").c_str(), 0600);
             return name;
         },
         Limit::Permissions, O::OpenError, 0, "permission denied: a folder on the path cannot be searched"},
        {"exclusive lock held",
         [](const std::string& folder, HeldFiles& held) {
             const std::string name = Write(folder + "/key", "0\n");
             const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
             held.Hold(fd);
             ::flock(fd, LOCK_EX);
             return name;
         },
         Limit::None, O::OpenError, 0, "a lock held by another program"},
        {"no free descriptor", [](const std::string& folder, HeldFiles&) { return Write(folder + "/key", "0\n"); },
         Limit::NoFreeDescriptor, O::OpenError, 0, "too many open files in this program"},
        {"name too long", [](const std::string& folder, HeldFiles&) { return folder + "/" + std::string(256, 'k'); },
         Limit::None, O::OpenError, 0, "the file name is too long"},
        {"a file on the path",
         [](const std::string& folder, HeldFiles&) { return Write(folder + "/key", "0\n") + "/key"; }, Limit::None,
         O::OpenError, 0, "a part of the path is not a directory"},
        {"FIFO",
         [](const std::string& folder, HeldFiles&) {
             ::mkfifo((folder + "/fifo").c_str(), 0600);
             return folder + "/fifo";
         },
         Limit::None, O::OpenError, 0, "not a regular file: a FIFO"},
        {"directory",
         [](const std::string& folder, HeldFiles&) {
             ::mkdir((folder + "/dir").c_str(), 0700);
             return folder + "/dir";
         },
         Limit::None, O::OpenError, 0, "not a regular file: a directory"},
        {"socket",
         [](const std::string& folder, HeldFiles& held) {
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             const std::string name = folder + "/socket";
             if (name.size() >= sizeof address.sun_path) return std::string();
             name.copy(address.sun_path, name.size());
             const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
             held.Hold(fd);
             ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
             return name;
         },
         Limit::None, O::OpenError, 0, "not a regular file: a socket"},
        {"character device", [](const std::string&, HeldFiles&) { return std::string("/dev/null"); }, Limit::None,
         O::OpenError, 0, "not a regular file: a character device"},
        {"block device", [](const std::string&, HeldFiles&) { return FirstBlockDevice(); }, Limit::None, O::OpenError,
         0, "not a regular file: a block device"},
        {"read fails", [](const std::string&, HeldFiles&) { return std::string("/proc/self/mem"); }, Limit::None,
         O::OpenError, 0, "reading failed: input/output error"},
        {"too large",
         [](const std::string& folder, HeldFiles&) {
             return Bytes(folder, std::string(keycheck::KeyTextCapacity + 1, '7'));
         },
         Limit::None, O::TooLarge, 0, "too large: more than 1048576 bytes once every line break is CR LF"},
        {"UTF-8 byte-order mark", Key<0, Utf8Mark>, Limit::None, O::ConvertError, 0,
         "a UTF-8 byte-order mark (EF BB BF) at the start of the line"},
        {"UTF-16 little-endian", [](const std::string& folder, HeldFiles&) { return Bytes(folder, Utf16Key(false)); },
         Limit::None, O::ConvertError, 0, "UTF-16 text, little-endian: the line starts with the byte-order mark FF FE"},
        {"UTF-16 big-endian", [](const std::string& folder, HeldFiles&) { return Bytes(folder, Utf16Key(true)); },
         Limit::None, O::ConvertError, 0, "UTF-16 text, big-endian: the line starts with the byte-order mark FE FF"},
        {"UTF-16 without a mark: the text ends at its first NUL",
         [](const std::string& folder, HeldFiles&) { return Bytes(folder, Utf16Key(false).substr(2)); }, Limit::None,
         O::ConvertError, 1, "past the end: the key text has 1 line; a key needs 287"},
        {"space after the number", Key<5, TrailingSpace>, Limit::None, O::ConvertError, 5, "a space after the number"},
        {"tab after the number", Key<5, TrailingTab>, Limit::None, O::ConvertError, 5, "a tab after the number"},
        {"tab before the number", Key<5, LeadingTab>, Limit::None, O::ConvertError, 5, "a tab before the number"},
        {"spaces before the number are allowed", Key<5, LeadingSpaces>, Limit::None, O::Accepted, 0, {}},
        {"spaces on both sides", Key<5, SpacesAround>, Limit::None, O::ConvertError, 5, "2 spaces after the number"},
        {"tab before and space after", Key<5, TabBeforeSpaceAfter>, Limit::None, O::ConvertError, 5,
         "a space and a tab before the number and a space after the number"},
        {"only spaces", Key<5, OnlySpaces>, Limit::None, O::ConvertError, 5, "the line holds only blanks: 3 spaces"},
        {"control character", Key<5, Control>, Limit::None, O::ConvertError, 5,
         "a control character U+0001 at column 3"},
        {"escape sequence", Key<5, Escape>, Limit::None, O::ConvertError, 5, "a control character U+001B at column 1"},
        {"zero-width space", Key<5, ZeroWidthSpace>, Limit::None, O::ConvertError, 5,
         "a zero-width space U+200B at column 1"},
        {"no-break space in UTF-8", Key<5, NoBreakSpace>, Limit::None, O::ConvertError, 5,
         "a no-break space U+00A0 at column 2"},
        {"no-break space in Latin-1", Key<5, Latin1NoBreakSpace>, Limit::None, O::ConvertError, 5,
         "a no-break space U+00A0 at column 1"},
        {"byte-order mark after the number", Key<5, MarkInside>, Limit::None, O::ConvertError, 5,
         "a zero-width no-break space (a byte-order mark) U+FEFF at column 2"},
        {"full-width digit", Key<5, FullWidthDigit>, Limit::None, O::ConvertError, 5,
         "a character outside ASCII, U+FF17, at column 1"},
        {"empty line", Key<3, Empty>, Limit::None, O::ConvertError, 3, "the line is empty"},
        {"past the end of the file", [](const std::string& folder, HeldFiles&) { return Bytes(folder, "0\n1\n"); },
         Limit::None, O::ConvertError, 2, "past the end: the key text has 2 lines; a key needs 287"},
        {"empty file", [](const std::string& folder, HeldFiles&) { return Bytes(folder, ""); }, Limit::None,
         O::ConvertError, 0, "past the end: the key text is empty; a key needs 287"},
        {"decimal out of range", Key<5, TooBig>, Limit::None, O::ConvertError, 5,
         "out of range: a value lies from -2147483648 to 2147483647"},
        {"hexadecimal out of range", Key<5, TooBigHex>, Limit::None, O::ConvertError, 5,
         "out of range: a hexadecimal value has at most 8 significant digits"},
        {"space inside the number", Key<5, SpaceInside>, Limit::None, O::ConvertError, 5,
         "a space inside the number at column 2"},
        {"nothing odd, no number", Key<5, Word>, Limit::None, O::ConvertError, 5, {}},
    };
    return cases;
}

// Takes limit in the calling process, a child made for one load.
inline bool TakeLimit(Limit limit)
{
    switch (limit) {
    case Limit::None: return true;
    case Limit::Permissions: {
        // Dropping from the bounding set needs CAP_SETPCAP, which only root
        // has; without it permissions hold already.
        for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) ::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0);
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
        if (::syscall(SYS_capget, &header, data) != 0) return false;
        constexpr unsigned Dropped = (1U << CAP_DAC_OVERRIDE) | (1U << CAP_DAC_READ_SEARCH);
        data[0].effective &= ~Dropped;
        data[0].permitted &= ~Dropped;
        data[0].inheritable &= ~Dropped;
        return ::syscall(SYS_capset, &header, data) == 0;
    }
    case Limit::NoFreeDescriptor: {
        const int lowest = ::dup(0);
        if (lowest < 0) return false;
        ::close(lowest);
        rlimit none{};
        if (::getrlimit(RLIMIT_NOFILE, &none) != 0) return false;
        none.rlim_cur = static_cast<rlim_t>(lowest);
        return ::setrlimit(RLIMIT_NOFILE, &none) == 0;
    }
    }
    return false;
}

// Gives descriptors back once the load is done: the sanitizers' checks of
// member calls open a pipe, so the error is looked at only afterwards.
inline void LiftLimit(Limit limit)
{
    rlimit open{};
    if (limit == Limit::NoFreeDescriptor && ::getrlimit(RLIMIT_NOFILE, &open) == 0) {
        open.rlim_cur = open.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &open);
    }
}

} // namespace keycheck_tests
