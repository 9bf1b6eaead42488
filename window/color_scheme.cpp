#include "window/color_scheme.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QObject>

namespace {

const QString Portal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString Settings = QStringLiteral("org.freedesktop.portal.Settings");
const QString Appearance = QStringLiteral("org.freedesktop.appearance");
const QString ColorScheme = QStringLiteral("color-scheme");
// The portal's values: 0 no preference, 1 prefer dark, 2 prefer light.
constexpr uint PreferDark = 1;

// Whether a palette shows light text on a dark window.
bool IsDark(const QPalette& palette)
{
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

// Shows the palette a color-scheme value asks for.
class SchemeFollower final : public QObject {
    Q_OBJECT
public:
    explicit SchemeFollower(QObject* parent) : QObject(parent) {}

    void Show(const QVariant& value)
    {
        // Read wraps the value in a second variant; SettingChanged does not.
        QVariant scheme = value;
        while (scheme.canConvert<QDBusVariant>() && scheme.userType() == qMetaTypeId<QDBusVariant>()) {
            scheme = qvariant_cast<QDBusVariant>(scheme).variant();
        }
        // While ours is not shown the platform's palette is the one shown,
        // which a platform theme may change as the desktop does (Breeze
        // Dark). Ours replaces it only where dark is asked and the platform
        // shows light; the platform's is put back only over ours.
        if (!showsOurs_) platform_ = QApplication::palette();
        const bool ours = scheme.toUInt() == PreferDark && !IsDark(platform_);
        if (ours != showsOurs_) QApplication::setPalette(ours ? DarkPalette() : platform_);
        showsOurs_ = ours;
    }

    // The answer to the first Read, unless a change has come before it.
    void Answer(const QVariant& value)
    {
        if (!changed_) Show(value);
    }

public slots:
    // The group, the key and the value as a variant.
    void SettingChanged(const QDBusMessage& message)
    {
        const QVariantList arguments = message.arguments();
        if (arguments.size() == 3 && arguments[0].toString() == Appearance && arguments[1].toString() == ColorScheme) {
            changed_ = true;
            Show(arguments[2]);
        }
    }

private:
    QPalette platform_;
    bool showsOurs_ = false;
    bool changed_ = false;
};

} // namespace

void FollowDesktopColorScheme()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    auto* follower = new SchemeFollower(qApp);
    bus.connect(Portal, PortalPath, Settings, QStringLiteral("SettingChanged"), follower,
                SLOT(SettingChanged(QDBusMessage)));
    // Read, not ReadOne, which portals before 1.15 lack. Asked without
    // waiting, so that a portal started on demand does not hold up the window.
    QDBusMessage read = QDBusMessage::createMethodCall(Portal, PortalPath, Settings, QStringLiteral("Read"));
    read << Appearance << ColorScheme;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read), follower);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, follower, [follower](QDBusPendingCallWatcher* call) {
        const QDBusPendingReply<QDBusVariant> reply = *call;
        if (reply.isValid()) follower->Answer(reply.value().variant());
        call->deleteLater();
    });
}

QPalette DarkPalette()
{
    const QColor window(45, 45, 45);
    const QColor text(230, 230, 230);
    const QColor dimmed(127, 127, 127);
    QPalette dark(window);
    dark.setColor(QPalette::WindowText, text);
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    dark.setColor(QPalette::AlternateBase, QColor(38, 38, 38));
    dark.setColor(QPalette::Text, text);
    dark.setColor(QPalette::Button, QColor(58, 58, 58));
    dark.setColor(QPalette::ButtonText, text);
    dark.setColor(QPalette::BrightText, Qt::white);
    dark.setColor(QPalette::Light, QColor(100, 100, 100));
    dark.setColor(QPalette::Midlight, QColor(75, 75, 75));
    dark.setColor(QPalette::Mid, QColor(25, 25, 25));
    dark.setColor(QPalette::Dark, QColor(15, 15, 15));
    dark.setColor(QPalette::Shadow, Qt::black);
    dark.setColor(QPalette::Highlight, QColor(53, 132, 228));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    dark.setColor(QPalette::ToolTipBase, QColor(58, 58, 58));
    dark.setColor(QPalette::ToolTipText, text);
    dark.setColor(QPalette::PlaceholderText, dimmed);
    dark.setColor(QPalette::Link, QColor(120, 174, 237));
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        dark.setColor(QPalette::Disabled, role, dimmed);
    }
    return dark;
}

#include "color_scheme.moc"
