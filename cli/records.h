// The records keycheck-cli writes of a verdict: the summary line, the
// NUL-ended record and the JSON object, and the lines that say why.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>

#include "analysis/key_check.h"
#include "analysis/line_store.h"
#include "analysis/render.h"
#include "cli/check.h"
#include "cli/writer.h"

enum class Format {
    Lines,
    NulEnded,
    Json,
};

// One JSON object, its fields in the order given, built of pieces that
// point at the texts: nothing is copied or allocated.
class JsonRecord {
public:
    void String(std::string_view key, const keycheck::MessageParts& value);
    // A number, null or an array, written as it is.
    void Raw(std::string_view key, std::string_view value);
    void Number(std::string_view key, std::optional<std::int32_t> value);
    // The record with its closing brace and LF.
    std::span<const Piece> Close();

private:
    void Key(std::string_view key, std::string_view after);
    void Add(const Piece& piece) { pieces_.at(count_++) = piece; }

    std::array<Piece, 48> pieces_;
    std::size_t count_ = 0;
    std::array<char, keycheck::MaxIntDigits> digits_{};
};

// The fields a key's record starts with, in --json and in one file's
// listing alike.
void VerdictFields(JsonRecord& record, std::string_view name, const Verdict& verdict);

// The right-hand numbers of a list's lines as a JSON array, in static
// room: a list holds at most KeyLineCount numbers.
class NumberList final : public keycheck::OutputSink {
public:
    void AddOutputLine(std::int32_t left, std::int32_t right) override;
    std::string_view Json();

private:
    std::array<char, keycheck::KeyLineCount*(keycheck::MaxIntDigits + 1) + 2> text_{'['};
    std::size_t used_ = 1;
};

// "NAME: " and texts, a line about the name (LineWriter::NamedLine).
void SummaryLine(LineWriter& out, std::string_view fileName, std::initializer_list<std::string_view> texts);

// One file's summary record in the format asked for: the name, then
// "accepted", the bad-key text or the error.
void SummaryRecord(LineWriter& out, Format format, std::string_view name, const Verdict& verdict);

// Why a key could not be read, as --why tells it: the reason, and for a
// line that did not convert the line as read, every byte visible, and how
// to save a key with an encoding mark as plain text. Each a line of texts
// handed to put; nothing when there is no error or nothing more is known.
// Showing the line takes memory; when there is none, only the reason is
// told.
void WhyLines(const Verdict& verdict, const std::function<void(std::initializer_list<std::string_view>)>& put);
