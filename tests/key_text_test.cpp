#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "analysis/errors.h"
#include "analysis/key_buffer.h"
#include "analysis/key_text.h"
#include "analysis/line_store.h"
#include "analysis/parse_int.h"
#include "tests/capacity_cases.h"
#include "tests/key_text_oracle.h"

namespace keycheck {
namespace {

using Lines = std::vector<std::string>;
using keycheck_tests::AllLines;
using keycheck_tests::UpToNul;

// The rows of the line rule, and the key text each is, stand in the line
// store contract (line_store_contract_test.cpp), once for every store.

TEST(StringList, ReadsLinesWholeAndEmptyPastTheEnd)
{
    StringList store;
    EXPECT_EQ(store.Line(0), "");
    const std::string longLine = std::string(4095, '0') + "12";
    store.SetText("1\r\n\r\n" + longLine + "\r\n");
    EXPECT_EQ(store.Line(0), "1");
    EXPECT_EQ(store.Line(1), "");
    EXPECT_EQ(store.Line(2), longLine);
    EXPECT_EQ(store.Line(3), "");
    EXPECT_EQ(store.Line(286), "");
    EXPECT_EQ(store.Line(-1), "");
    store.Add("x");
    EXPECT_EQ(store.Line(3), "x");
    store.Clear();
    EXPECT_EQ(store.Count(), 0);
    EXPECT_EQ(store.Line(0), "");
}

// The store finds its lines as they are read; reading them in any order,
// and appending after a text that does or does not end in a break, must
// give the lines a list of separate strings would.
TEST(StringList, LinesFoundLateMatchTheSplitText)
{
    const struct {
        std::string text;
        Lines lines;
    } cases[] = {
        {"", {}},
        {"1", {"1"}},
        {"1\r\n", {"1"}},
        {"1\r\n2", {"1", "2"}},
        {"\r\n\r\n", {"", ""}},
        {"1\n2\r\r\n3\r", {"1", "2", "", "3"}},
        {std::string("a\0b\r\nc", 6), {std::string("a\0b", 3), "c"}},
        // Lines longer than eight bytes, with bytes below CR that are no
        // break, a break at each place of an eight-byte word, and bytes
        // above 127.
        {"0123456\t\x0b\x0c\x01 -x\r\nabcdefgh\nabcdefg\rab\r\n\x80\xff\x8d\x8a\xe2\x80\x8d"
         "1234\n1",
         {"0123456\t\x0b\x0c\x01 -x", "abcdefgh", "abcdefg", "ab", "\x80\xff\x8d\x8a\xe2\x80\2151234", "1"}},
        {"\r\n1\n12\n123\n1234\n12345\n123456\n1234567\n12345678\n123456789\r",
         {"", "1", "12", "123", "1234", "12345", "123456", "1234567", "12345678", "123456789"}},
        // Texts that end in digits, a few and more than a short number has,
        // and one that ends in a lone CR after them.
        {"7", {"7"}},
        {"1\n2\r\n34", {"1", "2", "34"}},
        {"1\n2\n1234567890", {"1", "2", "1234567890"}},
        {"1\n2\n123456789", {"1", "2", "123456789"}},
        {"1\n12\r", {"1", "12"}},
        // Numbers, one of them past nine digits, converted as they are found.
        {"1\n12\r\n123\r1234\n12345\n123456\n1234567\n12345678\n123456789\n1234567890\r\n-1\n+2",
         {"1", "12", "123", "1234", "12345", "123456", "1234567", "12345678", "123456789", "1234567890", "-1", "+2"}},
    };
    for (const auto& [text, lines] : cases) {
        SCOPED_TRACE(::testing::PrintToString(text));
        Lines expected = lines;
        StringList store;
        store.Add("earlier");
        store.SetText(text);
        for (auto n = static_cast<std::int32_t>(expected.size()) + 1; n >= 0; --n) {
            const auto line = static_cast<std::size_t>(n);
            EXPECT_EQ(store.Line(n), line < expected.size() ? expected[line] : "") << "line " << n;
        }
        // Lines converted at once, found as when read one by one, also from
        // a file's buffer with no byte past the text, which a read past the
        // end would overrun.
        StringList fileStore;
        keycheck_tests::TakeExactBuffer(fileStore, text);
        for (const StringList* converting : {&store, &fileStore}) {
            std::vector<std::int32_t> values(expected.size() + 1);
            const auto converted = static_cast<std::size_t>(converting->ConvertLines(values));
            std::size_t n = 0;
            for (; n < values.size(); ++n) {
                const auto value = TryStrToInt(store.Line(static_cast<std::int32_t>(n)));
                if (!value) break;
                EXPECT_EQ(values[n], *value) << "line " << n;
            }
            EXPECT_EQ(converted, n);
        }
        store.Add("x");
        store.Add("");
        expected.insert(expected.end(), {"x", ""});
        EXPECT_EQ(AllLines(store), expected);
        store.Add("y");
        expected.emplace_back("y");
        EXPECT_EQ(AllLines(store), expected);
    }
}

// A scratch folder of files, removed with everything in it.
class KeyFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = ::testing::TempDir() + "keyfilesXXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern + "/";
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

    std::string Write(const std::string& name, const std::string& bytes)
    {
        std::ofstream(dir_ + name, std::ios::binary) << bytes;
        return dir_ + name;
    }
    std::string Path(const std::string& name) const { return dir_ + name; }

    // Calls read(fd, expectedSize) on the file name, opened afresh, for
    // sizes a file may wrongly report: none, too small, right, too large.
    template <typename Read> void WithStaleSizes(const std::string& what, const std::string& name, Read read)
    {
        const auto size = static_cast<std::size_t>(std::ifstream(name, std::ios::binary | std::ios::ate).tellg());
        for (const std::size_t expectedSize :
             {std::size_t{0}, std::size_t{1}, std::size_t{2}, size - 1, size, 3 * size}) {
            SCOPED_TRACE(what + ", expected size " + std::to_string(expectedSize));
            const int fd = ::open(name.c_str(), O_RDONLY);
            ASSERT_GE(fd, 0);
            read(fd, expectedSize);
            ::close(fd);
        }
    }

    // The message of the error that loading name raises into a store that
    // already holds one line; the store must still hold it afterwards.
    template <typename Error> std::string LoadFailure(const std::string& name)
    {
        StringList store;
        store.Add("earlier");
        std::string message;
        try {
            store.LoadFromFile(name);
            ADD_FAILURE() << "loading " << name << " did not fail";
        } catch (const Error& error) {
            message = error.Message();
        }
        EXPECT_EQ(AllLines(store), Lines{"earlier"});
        return message;
    }

private:
    std::string dir_;
};

TEST_F(KeyFiles, LoadsAnEmptyFileAsNoLines)
{
    StringList store;
    store.Add("earlier");
    store.LoadFromFile(Write("empty", ""));
    EXPECT_EQ(store.Count(), 0);
    EXPECT_EQ(store.Line(0), "");
}

TEST_F(KeyFiles, NamesTheFileItCannotOpen)
{
    EXPECT_EQ(LoadFailure<EFOpenError>(Path("missing")), "Cannot open file " + Path("missing"));
    EXPECT_EQ(LoadFailure<EFOpenError>(""), "Cannot open file ");
    EXPECT_EQ(LoadFailure<EFOpenError>(Path("")), "Cannot open file " + Path(""));
    ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
    EXPECT_EQ(LoadFailure<EFOpenError>(Path("fifo")), "Cannot open file " + Path("fifo"));
    EXPECT_EQ(LoadFailure<EFOpenError>("/dev/zero"), "Cannot open file /dev/zero");
    EXPECT_EQ(LoadFailure<EFOpenError>(Write("name \xE9 'q'", "1") + "/"),
              "Cannot open file " + Path("name \xE9 'q'/"));
}

TEST_F(KeyFiles, ReadFailureIsAnOpenErrorNotAShortKey)
{
    // A regular file that opens but cannot be read from its start.
    EXPECT_EQ(LoadFailure<EFOpenError>("/proc/self/mem"), "Cannot open file /proc/self/mem");
}

// The edges of the capacity are rows of capacity_cases.h; these are what
// only the loader's reading shows.
TEST_F(KeyFiles, CapacityCountsTheUnifiedKeyText)
{
    const std::size_t cap = KeyTextCapacity;
    const struct {
        const char* name;
        std::string bytes;
        std::optional<std::size_t> firstLineLength; // nothing: over capacity
    } cases[] = {
        {"over capacity but cut at a NUL", std::string(cap, '7') + '\0' + std::string(cap, '7'), cap},
        {"many times the capacity", std::string(8 * cap, '\n'), std::nullopt},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const std::string name = Write("big", row.bytes);
        if (row.firstLineLength) {
            StringList store;
            EXPECT_NO_THROW(store.LoadFromFile(name));
            EXPECT_EQ(store.Line(0), std::string(*row.firstLineLength, '7'));
        } else {
            EXPECT_EQ(LoadFailure<EInvalidOperation>(name), "Text exceeds memo capacity");
        }
    }
}

// Reading trusts the size a file reports only for its first read: a file
// may have grown or shrunk since, or report no size at all like /proc files.
// Read with a size that is right, too small, too large or unknown, a file
// is read to its end, and the capacity is held all the same.
TEST_F(KeyFiles, ReadsToTheEndAndHoldsTheCapacityWhateverSizeWasExpected)
{
    struct Row {
        const char* name;
        std::string bytes;
        bool fits;
    };
    std::vector<Row> rows = {
        {"CR LF after the second byte", "12\r\n34\r\n", true},
        {"lone breaks", "1\r2\n3\r\n\n\r", true},
        {"NUL late",
         std::string("12345678\r\n9\0"
                     "7",
                     13),
         true},
    };
    for (const auto& edge : keycheck_tests::CapacityCases())
        rows.push_back({edge.name, edge.bytes, edge.lines.has_value()});
    for (const auto& row : rows) {
        const std::string name = Write("key", row.bytes);
        WithStaleSizes(row.name, name, [&](int fd, std::size_t expectedSize) {
            if (row.fits) {
                EXPECT_EQ(ReadFileText(fd, expectedSize, name).View(), UpToNul(row.bytes));
            } else {
                EXPECT_THROW(ReadFileText(fd, expectedSize, name), EInvalidOperation);
            }
        });
    }
}

// The store keeps a file's text as it was read, before its breaks are
// unified; read with a stale size, the text comes in pieces over buffers
// that grow, a CR LF may be split between two of them, and the store must
// still give the lines of the unified key text, also after appending.
TEST_F(KeyFiles, StoreReadsTheFileTextAsReadWhateverSizeWasExpected)
{
    struct Row {
        const char* name;
        std::string bytes;
        Lines lines;
    };
    std::vector<Row> rows = {
        {"CR LF after the second byte", "12\r\n34\r\n", {"12", "34"}},
        {"CR LF after the first byte", "1\r\n2", {"1", "2"}},
        {"every break form", "1\r2\n3\r\n\n\r4\r\r\n", {"1", "2", "3", "", "", "4", ""}},
        {"ends in a lone CR", "1\n2\r", {"1", "2"}},
        {"ends in a lone LF", "1\r\n2\n", {"1", "2"}},
        {"no break", "12345", {"12345"}},
        {"NUL late",
         std::string("1\n2\r\n3\0"
                     "4\n",
                     9),
         {"1", "2", "3"}},
    };
    for (const auto& edge : keycheck_tests::CapacityCases()) {
        if (edge.lines) rows.push_back({edge.name, edge.bytes, *edge.lines});
    }
    for (const auto& row : rows) {
        const std::string name = Write("key", row.bytes);
        WithStaleSizes(row.name, name, [&](int fd, std::size_t expectedSize) {
            StringList store;
            store.Add("earlier");
            store.TakeFileText(ReadFileText(fd, expectedSize, name));
            EXPECT_EQ(AllLines(store), row.lines);
            store.Add("x");
            Lines appended = row.lines;
            appended.emplace_back("x");
            EXPECT_EQ(AllLines(store), appended);
        });
    }
}

TEST(KeyBuffer, KeepsItsBytesWhenItGrowsShrinksOrMoves)
{
    const struct {
        std::size_t capacity;
        std::size_t size;
        std::size_t grownTo;
    } cases[] = {
        {1, 1, 2}, {4096, 4096, 4097}, {4097, 100, 12288}, {100, 0, 1 << 20}, {1 << 20, (1 << 20) - 1, (1 << 20) + 1},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(std::to_string(row.capacity) + " bytes, " + std::to_string(row.size) + " held, grown to " +
                     std::to_string(row.grownTo));
        std::string bytes;
        for (std::size_t i = 0; i < row.size; ++i) bytes += static_cast<char>('a' + i % 26);
        KeyBuffer buffer(row.capacity);
        ASSERT_GE(buffer.Capacity(), row.capacity);
        std::copy(bytes.begin(), bytes.end(), buffer.Data());
        buffer.Resize(row.size);
        buffer.Reserve(row.grownTo);
        ASSERT_GE(buffer.Capacity(), row.grownTo);
        EXPECT_EQ(buffer.View(), bytes);
        // The room gained can be written to its end.
        buffer.Data()[buffer.Capacity() - 1] = 'z';
        EXPECT_GE(buffer.Capacity(), row.size);
        EXPECT_EQ(buffer.View(), bytes);

        KeyBuffer moved(std::move(buffer));
        EXPECT_EQ(moved.View(), bytes);
        EXPECT_EQ(buffer.Size(), 0u); // NOLINT(bugprone-use-after-move): a moved-from buffer is empty
        KeyBuffer assigned(1);
        assigned = std::move(moved);
        EXPECT_EQ(assigned.View(), bytes);
        EXPECT_EQ(moved.Capacity(), 0u); // NOLINT(bugprone-use-after-move)
    }
}

} // namespace
} // namespace keycheck
