#include "window/application.h"

#include <QFile>
#include <QIcon>
#include <QImage>
#include <QLibraryInfo>
#include <QList>
#include <QLocale>
#include <QPixmap>
#include <QSettings>
#include <QSocketNotifier>
#include <QStringList>
#include <QTranslator>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <new>
#include <string>
#include <typeinfo>
#include <utility>

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include "analysis/reasons.h"
#include "window/accessible.h"
#include "window/controls.h"
#include "window/dialogs.h"
#include "window/keycheck.xpm"

TApplication* Application = nullptr;

namespace {

// Longer titles are cut; no caption needs more.
constexpr qsizetype MaxTitleLength = 255;

constexpr int ExitUsage = 64; // EX_USAGE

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

QString FromAscii(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// What the error box shows behind "Show Details...": the reason, and for a
// line that did not convert, that line with every byte visible and, for a
// key saved with an encoding mark, how to save it as plain text. Empty when
// there is nothing to add.
QString ErrorDetails(const std::exception& error)
{
    const auto* known = dynamic_cast<const keycheck::Exception*>(&error);
    if (known == nullptr) return {};
    const keycheck::Explanation why = keycheck::Explain(*known);
    QStringList parts;
    if (!why.reason.empty()) parts << QStringLiteral("Reason: ") + FromAscii(why.reason) + QLatin1Char('.');
    if (!why.quotesText) return parts.join(QLatin1Char('\n'));
    const QString where = why.line ? QStringLiteral("Line %1 as read: ").arg(*why.line) : QStringLiteral("As read: ");
    parts << where + FromAscii(why.shown)
          << QStringLiteral("(\u2420 is a space, \\t a tab, \\\\ a backslash and \\xNN a byte outside "
                            "printable ASCII.)");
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

// Qt's messages while it connects to the window system are held back: when
// it cannot connect, Qt reports that over several lines and aborts, and the
// user gets one line instead; when it can, they are passed on as they came.
struct HeldMessage {
    QtMsgType type;
    QByteArray category;
    QString text;
};
QList<HeldMessage> heldMessages;
QtMessageHandler passOn = nullptr;

QString FirstLine(const QString& text)
{
    return text.section(QLatin1Char('\n'), 0, 0).trimmed();
}

// Why no platform could start, from what Qt said while it tried them in
// turn: a platform whose plugin was found says its failure last before Qt's
// word that the plugin could not be loaded. A platform that failed is
// named with that failure; a plugin not found counts only when no platform
// was there to try at all.
QString StartFailure(const QString& fatal)
{
    QStringList failures;
    QString missing;
    QString said;
    for (const HeldMessage& held : heldMessages) {
        if (held.category == "qt.qpa.plugin") {
            const QString platform = held.text.section(QLatin1Char('"'), 1, 1);
            if (held.text.contains(QLatin1String("even though it was found"))) {
                failures.append(platform + QStringLiteral(": ") + (said.isEmpty() ? FirstLine(held.text) : said));
                said.clear();
            } else if (held.text.startsWith(QLatin1String("Could not find the Qt platform plugin"))) {
                missing = FirstLine(held.text);
                said.clear();
            }
        } else if (held.type != QtDebugMsg && held.type != QtInfoMsg) {
            said = FirstLine(held.text);
        }
    }
    if (!failures.isEmpty()) return failures.join(QStringLiteral("; "));
    if (!missing.isEmpty()) return missing;
    return FirstLine(fatal);
}

[[noreturn]] void CannotStart(const QString& fatal)
{
    std::fprintf(stderr, "keycheck: cannot open a window: %s\n", StartFailure(fatal).toLocal8Bit().constData());
    std::fflush(stderr);
    std::_Exit(EXIT_FAILURE);
}

void HoldStartMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtFatalMsg) CannotStart(text);
    // From Qt 6.8 on, a locale whose character set is not UTF-8 (the C
    // locale among them) gets a four-line warning at every start that Qt
    // switched to a UTF-8 one for itself. That is Qt's own business and
    // changes nothing the program says or reads, so it is not passed on.
    if (text.startsWith(QLatin1String("Detected locale \""))) return;
    heldMessages.append({type, QByteArray(context.category), text});
}

// When the connection to the window system breaks, Qt says so in a line of
// its own and ends the program; the user gets one line of ours instead, and
// the program ends at once with the status of a window system not reached.
// On Wayland Qt's event thread and the main thread may both find the
// connection broken: the second waits for the first to end the program.
std::atomic<bool> connectionLost{false};

void PassOnMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    for (const char* broken : {"The Wayland connection broke", "The X11 connection broke"}) {
        if (text.startsWith(QLatin1String(broken))) {
            if (connectionLost.exchange(true)) {
                for (;;) ::pause();
            }
            std::fprintf(stderr, "keycheck: lost the window system: %s\n", FirstLine(text).toLocal8Bit().constData());
            std::fflush(stderr);
            std::_Exit(EXIT_FAILURE);
        }
    }
    if (passOn != nullptr) passOn(type, context, text);
}

// Qt takes -geometry and -title out of argv only when it expects to run on
// X11, and otherwise leaves them to us. Its own -qwindowgeometry and
// -qwindowtitle mean the same and work on every platform, so the X11 names
// are given to Qt as those, up to "--", after which every argument is a file.
void GiveX11OptionsTheirMeaning(int argc, char** argv)
{
    static char windowGeometry[] = "-qwindowgeometry";
    static char windowTitle[] = "-qwindowtitle";
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--") return;
        if (arg == "-geometry" || arg == "--geometry") {
            argv[i++] = windowGeometry;
        } else if (arg == "-title" || arg == "--title") {
            argv[i++] = windowTitle;
        }
    }
}

// Laying out a long paragraph, Qt allocates large glyph buffers, more than
// once per Load. Left to itself glibc maps each afresh and unmaps it when
// freed, so each time pays a page fault per 4 KiB; kept in the heap, they
// are reused within a Load and by the Loads soon after it. Up to this much
// freed memory stays at the heap's top; the window gives the rest back
// once it has been idle after a large Load (Unit1.cpp).
constexpr int KeptFreeMemory = 64 << 20;

// A desktop's session bus is named in DBUS_SESSION_BUS_ADDRESS or listens
// at $XDG_RUNTIME_DIR/bus. Without either, D-Bus would start a bus of its
// own for the program (dbus-launch --autolaunch), writing under ~/.dbus and
// leaving the bus running after the program ends; there is then no screen
// reader's bus to find either, so the program goes without.
void UseOnlyTheDesktopsBus()
{
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr) return;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
        struct stat bus = {};
        const std::string path = std::string(runtime) + "/bus";
        if (::stat(path.c_str(), &bus) == 0 && S_ISSOCK(bus.st_mode)) return;
    }
    // An address of no transport, so that no connection is tried.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

int& BeforeQtStarts(int& argc, char** argv)
{
    UseOnlyTheDesktopsBus();
    GiveX11OptionsTheirMeaning(argc, argv);
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, KeptFreeMemory);
    passOn = qInstallMessageHandler(HoldStartMessage);
    // Qt's file dialog keeps its history and view in a settings file of the
    // user's; the program keeps nothing from one run to the next, so Qt's
    // settings go where nothing can be written or read.
    for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat}) {
        QSettings::setPath(format, QSettings::UserScope, QStringLiteral("/dev/null"));
    }
    return argc;
}

void PassOnHeldMessages()
{
    qInstallMessageHandler(PassOnMessage);
    for (const HeldMessage& held : std::exchange(heldMessages, {})) {
        const QMessageLogContext context(nullptr, 0, nullptr, held.category.constData());
        PassOnMessage(held.type, context, held.text);
    }
}

// The write end is used by the signal handler, which may only make
// async-signal-safe calls.
int signalPipe[2] = {-1, -1};
constexpr int EndSignals[] = {SIGTERM, SIGINT, SIGHUP};

extern "C" void OnEndSignal(int /*signal*/)
{
    const int saved = errno;
    const char byte = 0;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

// The first form made is the main window; the boxes are its dialogs.
QWidget* MainWindow()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (qobject_cast<TForm*>(window) != nullptr && !window->isHidden()) return window;
    }
    return nullptr;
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

TCommandLine ParseCommandLine(int argc, char** argv)
{
    // Options of Qt's X11 platform, with the number of values each takes:
    // its plugin takes them out of argv when it runs, and on another
    // platform they do not apply, so they are passed over.
    struct X11Option {
        std::string_view name;
        int values;
    };
    static constexpr X11Option X11Options[] = {
        {"display", 1}, {"name", 1}, {"visual", 1}, {"nograb", 0}, {"dograb", 0}};
    TCommandLine line;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            const std::string_view name = arg.substr(arg.starts_with("--") ? 2 : 1);
            const auto* option = std::find_if(std::begin(X11Options), std::end(X11Options),
                                              [&](const X11Option& known) { return known.name == name; });
            if (option == std::end(X11Options)) return {false, std::nullopt, "unknown option " + std::string(arg)};
            if (i + option->values >= argc)
                return {false, std::nullopt, "option " + std::string(arg) + " needs a value"};
            i += option->values;
        } else if (line.keyFile) {
            return {false, std::nullopt, "one KEYFILE at a time, not also " + std::string(arg)};
        } else {
            line.keyFile = std::string(arg);
        }
    }
    return line;
}

TApplication::TApplication(int& argc, char** argv)
    : QApplication(BeforeQtStarts(argc, argv), argv), title_(ApplicationTitle(applicationFilePath()))
{
    PassOnHeldMessages();
    Application = this;
    // Built from pixel data in the program: reading an image file, even one
    // named as PNG, has Qt load every image format plugin to ask each of them.
    setWindowIcon(QIcon(QPixmap::fromImage(QImage(keycheck_xpm))));
    TranslateQtTexts();
    EndOnSignals();
    InstallAccessibility();
}

void TApplication::TranslateQtTexts()
{
    // Qt's own texts, in its dialogs and on the boxes' button, follow the
    // user's language where Qt's translations are installed; the program's
    // own texts are its own and stay as they are.
    auto* texts = new QTranslator(this);
    if (texts->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        installTranslator(texts);
    }
}

TApplication::~TApplication()
{
    for (const int signal : EndSignals) std::signal(signal, SIG_DFL);
    // The notifier, which Qt deletes with the application, lets go of the
    // pipe before it is closed.
    if (signals_ != nullptr) signals_->setEnabled(false);
    for (int& end : signalPipe) {
        if (end >= 0) ::close(std::exchange(end, -1));
    }
    Application = nullptr;
}

void TApplication::EndOnSignals()
{
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    signals_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(signals_, &QSocketNotifier::activated, this, [] {
        char bytes[16];
        while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
        }
        // exit() ends every running event loop, a modal dialog's too.
        QCoreApplication::exit(EXIT_SUCCESS);
    });
    struct sigaction action = {};
    action.sa_handler = OnEndSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int signal : EndSignals) ::sigaction(signal, &action, nullptr);
}

void TApplication::ShowException(const std::exception& error)
{
    if (dynamic_cast<const EAbort*>(&error) != nullptr) return;
    const bool outOfMemory = dynamic_cast<const std::bad_alloc*>(&error) != nullptr;
    const std::string text = ErrorBoxText(outOfMemory ? keycheck::OutOfMemoryMessage : error.what());
    ShowBox(MainWindow(), title_, MessageText(error, text), QMessageBox::Critical, ErrorDetails(error));
}

void TApplication::ShowMessage(const QString& text)
{
    ShowBox(MainWindow(), title_, text, QMessageBox::NoIcon);
}

int TApplication::ShowStartupError(const std::exception& error)
{
    ShowBox(MainWindow(), QStringLiteral("Application Error"),
            ClassName(error) + QStringLiteral(": ") + MessageText(error, ErrorBoxText(error.what())),
            QMessageBox::Critical);
    return EXIT_FAILURE;
}

int TApplication::UsageError(const std::string& problem)
{
    // One write, so that the two lines stay together.
    const std::string text = "keycheck: " + problem + "\nusage: keycheck [Qt options] [KEYFILE]\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
    return ExitUsage;
}
