#include "window/error_box.h"

#include <QFile>
#include <QStringList>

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

// A key line quoted in a conversion error is shown as the views show its
// bytes; other messages name files, whose names are in the system's
// encoding.
QString MessageText(const BoxError& error, const std::string& message)
{
    if (error.ours != nullptr && std::holds_alternative<keycheck::NotAnInteger>(error.ours->Facts())) {
        return ShownBytes(message);
    }
    return QFile::decodeName(QByteArray::fromStdString(message));
}

QString FromAscii(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// What the error box shows behind "Show Details...": the reason, and for a
// line that did not convert, that line with every byte visible and, for a
// key saved with an encoding mark, how to save it as plain text. Empty when
// there is nothing to add.
QString ErrorDetails(const BoxError& error)
{
    if (error.ours == nullptr) return {};
    const keycheck::Explanation why = keycheck::Explain(*error.ours);
    QStringList parts;
    if (!why.reason.empty()) parts << QStringLiteral("Reason: ") + FromAscii(why.reason) + QLatin1Char('.');
    if (!why.quotesText) return parts.join(QLatin1Char('\n'));
    const QString where = why.line ? QStringLiteral("Line %1 as read: ").arg(*why.line) : QStringLiteral("As read: ");
    parts << where + FromAscii(why.shown)
          << QLatin1Char('(') + FromAscii(keycheck::SpaceMark) +
                 QStringLiteral(" is a space, \\t a tab, \\\\ a backslash and \\xNN a byte outside printable ASCII.)");
    if (!why.advice.empty()) parts << QString() << FromAscii(why.advice);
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
