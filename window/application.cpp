#include "window/application.h"

#include <QFile>
#include <QIcon>

#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

#include "window/dialogs.h"
#include "analysis/errors.h"

TApplication* Application = nullptr;

namespace {

// Qt keeps the arguments it is given for the life of the application, so
// they live as long as the program.
int programArgumentCount = 1;
char* programArguments[] = {nullptr, nullptr};

char** OnlyProgramName(char* programName)
{
    programArguments[0] = programName;
    return programArguments;
}

// Longer titles are cut; no caption needs more.
constexpr qsizetype MaxTitleLength = 255;

// A key line quoted in a conversion error is shown as the views show it,
// one Latin-1 character a byte; other messages name files, whose names are
// in the system's encoding.
QString MessageText(const std::exception& error, const std::string& message)
{
    if (dynamic_cast<const keycheck::EConvertError*>(&error) != nullptr) {
        return QString::fromLatin1(message.data(), static_cast<qsizetype>(message.size()));
    }
    return QFile::decodeName(QByteArray::fromStdString(message));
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

QString ApplicationTitle(const QString& programPath)
{
    QString name = programPath.mid(programPath.lastIndexOf(QLatin1Char('/')) + 1);
    if (const qsizetype dot = name.indexOf(QLatin1Char('.')); dot >= 0) name.truncate(dot);
    name.truncate(MaxTitleLength);
    return name.left(1) + name.mid(1).toLower();
}

std::string ErrorBoxText(std::string_view message)
{
    std::string text(message);
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text.push_back('.');
    return text;
}

TApplication::TApplication(char* programName) : QApplication(programArgumentCount, OnlyProgramName(programName)),
      title_(ApplicationTitle(applicationFilePath()))
{
    Application = this;
    Q_INIT_RESOURCE(keycheck);
    setWindowIcon(QIcon(QStringLiteral(":/keycheck.png")));
}

void TApplication::ShowException(const std::exception& error)
{
    if (dynamic_cast<const keycheck::EAbort*>(&error) != nullptr) return;
    const std::string text = ErrorBoxText(error.what());
    ShowBox(title_, MessageText(error, text), QMessageBox::Critical);
}

int TApplication::ShowStartupError(const std::exception& error)
{
    ShowBox(QStringLiteral("Application Error"),
            ClassName(error) + QStringLiteral(": ") + MessageText(error, ErrorBoxText(error.what())),
            QMessageBox::Critical);
    return EXIT_FAILURE;
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    bool handled = true;
    Dispatch([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}
