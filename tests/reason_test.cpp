// The reason each failing file's error carries, case by case from
// reason_cases.h, each loaded in a child of its own under its limit, and
// the texts the reasons are made from.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <exception>
#include <string>
#include <utility>

#include <sys/wait.h>
#include <unistd.h>

#include "analysis/errors.h"
#include "analysis/key_check.h"
#include "analysis/line_store.h"
#include "analysis/reasons.h"
#include "analysis/visible.h"
#include "tests/reason_cases.h"

namespace keycheck {
namespace {

using keycheck_tests::HeldFiles;
using keycheck_tests::Outcome;
using keycheck_tests::ReasonCase;

struct Result {
    Outcome outcome = Outcome::Accepted;
    std::int32_t line = 0;
    std::string reason, message;
    std::string problem; // what kept the child from telling
};

Result Problem(std::string problem)
{
    Result result;
    result.problem = std::move(problem);
    return result;
}

// What a child wrote to the read end fd of its pipe, up to its end; fd is
// closed.
std::string ReadToEnd(int fd)
{
    std::string told;
    char buffer[4096];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;
        told.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return told;
}

// Loads and checks name as the front ends do, in a child under row's
// limit, and returns how that ended.
Result LoadInChild(const ReasonCase& row, const std::string& name)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return Problem("no pipe");
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        std::string told;
        if (!keycheck_tests::TakeLimit(row.limit)) {
            told = "limit";
        } else {
            Outcome outcome = Outcome::Accepted;
            std::int32_t line = 0;
            std::string reason, message;
            // Loaded as LoadFromFile does, but with no member call until the
            // limit is lifted: UndefinedBehaviorSanitizer checks one through
            // a pipe, which no free descriptor would refuse.
            KeyBuffer text;
            std::exception_ptr failure;
            try {
                text = LoadFileText(name);
            } catch (...) {
                failure = std::current_exception();
            }
            keycheck_tests::LiftLimit(row.limit);
            try {
                if (failure) std::rethrow_exception(failure);
                StringList store;
                store.TakeFileText(std::move(text));
                NullSink values;
                ReadKeyValues(store, values);
            } catch (const EConvertError& error) {
                outcome = Outcome::ConvertError;
                line = error.Line().value_or(-1);
                reason = error.Reason();
                message = error.Message();
            } catch (const EInvalidOperation& error) {
                outcome = Outcome::TooLarge;
                reason = error.Reason();
                message = error.Message();
            } catch (const EFOpenError& error) {
                outcome = Outcome::OpenError;
                reason = error.Reason();
                message = error.Message();
            }
            told = "told";
            told += '\0' + std::to_string(static_cast<int>(outcome)) + '\0' + std::to_string(line) + '\0' + reason +
                    '\0' + message;
        }
        const char* at = told.data();
        for (std::size_t left = told.size(); left > 0;) {
            const ssize_t written = ::write(pipeEnds[1], at, left);
            if (written <= 0) break;
            at += written;
            left -= static_cast<std::size_t>(written);
        }
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    const std::string told = ReadToEnd(pipeEnds[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return Problem("the child did not end well");
    }
    std::vector<std::string> parts;
    for (std::size_t start = 0;;) {
        const std::size_t end = told.find('\0', start);
        parts.push_back(told.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    if (parts.size() != 5 || parts[0] != "told") return Problem("the child told " + told);
    return {static_cast<Outcome>(std::stoi(parts[1])), std::stoi(parts[2]), parts[3], parts[4], {}};
}

class Reasons : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = ::testing::TempDir() + "reasonsXXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::system(("chmod -R u+rwx '" + dir_ + "'; rm -rf '" + dir_ + "'").c_str()); }

    std::string dir_;
};

TEST_F(Reasons, EachFailingFileCarriesItsReason)
{
    int row = 0;
    for (const ReasonCase& entry : keycheck_tests::ReasonCases()) {
        SCOPED_TRACE(entry.what);
        const std::string folder = dir_ + "/" + std::to_string(row++);
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        HeldFiles held;
        const std::string name = entry.make(folder, held);
        if (name.empty() && entry.outcome == Outcome::OpenError && entry.reason.starts_with("not a regular")) {
            std::cout << "[  NOTE    ] no such file on this machine: " << entry.what << "\n";
            continue;
        }
        const Result result = LoadInChild(entry, name);
        ASSERT_EQ(result.problem, "");
        EXPECT_EQ(static_cast<int>(result.outcome), static_cast<int>(entry.outcome));
        EXPECT_EQ(result.reason, entry.reason);
        // The message stays what it always was.
        if (entry.outcome == Outcome::ConvertError) {
            EXPECT_EQ(result.line, entry.line);
        } else if (entry.outcome == Outcome::OpenError) {
            EXPECT_EQ(result.message, "Cannot open file " + name);
        } else if (entry.outcome == Outcome::TooLarge) {
            EXPECT_EQ(result.message, "Text exceeds memo capacity");
        }
    }
}

// What keycheck-cli --json tells of name, run in a child under row's
// limit: its one line of output.
std::string CliRecord(const ReasonCase& row, const std::string& name)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipeEnds[1], STDOUT_FILENO);
        for (int fd = 3; fd < 1024; ++fd) ::close(fd);
        if (!keycheck_tests::TakeLimit(row.limit)) ::_exit(125);
        ::execl(KEYCHECK_CLI, KEYCHECK_CLI, "--json", "--", name.c_str(), static_cast<char*>(nullptr));
        ::_exit(126);
    }
    ::close(pipeEnds[1]);
    std::string told = ReadToEnd(pipeEnds[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) >= 64) {
        return "<keycheck-cli did not run: " + std::to_string(status) + ">";
    }
    return told;
}

// The value of the string field key of a one-line JSON object of ours, ""
// for null; the reasons are ASCII, so only \" and \\ need undoing.
std::string Field(const std::string& record, const std::string& key)
{
    const std::string start = "\"" + key + "\":";
    const std::size_t at = record.find(start);
    if (at == std::string::npos) return "<no " + key + ">";
    std::size_t i = at + start.size();
    if (record.compare(i, 4, "null") == 0) return {};
    std::string value;
    for (++i; i < record.size() && record[i] != '"'; ++i) {
        if (record[i] == '\\') {
            ++i;
            if (i < record.size() && record[i] != '"' && record[i] != '\\') return "<escape>";
        }
        value += record[i];
    }
    return value;
}

// The command line gives each file the reason the analysis gives it, so
// the window (whose box is held against the analysis) and keycheck-cli tell
// a file alike. A program started with no free descriptor cannot load its
// libraries, so those rows are the analysis's alone.
TEST_F(Reasons, KeycheckCliGivesTheSameReasons)
{
    int row = 0;
    for (const ReasonCase& entry : keycheck_tests::ReasonCases()) {
        SCOPED_TRACE(entry.what);
        if (entry.limit == keycheck_tests::Limit::NoFreeDescriptor) continue;
        const std::string folder = dir_ + "/" + std::to_string(row++);
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        HeldFiles held;
        const std::string name = entry.make(folder, held);
        if (name.empty() && entry.outcome == Outcome::OpenError && entry.reason.starts_with("not a regular")) continue;
        const std::string record = CliRecord(entry, name);
        EXPECT_EQ(Field(record, "reason"), entry.reason) << record;
        EXPECT_EQ(Field(record, "verdict"), entry.outcome == Outcome::Accepted ? "accepted" : "error") << record;
    }
}

TEST(ReasonTexts, ConversionOfTextsNotFromFiles)
{
    const struct {
        std::string text, reason;
    } cases[] = {
        {"", "the line is empty"},
        {"\t", "the line holds only blanks: a tab"},
        {" \t\t", "the line holds only blanks: a space and 2 tabs"},
        {"\xFF\xFE", "UTF-16 text, little-endian: the line starts with the byte-order mark FF FE"},
        {"-5\t", "a tab after the number"},
        {"$1F ", "a space after the number"},
        {"1\t2", "a tab at column 2"},
        {"7\x7F", "a control character U+007F at column 2"},
        {"7\x85", "a control character U+0085 at column 2"},
        {"7\xC2\x85", "a control character U+0085 at column 2"},
        // Counted in characters in UTF-8, in bytes otherwise.
        {"\xC3\xA9\xE2\x80\x8B", "a zero-width space U+200B at column 2"},
        {"\xC3\xA9\xE2", "a character outside ASCII, U+00C3, at column 1"},
        {"\xF0\x9F\x94\x91", "a character outside ASCII, U+01F511, at column 1"},
        {"-2147483649", "out of range: a value lies from -2147483648 to 2147483647"},
        {"0x123456789", "out of range: a hexadecimal value has at most 8 significant digits"},
        {"-$10", ""},
        {"+", ""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(::testing::PrintToString(row.text));
        EXPECT_EQ(ConversionReason(row.text), row.reason);
        // An error made from the text alone carries the same, and the text.
        const EConvertError error(row.text);
        EXPECT_EQ(error.Reason(), row.reason);
        EXPECT_EQ(error.Text(), row.text);
    }
}

TEST(ReasonTexts, LinesShowEveryByte)
{
    const struct {
        std::string text, visible;
    } cases[] = {
        {"", ""},
        {"0 ", "0\u2423"},
        {"\t5", "\\t5"},
        {"a\\b", "a\\\\b"},
        {std::string("\x01\x7F\0\xEF\xBB\xBF", 6), R"(\x01\x7F\x00\xEF\xBB\xBF)"},
        {"$1F~", "$1F~"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(::testing::PrintToString(row.text));
        EXPECT_EQ(VisibleText(row.text), row.visible);
    }
}

TEST(ReasonTexts, AdviceOnlyForEncodingMarks)
{
    EXPECT_NE(PlainTextAdvice("\xEF\xBB\xBF"
                              "0")
                  .find("without a byte-order mark"),
              std::string_view::npos);
    EXPECT_NE(PlainTextAdvice("\xFF\xFE"
                              "0")
                  .find("not UTF-16"),
              std::string_view::npos);
    EXPECT_NE(PlainTextAdvice("\xFE\xFF").find("not UTF-16"), std::string_view::npos);
    EXPECT_EQ(PlainTextAdvice("0\xEF\xBB\xBF"), "");
    EXPECT_EQ(PlainTextAdvice("0 "), "");
}

TEST(ReasonTexts, ErrnoOutsideOursReadsAsTheCLocaleHasIt)
{
    EXPECT_EQ(ErrnoReason(EPERM), "operation not permitted");
    EXPECT_EQ(ErrnoReason(EROFS), "read-only file system");
}

} // namespace
} // namespace keycheck
