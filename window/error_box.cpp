#include "window/error_box.h"

#include <QStringList>

#include <algorithm>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <new>
#include <typeinfo>
#include <variant>

#include "analysis/visible.h"
#include "window/dialogs.h"
#include "window/memo_lines.h"

namespace {

// The one look at an error's type, where errors of every library arrive:
// ours, told apart by their facts, and running out of memory, which is told
// in words of our own.
struct BoxError {
    const keycheck::Exception* ours = nullptr;
    bool outOfMemory = false;
};
BoxError Classify(const std::exception& error)
{
    return {dynamic_cast<const keycheck::Exception*>(&error), dynamic_cast<const std::bad_alloc*>(&error) != nullptr};
}

// A character that shows nothing of itself but changes how the text around
// it is shown: a control (the line breaks among them), a format character
// (the bidirectional controls among them), a line or paragraph separator.
bool ChangesItsSurroundings(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph: return true;
    default: return false;
    }
}

// A message that names a file as the box shows it: each character that
// would change its surroundings, and each byte that is no UTF-8, written as
// VisibleText writes it, so that a name can neither reorder the box's own
// text after it nor break it into lines, and a byte the name's encoding
// does not know is not lost. Every other character is kept as it is, so
// that a copy of the box holds the name as the user typed it.
QString NamingText(std::string_view message)
{
    std::string shown;
    shown.reserve(message.size());
    std::size_t length = 0;
    for (std::size_t i = 0; i < message.size(); i += std::max<std::size_t>(length, 1)) {
        const char32_t c = keycheck::Utf8At(message, i, length);
        const std::string_view bytes = message.substr(i, std::max<std::size_t>(length, 1));
        if (length == 0 || ChangesItsSurroundings(c)) {
            shown += keycheck::VisibleText(bytes);
        } else {
            shown += bytes;
        }
    }
    return QString::fromStdString(shown);
}

// A key line quoted in a conversion error is shown as the views show its
// bytes, as Latin-1 characters, which hold no bidirectional control or
// right-to-left letter; other messages name files.
QString MessageText(const BoxError& error, const std::string& message)
{
    if (error.ours != nullptr && std::holds_alternative<keycheck::NotAnInteger>(error.ours->Facts())) {
        return ShownBytes(message);
    }
    return NamingText(message);
}

QString FromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// What the error box shows behind "Show Details...": the reason; for a file
// that could not be opened, its name with every byte visible; for a line
// that did not convert, that line with every byte visible and, for a key
// saved with an encoding mark, how to save it as plain text. Empty when
// there is nothing to add.
QString ErrorDetails(const BoxError& error)
{
    if (error.ours == nullptr) return {};
    const keycheck::Explanation why = keycheck::Explain(*error.ours);
    QStringList parts;
    if (!why.reason.empty()) parts << QStringLiteral("Reason: ") + FromUtf8(why.reason) + QLatin1Char('.');
    const QString legend =
        QLatin1Char('(') + FromUtf8(keycheck::SpaceMark) +
        QStringLiteral(" is a space, \\t a tab, \\\\ a backslash and \\xNN a byte outside printable ASCII.)");
    if (const auto* open = std::get_if<keycheck::OpenFailure>(&error.ours->Facts())) {
        parts << QStringLiteral("File name: ") + FromUtf8(keycheck::VisibleText(open->fileName)) << legend;
    }
    if (!why.quotesText) return parts.join(QLatin1Char('\n'));
    const QString where = why.line ? QStringLiteral("Line %1 as read: ").arg(*why.line) : QStringLiteral("As read: ");
    parts << where + FromUtf8(why.shown) << legend;
    if (!why.advice.empty()) parts << QString() << FromUtf8(why.advice);
    return parts.join(QLatin1Char('\n'));
}

// The class of an error without its namespace, as people know it.
QString ClassName(const std::exception& error)
{
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(typeid(error).name(), nullptr, nullptr, &status), &std::free);
    const QString text = QString::fromLatin1(status == 0 ? name.get() : typeid(error).name());
    const qsizetype scope = text.lastIndexOf(QLatin1String("::"));
    return scope < 0 ? text : text.mid(scope + 2);
}

} // namespace

std::string ErrorBoxText(std::string_view message)
{
    std::string text(message);
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text.push_back('.');
    return text;
}

void ShowErrorBox(QWidget* owner, const QString& caption, const std::exception& error)
{
    const BoxError what = Classify(error);
    if (const auto* other = what.ours != nullptr ? std::get_if<keycheck::OtherError>(&what.ours->Facts()) : nullptr;
        other != nullptr && other->silent) {
        return;
    }
    const std::string text = ErrorBoxText(what.outOfMemory ? keycheck::OutOfMemoryMessage : error.what());
    ShowBox(owner, caption, MessageText(what, text), QMessageBox::Critical, ErrorDetails(what));
}

void ShowStartupErrorBox(QWidget* owner, const std::exception& error)
{
    ShowBox(owner, QStringLiteral("Application Error"),
            ClassName(error) + QStringLiteral(": ") + MessageText(Classify(error), ErrorBoxText(error.what())),
            QMessageBox::Critical);
}
