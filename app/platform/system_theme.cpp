/*
 * Asks the desktop portal for the colour scheme once, while the object is built, and then follows
 * its change signal. Both answers pass through unwrap and darkFromPortalValue and end in _dark,
 * but the signal goes through setDark and so can emit changed.
 */
#include "platform/system_theme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSystemTheme, "varnel.systemtheme")

namespace {
constexpr auto kService = "org.freedesktop.portal.Desktop";
constexpr auto kPath = "/org/freedesktop/portal/desktop";
constexpr auto kInterface = "org.freedesktop.portal.Settings";
constexpr auto kNamespace = "org.freedesktop.appearance";
constexpr auto kKey = "color-scheme";

// The signal handler has already taken off one wrapper, so the loop may have nothing to do there.
// A value that is no number gives 0, which counts as not dark.
uint unwrap(QVariant v)
{
    // Read answers a variant inside a variant on older portals.
    while (v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>()) {
        // One layer per turn: a variant holding a variant holding 1 takes two turns to reach the
        // 1.
        v = v.value<QDBusVariant>().variant();
    }
    return v.toUInt();
}
} // namespace

SystemTheme::SystemTheme(QObject *parent) : QObject(parent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        // Without a session bus there is nothing to ask or to follow, so _dark keeps its initial
        // false.
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                       QString::fromLatin1(kInterface), QStringLiteral("Read"));
    call << QString::fromLatin1(kNamespace) << QString::fromLatin1(kKey);
    // The portal answers at once or not at all; never hold the start for long.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 300);
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
        // Set directly, since nobody can be connected to changed() before the constructor returns.
        // An error or a timeout leaves the default in place.
        _dark = darkFromPortalValue(unwrap(reply.arguments().first()));
    }
    // Done whether or not the read succeeded, so a later signal can still bring the value. The
    // slot is named by a string: a changed name or parameter list shows only at run time.
    bus.connect(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                QString::fromLatin1(kInterface), QStringLiteral("SettingChanged"), this,
                SLOT(onSettingChanged(QString, QString, QDBusVariant)));
}

void SystemTheme::onSettingChanged(const QString &ns, const QString &key, const QDBusVariant &value)
{
    // The portal sends this signal for its other settings too.
    if (ns == QLatin1String(kNamespace) && key == QLatin1String(kKey)) {
        setDark(darkFromPortalValue(unwrap(value.variant())));
    }
}

void SystemTheme::setDark(bool dark)
{
    if (dark != _dark) {
        _dark = dark;
        Q_EMIT changed();
    }
}

FixedSystemTheme::FixedSystemTheme(bool dark, QObject *parent) : SystemTheme(parent)
{
    setDark(dark);
}

#include "moc_system_theme.cpp"
