// The sources of the names a summary checks: the arguments, or a file of
// NUL-separated names. Each gives name after name through Next, which
// calls beforeWaiting just before a read that may wait for a writer, and
// says whether the names could not all be read.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The names given as arguments, one after the other. An empty one is
// checked as a name, which no file has.
class ArgumentNames {
public:
    static constexpr bool DashIsStandardInput = true;
    static constexpr bool EmptyIsNoName = false;
    explicit ArgumentNames(const std::vector<std::string_view>& names) : names_(names) {}
    // False after the last name.
    bool Next(std::string_view& name, const std::function<void()>& /*beforeWaiting*/)
    {
        if (next_ == names_.size()) return false;
        name = names_[next_++];
        return true;
    }
    bool Failed() const { return false; }

private:
    const std::vector<std::string_view>& names_;
    std::size_t next_ = 0;
};

// The names of a file of NUL-separated names (find -print0), read as they
// are needed, so that any number of them takes no more memory than the
// longest. A last name without its NUL counts too. An empty entry is no
// name, as wc takes it, and is told by its place in the list.
class NulSeparatedNames {
public:
    static constexpr bool DashIsStandardInput = false;
    static constexpr bool EmptyIsNoName = true;
    explicit NulSeparatedNames(int fd);
    // False after the last name, or when the names could not be read.
    bool Next(std::string_view& name, const std::function<void()>& beforeWaiting);
    bool Failed() const { return failed_; }
    // The place in the list of the name Next gave last, from 1.
    std::size_t Place() const { return place_; }

private:
    void Read();

    static constexpr std::size_t ReadSize = std::size_t{1} << 16;
    int fd_;
    // Whether a read may wait for a writer: the list is no regular file.
    bool mayWait_ = false;
    bool ended_ = false;
    bool failed_ = false;
    std::string text_;
    std::size_t start_ = 0;
    std::size_t place_ = 0;
};
