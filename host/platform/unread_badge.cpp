#include "host/platform/unread_badge.h"

#include "host/platform/launcher_entry.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFont>
#include <QPainter>
#include <QVariantMap>

QString badgeText(qint32 count)
{
    return count > 99 ? QStringLiteral("99+") : QString::number(count);
}

QString badgeDescription(qint32 count)
{
    return QString::number(count) +
           (count == 1 ? QStringLiteral(" unread message") : QStringLiteral(" unread messages"));
}

QImage renderBadgeIcon(qint32 count)
{
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(0);
    for (int y = 0; y < 32; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < 32; ++x) {
            if ((x - 16) * (x - 16) + (y - 16) * (y - 16) <= 225) {
                line[x] = 0xFFE53935;
            }
        }
    }
    const QString text = badgeText(count);
    {
        QPainter painter(&image);
        QFont font;
        font.setFamilies(
            {QStringLiteral("Segoe UI"), QStringLiteral("Roboto"), QStringLiteral("DejaVu Sans")});
        font.setWeight(QFont::Bold);
        font.setPixelSize(text.size() <= 2 ? 18 : 12);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter | Qt::TextSingleLine, text);
    }
    for (int y = 0; y < 32; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < 32; ++x) {
            if ((line[x] & 0x00FFFFFF) != 0) {
                line[x] |= 0xFF000000;
            }
        }
    }
    return image;
}

bool sendLauncherCount(qint32 count)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return false;
    }
    QDBusMessage signal = QDBusMessage::createSignal(
        QStringLiteral("/com/varnel/LauncherEntry"),
        QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"));
    QVariantMap properties{
        {QStringLiteral("count"), QVariant::fromValue(qint64(count > 0 ? count : 0))},
        {QStringLiteral("count-visible"), count > 0},
    };
    signal << QStringLiteral("application://%1.desktop").arg(QString::fromLatin1(kDesktopFileName))
           << properties;
    return bus.send(signal);
}
