// What every line store promises when a file is loaded into it, checked
// against the in-memory store and against the window's text view alike: the
// analysis reads key lines from either one and must not tell them apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "analysis/errors.h"
#include "analysis/key_text.h"
#include "analysis/line_store.h"
#include "tests/capacity_cases.h"
#include "tests/conversion_cases.h"
#include "tests/key_text_oracle.h"

#if KEYCHECK_VIEW_STORE
#include <QTextBlock>
#include <QTextLayout>

#include "window/application.h"
#include "window/controls.h"
#endif

namespace {

using Lines = std::vector<std::string>;

// Equal lines; a mismatch names the lengths and the first difference rather
// than printing lines of thousands of characters.
::testing::AssertionResult SameLine(const std::string& got, const std::string& want)
{
    if (got == want) return ::testing::AssertionSuccess();
    const auto differ = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
    const auto at = static_cast<std::size_t>(differ.first - got.begin());
    return ::testing::AssertionFailure() << "read " << got.size() << " characters, expected " << want.size()
                                         << "; they differ from character " << at << ": "
                                         << ::testing::PrintToString(got.substr(at, 20)) << " against "
                                         << ::testing::PrintToString(want.substr(at, 20));
}

struct MemoryStore {
    keycheck::StringList lines;
    keycheck::LineStore& Get() { return lines; }
};

#if KEYCHECK_VIEW_STORE
// Memo1's size in the stored layout, so long lines wrap as they do there.
struct ViewStore {
    TMemo view;
    ViewStore() { view.resize(135, 352); }
    keycheck::LineStore& Get() { return view.Lines; }
};
#endif

struct StoreNames {
    template <typename Holder> static std::string GetName(int /*index*/)
    {
        return std::is_same_v<Holder, MemoryStore> ? "StringList" : "TMemoLines";
    }
};

// A store of each kind and a scratch folder of files, removed afterwards.
template <typename Holder> class LineStoreContract : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = ::testing::TempDir() + "linestoreXXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern + "/";
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

    keycheck::LineStore& Store() { return store_.Get(); }

    std::string Write(const std::string& name, const std::string& bytes)
    {
        std::ofstream(dir_ + name, std::ios::binary) << bytes;
        return dir_ + name;
    }

    // Lines 0 to lines.size() read as expected, and nothing after them.
    void ExpectLines(const Lines& lines)
    {
        for (std::size_t n = 0; n < lines.size(); ++n) {
            EXPECT_TRUE(SameLine(Store().Line(static_cast<std::int32_t>(n)), lines[n])) << "line " << n;
        }
        EXPECT_EQ(Store().Line(static_cast<std::int32_t>(lines.size())), "") << "past the end";
        EXPECT_EQ(Store().Count(), static_cast<std::int32_t>(lines.size()));
    }

    // Loads name into a store that holds one earlier line, expects Error,
    // and returns its message; the store must still hold the earlier line.
    template <typename Error> std::string LoadFailure(const std::string& name)
    {
        Store().Clear();
        Store().Add("earlier");
        std::string message;
        try {
            Store().LoadFromFile(name);
            ADD_FAILURE() << "loading " << name << " did not fail";
        } catch (const Error& error) {
            message = error.Message();
        }
        ExpectLines({"earlier"});
        return message;
    }

    std::string dir_;

private:
    Holder store_;
};

#if KEYCHECK_VIEW_STORE
using Stores = ::testing::Types<MemoryStore, ViewStore>;
#else
using Stores = ::testing::Types<MemoryStore>;
#endif
TYPED_TEST_SUITE(LineStoreContract, Stores, StoreNames);

// Every row of the line rule stands here once: the lines a file's bytes
// give, and the key text they are, whose size the capacity counts.
TYPED_TEST(LineStoreContract, ReadsEveryLineOfAFileWhole)
{
    const std::string longWord(5000, '7');
    std::string longWords;
    while (longWords.size() < 6000) longWords += "word ";
    const struct {
        const char* name;
        std::string bytes;
        std::string keyText;
        Lines lines;
    } cases[] = {
        {"CR LF, final break", "1\r\n2\r\n", "1\r\n2\r\n", {"1", "2"}},
        {"no final break", "1\r\n2", "1\r\n2", {"1", "2"}},
        {"every break", "1\n2\r3\r\n4", "1\r\n2\r\n3\r\n4", {"1", "2", "3", "4"}},
        {"LF LF", "1\n\n2", "1\r\n\r\n2", {"1", "", "2"}},
        {"LF LF alone", "\n\n", "\r\n\r\n", {"", ""}},
        {"LF alone", "\n", "\r\n", {""}},
        {"CR alone", "\r", "\r\n", {""}},
        {"CR CR", "1\r\r2", "1\r\n\r\n2", {"1", "", "2"}},
        {"CR LF CR LF", "1\r\n\r\n2", "1\r\n\r\n2", {"1", "", "2"}},
        {"CR CR LF", "1\r\r\n2", "1\r\n\r\n2", {"1", "", "2"}},
        {"LF CR", "1\n\r2", "1\r\n\r\n2", {"1", "", "2"}},
        {"empty line last", "1\n\n", "1\r\n\r\n", {"1", ""}},
        {"empty file", "", "", {}},
        {"cut at NUL",
         std::string("1\n2\r3\r\n\xFF \x01\0"
                     "9\r\n",
                     12),
         "1\r\n2\r\n3\r\n\xFF \x01",
         {"1", "2", "3", "\xFF \x01"}},
        {"cut at NUL inside a line",
         std::string("1\0"
                     "2\r\n3",
                     6),
         "1",
         {"1"}},
        {"cut at NUL inside a CR LF", std::string("1\r\0\n", 4), "1\r\n", {"1"}},
        {"NUL first",
         std::string("\0"
                     "1",
                     2),
         "",
         {}},
        {"other bytes are a line's", "a\tb \x01\x7F\x80\xFF", "a\tb \x01\x7F\x80\xFF", {"a\tb \x01\x7F\x80\xFF"}},
        {"a word past 4096", "1\r\n" + longWord + "\r\n2", "1\r\n" + longWord + "\r\n2", {"1", longWord, "2"}},
        {"words past 4096", "1\r\n" + longWords + "\r\n2", "1\r\n" + longWords + "\r\n2", {"1", longWords, "2"}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // The capacity counts the text as if its breaks were CR LF.
        EXPECT_EQ(keycheck::UnifiedSize(keycheck_tests::UpToNul(row.bytes)), row.keyText.size());
        // What the tests and fuzzers hold the product against.
        EXPECT_EQ(keycheck_tests::KeyText(row.bytes), row.keyText);
        EXPECT_EQ(keycheck_tests::KeyLines(row.bytes), row.lines);

        // A text set directly reads as the file's.
        this->Store().SetText(keycheck_tests::UpToNul(row.bytes));
        this->ExpectLines(row.lines);

        this->Store().Clear();
        this->Store().Add("earlier");
        this->Store().LoadFromFile(this->Write("key", row.bytes));
        this->ExpectLines(row.lines);

        // An appended line comes after the file's last line, which stays.
        this->Store().Add("x");
        Lines appended = row.lines;
        appended.emplace_back("x");
        this->ExpectLines(appended);
    }
}

// A key line converts as its text alone does, whatever break ends it and
// when it ends the text without one; converting stops at the first line
// that does not, and leaves the values after it as they were.
TYPED_TEST(LineStoreContract, ConvertsEachLineAsItsTextAlone)
{
    constexpr std::int32_t Untouched = 99;
    for (const auto& row : keycheck_tests::ConversionCases) {
        for (const std::string_view breakBytes : {"\r\n", "\n", "\r", ""}) {
            SCOPED_TRACE(::testing::PrintToString(row.text) + " then " + ::testing::PrintToString(breakBytes));
            // Line 1 holds the text; a line "6" follows its break.
            const bool last = breakBytes.empty();
            this->Store().SetText("5\n" + row.text + (last ? "" : std::string(breakBytes) + "6"));
            std::array<std::int32_t, 4> values{};
            values.fill(Untouched);
            const std::int32_t converted = this->Store().ConvertLines(values);
            EXPECT_EQ(converted, !row.value ? 1 : last ? 2 : 3);
            EXPECT_EQ(values[0], 5);
            if (row.value) {
                EXPECT_EQ(std::optional<std::int32_t>(values[1]), row.value);
            }
            if (converted == 3) {
                EXPECT_EQ(values[2], 6);
            }
            for (auto n = static_cast<std::size_t>(std::max(converted, 0)); n < values.size(); ++n) {
                EXPECT_EQ(values[n], Untouched) << "value " << n;
            }
        }
    }
}

TYPED_TEST(LineStoreContract, CapacityCountsTheTextWithCrLfBreaks)
{
    for (const auto& row : keycheck_tests::CapacityCases()) {
        SCOPED_TRACE(row.name);
        const std::string name = this->Write("big", row.bytes);
        if (row.lines) {
            const auto last = static_cast<std::int32_t>(row.lines->size()) - 1;
            this->Store().LoadFromFile(name);
            EXPECT_TRUE(SameLine(this->Store().Line(0), row.lines->front()));
            EXPECT_TRUE(SameLine(this->Store().Line(last), row.lines->back()));
            EXPECT_EQ(this->Store().Line(last + 1), "");
        } else {
            EXPECT_EQ(this->template LoadFailure<keycheck::EInvalidOperation>(name), "Text exceeds memo capacity");
        }
    }
}

// Another reader may hold the key open; a writer's exclusive lock keeps it out.
TYPED_TEST(LineStoreContract, LoadsBesideReadersButNotBesideAWriter)
{
    const struct {
        const char* name;
        int lock;
        bool loads;
    } cases[] = {
        {"shared lock", LOCK_SH, true},
        {"exclusive lock", LOCK_EX, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const std::string name = this->Write("locked", "1\r\n2\r\n");
        // A descriptor of its own, as another program would hold.
        const int holder = ::open(name.c_str(), O_RDWR);
        ASSERT_GE(holder, 0);
        ASSERT_EQ(::flock(holder, row.lock), 0);
        if (row.loads) {
            this->Store().LoadFromFile(name);
            this->ExpectLines({"1", "2"});
        } else {
            EXPECT_EQ(this->template LoadFailure<keycheck::EFOpenError>(name), "Cannot open file " + name);
        }
        ::close(holder);
    }
}

// A file far larger than the capacity is refused after reading little more
// than the capacity: reading it whole, or allocating its size, would run out
// of memory. The child's address space is held to a little more than it
// already uses, so either fault shows as bad_alloc or a crash; and the memory
// it touches while loading must stay within the same headroom. Under
// AddressSanitizer, whose reserved address space RLIMIT_AS would count, only
// the second bound holds.
TYPED_TEST(LineStoreContract, RefusesAHugeFileWithinBoundedMemory)
{
#if defined(__SANITIZE_ADDRESS__)
    constexpr bool LimitAddressSpace = false;
#else
    constexpr bool LimitAddressSpace = true;
#endif
    constexpr off_t Headroom = off_t{64} << 20;
    // Holes read as NUL bytes, where the key text ends, so the bytes the
    // loader must not hold are written; the hole makes the size huge.
    constexpr std::size_t Written = std::size_t{96} << 20;
    constexpr off_t Size = off_t{4} << 30;
    const std::string name = this->Write("huge", std::string(Written, '7'));
    {
        const int fd = ::open(name.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, Size), 0);
        ::close(fd);
    }

    enum Outcome { Refused = 10, WrongMessage, Loaded, OutOfMemory, OtherError, NoLimit, TouchedTooMuch };
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        long pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        const auto limit = static_cast<rlim_t>(pages * ::sysconf(_SC_PAGESIZE) + Headroom);
        const rlimit bound{limit, limit};
        if (pages == 0 || (LimitAddressSpace && ::setrlimit(RLIMIT_AS, &bound) != 0)) ::_exit(NoLimit);
        // Peak resident memory in KiB, so the pages touched while loading.
        const auto peak = [] {
            rusage use{};
            ::getrusage(RUSAGE_SELF, &use);
            return static_cast<off_t>(use.ru_maxrss) * 1024;
        };
        const off_t before = peak();
        Outcome outcome = OtherError;
        try {
            this->Store().LoadFromFile(name);
            outcome = Loaded;
        } catch (const keycheck::EInvalidOperation& error) {
            outcome = error.Message() == "Text exceeds memo capacity" ? Refused : WrongMessage;
        } catch (const std::bad_alloc&) {
            outcome = OutOfMemory;
        } catch (...) {
            outcome = OtherError;
        }
        ::_exit(outcome == Refused && peak() - before > Headroom ? TouchedTooMuch : outcome);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), Refused) << "10 refused, 11 wrong message, 12 loaded, 13 bad_alloc, 14 "
                                               "another error, 15 no limit set, 16 more memory touched than "
                                               "the headroom";
}

#if KEYCHECK_VIEW_STORE
// Only a view wraps: a line wider than it is shown on several rows and
// still reads back as one line, and later lines keep their numbers.
TEST(ViewLines, AWrappedLineReadsBackWhole)
{
    std::string words;
    while (words.size() < 300) words += "12 34 ";
    TMemo view;
    view.resize(135, 352);
    view.show();
    view.Lines.SetText("1\n" + words + "\r2\r\n");
    QCoreApplication::processEvents();

    const QTextBlock wrapped = view.document()->findBlockByNumber(1);
    ASSERT_TRUE(wrapped.isValid());
    ASSERT_NE(wrapped.layout(), nullptr);
    EXPECT_GT(wrapped.layout()->lineCount(), 1);
    EXPECT_EQ(view.Lines.Line(0), "1");
    EXPECT_TRUE(SameLine(view.Lines.Line(1), words));
    EXPECT_EQ(view.Lines.Line(2), "2");
    EXPECT_EQ(view.Lines.Line(3), "");
}

#endif

} // namespace

int main(int argc, char* argv[])
{
#if KEYCHECK_VIEW_STORE
    // The view store needs an application; the tests never use a real display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication application(argc, argv);
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
