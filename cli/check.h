// The check of one key for keycheck-cli: loading it by name or from
// standard input, the key check, the replay for a listing, and the verdict
// that the caller reports.
#pragma once

#include <cstdint>
#include <functional>
#include <new>
#include <string>
#include <string_view>

#include "analysis/errors.h"
#include "analysis/key_check.h"
#include "analysis/line_store.h"
#include "analysis/render.h"
#include "cli/report.h"

inline constexpr std::string_view StandardInput = "-";

// What became of one key: its exit status, its bad line, for any but an
// accepted key the text the user is told, and for an error, the error and
// its reason when asked for. It points into what the check holds, and is
// good while the report it is handed to runs.
struct Verdict {
    int code = ExitAccepted;
    keycheck::MessageParts message;
    std::int32_t badLine = keycheck::NoBadLine;
    const keycheck::Exception* error = nullptr;
    std::string_view reason;
};

// A key's name, and whether "-" in it stands for standard input: in a list
// of names it is a file's name.
struct Name {
    std::string_view text;
    bool dashIsStandardInput = true;
};

// Where a check's lists go: the values always; an accepted key's slot
// positions and usage only when both are given.
struct Lists {
    keycheck::OutputSink& values;
    keycheck::OutputSink* positions = nullptr;
    keycheck::OutputSink* usage = nullptr;
};

// Checks key after key; one store and one string for the name serve them
// all.
class KeyChecker {
public:
    // withReason: each error's verdict carries its reason, which only
    // --json and --why show. beforeWaiting is called just before a read
    // that may wait for a writer: of standard input, or of a regular file
    // that reports no size, as /proc files do (/proc/kmsg waits for the
    // next kernel message).
    KeyChecker(bool withReason, std::function<void()> beforeWaiting)
        : withReason_(withReason), beforeWaiting_(std::move(beforeWaiting))
    {
    }

    // Loads and checks the key named name and hands its verdict to report,
    // whose result is returned. Running out of memory anywhere in the check
    // is that key's verdict. report runs within an error's handler, so that
    // the message is never copied: a copy can run out of memory too, and
    // doubles what a long quoted line costs.
    template <class Report> int Check(Name name, const Lists& lists, Report&& report)
    {
        using namespace keycheck;
        try {
            Load(name);
            const std::int32_t badLine = ReadKeyValues(keyLines_, lists.values);
            if (badLine != NoBadLine) {
                const std::string message = BadKeyMessage(badLine);
                return report(Verdict{ExitBadKey, {message}, badLine, nullptr, {}});
            }
            if (lists.positions != nullptr && lists.usage != nullptr) ReplaySlots(*lists.positions, *lists.usage);
            return report(Verdict{});
        } catch (const Exception& error) {
            std::string reason;
            try {
                if (withReason_) reason = error.Reason();
            } catch (const std::bad_alloc&) {
                return report(OutOfMemory());
            }
            return report(Verdict{ExitError, error.Parts(), NoBadLine, &error, reason});
        } catch (const std::bad_alloc&) {
            return report(OutOfMemory());
        }
    }

private:
    void Load(Name name);
    static Verdict OutOfMemory()
    {
        return {ExitError, {keycheck::OutOfMemoryMessage}, keycheck::NoBadLine, nullptr, {}};
    }

    keycheck::StringList keyLines_;
    std::string fileName_;
    bool withReason_;
    std::function<void()> beforeWaiting_;
};
