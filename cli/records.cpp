/*
 * Builds a verdict's summary record in the three formats, and the lines --why adds. JsonRecord
 * appends Pieces to a fixed array of 48, each field a separator, its encoded key and its value, so
 * fields come out in call order and Close must be last. The pieces only point at the texts, which
 * must outlive the writing of the returned span.
 */
#include "cli/records.h"

#include <algorithm>
#include <charconv>
#include <new>
#include <string>

namespace {

constexpr std::string_view Accepted = "accepted";

// The message of the summary record: "accepted", the bad-key text or the
// error.
keycheck::MessageParts SummaryText(const Verdict& verdict)
{
    return verdict.code == ExitAccepted ? keycheck::MessageParts{Accepted} : verdict.message;
}

std::string_view VerdictWord(const Verdict& verdict)
{
    switch (verdict.code) {
    case ExitAccepted: return Accepted;
    case ExitBadKey: return "bad";
    default: return "error";
    }
}

} // namespace

void JsonRecord::String(std::string_view key, const keycheck::MessageParts& value)
{
    Key(key, "\":\"");
    // The three parts are joined inside one pair of quotes; an empty part adds no piece, which
    // saves room in the 48.
    for (const std::string_view part : {value.before, value.inserted, value.after}) {
        if (!part.empty()) Add(Piece(part, Encoding::Json));
    }
    Add(Piece("\"", Encoding::Verbatim));
}

void JsonRecord::Raw(std::string_view key, std::string_view value)
{
    Key(key, "\":");
    Add(Piece(value, Encoding::Verbatim));
}

void JsonRecord::Number(std::string_view key, std::optional<std::int32_t> value)
{
    if (!value) return Raw(key, "null");
    // The digits go into the record's own digits_, so the record must stay alive until the span
    // from Close has been written.
    const char* end = std::to_chars(digits_.data(), digits_.data() + digits_.size(), *value).ptr;
    Raw(key, std::string_view(digits_.data(), static_cast<std::size_t>(end - digits_.data())));
}

std::span<const Piece> JsonRecord::Close()
{
    Add(Piece("}\n", Encoding::Verbatim));
    return std::span(pieces_.data(), count_);
}

void JsonRecord::Key(std::string_view key, std::string_view after)
{
    // A count_ of 0 marks the first field: String("name", {"a"}) then String("verdict", {"bad"})
    // give {"name":"a","verdict":"bad".
    Add(Piece(count_ == 0 ? "{\"" : ",\"", Encoding::Verbatim));
    Add(Piece(key, Encoding::Json));
    Add(Piece(after, Encoding::Verbatim));
}

void VerdictFields(JsonRecord& record, std::string_view name, const Verdict& verdict)
{
    record.String("name", {name});
    record.String("verdict", {VerdictWord(verdict)});
    record.Number("bad_line", verdict.code == ExitBadKey ? std::optional(verdict.badLine) : std::nullopt);
    record.String("message", SummaryText(verdict));
    if (!verdict.reason.empty()) {
        record.String("reason", {verdict.reason});
    } else {
        record.Raw("reason", "null");
    }
}

void NumberList::AddOutputLine(std::int32_t /*left*/, std::int32_t right)
{
    // used_ starts at 1, just past the '[', so the first number goes in without a comma: right
    // values 3 and 7 give [3,7.
    if (used_ != 1) text_[used_++] = ',';
    used_ =
        static_cast<std::size_t>(std::to_chars(&text_[used_], text_.data() + text_.size(), right).ptr - text_.data());
}

std::string_view NumberList::Json()
{
    // The ']' is not counted into used_, so Json can be called again; with no numbers the result
    // is [].
    text_[used_] = ']';
    return {text_.data(), used_ + 1};
}

void SummaryLine(LineWriter& out, std::string_view fileName, std::initializer_list<std::string_view> texts)
{
    // The name and ": " take two of the eight slots, leaving room for at most six texts.
    std::array<std::string_view, 8> line{fileName, ": "};
    std::copy(texts.begin(), texts.end(), line.begin() + 2);
    out.NamedLine(fileName, std::span(line.data(), 2 + texts.size()));
}

void SummaryRecord(LineWriter& out, Format format, std::string_view name, const Verdict& verdict)
{
    const keycheck::MessageParts text = SummaryText(verdict);
    switch (format) {
    case Format::Lines: SummaryLine(out, name, {text.before, text.inserted, text.after}); return;
    case Format::NulEnded: {
        // As find -print0 and grep -Z: nothing escaped, a NUL at the end.
        const std::array pieces{Piece(name),        Piece(": "),
                                Piece(text.before), Piece(text.inserted),
                                Piece(text.after),  Piece(std::string_view("\0", 1), Encoding::Verbatim)};
        out.Record(pieces);
        return;
    }
    case Format::Json: {
        JsonRecord record;
        VerdictFields(record, name, verdict);
        out.Record(record.Close());
        return;
    }
    }
}

void WhyLines(const Verdict& verdict, const std::function<void(std::initializer_list<std::string_view>)>& put)
{
    if (verdict.error == nullptr) return;
    std::optional<keycheck::Explanation> why;
    std::string where;
    try {
        why = keycheck::Explain(*verdict.error);
        if (why->line) where = "line " + std::to_string(*why->line) + " as read: ";
    } catch (const std::bad_alloc&) {
        why.reset();
    }
    // The reason line does not depend on Explain, so it is told even when the explanation ran out
    // of memory.
    if (!verdict.reason.empty()) put({"why: ", verdict.reason});
    if (!why || !why->quotesText) return;
    put({why->line ? std::string_view(where) : "as read: ", why->shown});
    if (!why->advice.empty()) put({why->advice});
}
