#include "window/qt_messages.h"

#include <QByteArray>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include <unistd.h>

namespace {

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

// Says what went wrong in one line on stderr and ends the program at once,
// with the status of a window system not reached.
[[noreturn]] void EndWithOneLine(const char* what, const QString& why)
{
    std::fprintf(stderr, "keycheck: %s: %s\n", what, why.toLocal8Bit().constData());
    std::fflush(stderr);
    std::_Exit(EXIT_FAILURE);
}

[[noreturn]] void CannotStart(const QString& fatal)
{
    EndWithOneLine("cannot open a window", StartFailure(fatal));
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

} // namespace

QString LostConnectionLine(const QString& text)
{
    if (text.startsWith(QLatin1String("The Wayland connection broke"))) return FirstLine(text);
    if (!text.startsWith(QLatin1String("The X11 connection broke"))) return {};
    // Qt finds a broken X11 connection either in its own event queue or in
    // Xlib's I/O error handler, whichever reads first, and words the two
    // differently; the user gets one wording with the connection's error.
    static const QRegularExpression code(QStringLiteral("\\((?:code|error) (\\d+)\\)"));
    const QRegularExpressionMatch found = code.match(text);
    return QStringLiteral("The X11 connection broke (error %1). Did the X11 server die?")
        .arg(found.hasMatch() ? found.captured(1) : QStringLiteral("unknown"));
}

namespace {

// When the connection to the window system breaks, Qt says so in a line of
// its own and ends the program; the user gets one line of ours instead.
// On Wayland Qt's event thread and the main thread may both find the
// connection broken: the second waits for the first to end the program.
std::atomic<bool> connectionLost{false};

void PassOnMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    const QString lost = LostConnectionLine(text);
    if (!lost.isEmpty()) {
        if (connectionLost.exchange(true)) {
            for (;;) ::pause();
        }
        EndWithOneLine("lost the window system", lost);
    }
    if (passOn != nullptr) passOn(type, context, text);
}

} // namespace

void HoldQtMessages()
{
    passOn = qInstallMessageHandler(HoldStartMessage);
}

void PassOnHeldMessages()
{
    qInstallMessageHandler(PassOnMessage);
    for (const HeldMessage& held : std::exchange(heldMessages, {})) {
        const QMessageLogContext context(nullptr, 0, nullptr, held.category.constData());
        PassOnMessage(held.type, context, held.text);
    }
}
