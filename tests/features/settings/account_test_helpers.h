#pragma once

// Helpers of the account, documents and profile tests: the current authenticator code of
// a secret (computed here, independently of the stand-in server), a JPEG photo made on
// the spot with an orientation tag, the top overlay entry and its buttons.

#include "settings_test_helpers.h"
#include "ui/button.h"
#include "ui/dialog_card.h"
#include "ui/overlay_host.h"
#include "ui/snack_bar.h"

#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QLinearGradient>
#include <QMessageAuthenticationCode>
#include <QPainter>

namespace AccountTest {

inline QByteArray base32(const QString &text)
{
    const QByteArray alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    QByteArray out;
    quint64 buffer = 0;
    int bits = 0;
    for (const QChar c : text) {
        const int v = alphabet.indexOf(char(c.toUpper().unicode()));
        if (v < 0) {
            continue;
        }
        buffer = (buffer << 5) | quint64(v);
        bits += 5;
        if (bits >= 8) {
            out.append(char((buffer >> (bits - 8)) & 0xFF));
            bits -= 8;
        }
    }
    return out;
}

// HOTP (RFC 4226) of the counter with `digits` digits; TOTP is the counter of 30 s steps.
inline QString hotp(const QByteArray &key, quint64 counter, int digits = 6)
{
    QByteArray message(8, 0);
    for (int i = 7; i >= 0; --i, counter >>= 8) {
        message[i] = char(counter & 0xFF);
    }
    const QByteArray mac = QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha1);
    const int o = mac[19] & 0x0F;
    const quint32 value = ((quint8(mac[o]) & 0x7F) << 24) | (quint8(mac[o + 1]) << 16) |
                          (quint8(mac[o + 2]) << 8) | quint8(mac[o + 3]);
    quint32 modulo = 1;
    for (int i = 0; i < digits; ++i) {
        modulo *= 10;
    }
    return QStringLiteral("%1").arg(value % modulo, digits, 10, QLatin1Char('0'));
}

inline QString currentTotp(const QString &secret)
{
    return hotp(base32(secret), quint64(QDateTime::currentSecsSinceEpoch() / 30));
}

// A photo-like picture: a gradient with a sun and hills.
inline QImage photo(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(0x2F, 0x6F, 0xB5));
    sky.setColorAt(0.6, QColor(0xF2, 0xB8, 0x74));
    sky.setColorAt(1, QColor(0x3A, 0x5A, 0x2A));
    p.fillRect(image.rect(), sky);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFF, 0xE0, 0x80));
    p.drawEllipse(QPointF(size.width() * 0.72, size.height() * 0.3), size.height() * 0.12,
                  size.height() * 0.12);
    p.setBrush(QColor(0x25, 0x4A, 0x22));
    QPolygonF hills;
    hills << QPointF(0, size.height()) << QPointF(0, size.height() * 0.7)
          << QPointF(size.width() * 0.3, size.height() * 0.55)
          << QPointF(size.width() * 0.6, size.height() * 0.75)
          << QPointF(size.width(), size.height() * 0.6) << QPointF(size.width(), size.height());
    p.drawPolygon(hills);
    p.setBrush(QColor(0xC0, 0x30, 0x30));
    p.drawRect(
        QRectF(size.width() * 0.1, size.height() * 0.1, size.width() * 0.08, size.height() * 0.08));
    return image;
}

// JPEG bytes of the picture; with an orientation, an EXIF block carrying it follows SOI.
inline QByteArray jpeg(const QImage &image, int orientation = 0)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 92);
    if (orientation == 0) {
        return bytes;
    }
    QByteArray tiff("MM\0\x2A\0\0\0\x08", 8);
    tiff.append(QByteArray("\0\x01", 2));                   // one entry
    tiff.append(QByteArray("\x01\x12\0\x03\0\0\0\x01", 8)); // orientation, SHORT, 1
    tiff.append(char(0)).append(char(orientation)).append(QByteArray(2, 0));
    tiff.append(QByteArray(4, 0)); // no next IFD
    QByteArray app1 = QByteArray("Exif\0\0", 6) + tiff;
    const int length = app1.size() + 2;
    QByteArray segment("\xFF\xE1", 2);
    segment.append(char(length >> 8)).append(char(length & 0xFF)).append(app1);
    return bytes.left(2) + segment + bytes.mid(2);
}

inline OverlayEntry *topEntry(QWidget *w)
{
    return OverlayHost::of(w)->topEntry();
}

template <class T = QWidget> T *topContent(QWidget *w)
{
    OverlayEntry *entry = topEntry(w);
    return entry ? qobject_cast<T *>(entry->content()) : nullptr;
}

inline QString snackText(QWidget *w)
{
    SnackBar *bar = OverlayHost::of(w)->currentSnackBar();
    return bar ? bar->text() : QString();
}

// Every snack bar text shown or queued so far is not kept; this waits for one.
inline bool waitForSnack(QWidget *w, const QString &text, int ms = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        if (snackText(w) == text) {
            return true;
        }
        if (!snackText(w).isEmpty() && OverlayHost::of(w)->queuedSnackBarCount() > 0) {
            OverlayHost::of(w)->hideCurrentSnackBar();
        }
        // Until the next snack bar shows or a queued one moves up.
        (void)QTest::qWaitFor([&] { return snackText(w) == text || timer.elapsed() >= ms; }, 10);
    }
    return false;
}

} // namespace AccountTest
