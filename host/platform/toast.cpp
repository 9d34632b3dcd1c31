#include "host/platform/toast.h"

#include "host/platform/launcher_entry.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

Q_LOGGING_CATEGORY(lcToast, "varnel.host.toast")

namespace Toast {

ToastRequest withDefaults(ToastRequest request)
{
    if (request.title.isEmpty()) {
        request.title = QString::fromLatin1(kDefaultTitle);
    }
    if (request.body.isEmpty()) {
        request.body = QString::fromLatin1(kDefaultBody);
    }
    return request;
}

QString escapeXml(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&':
            escaped += QStringLiteral("&amp;");
            break;
        case '<':
            escaped += QStringLiteral("&lt;");
            break;
        case '>':
            escaped += QStringLiteral("&gt;");
            break;
        case '"':
            escaped += QStringLiteral("&quot;");
            break;
        case '\'':
            escaped += QStringLiteral("&apos;");
            break;
        case 0x2018:
        case 0x2019:
        case 0x201A:
        case 0x201B:
            escaped += QStringLiteral("&#x") + QString::number(c.unicode(), 16).toUpper() +
                       QLatin1Char(';');
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

QString toastXml(const QString &title, const QString &body, const QString &logoUri, bool sound)
{
    QString xml = QStringLiteral("<toast><visual><binding template=\"ToastGeneric\">");
    if (!logoUri.isEmpty()) {
        xml += QStringLiteral("<image placement=\"appLogoOverride\" hint-crop=\"circle\" src=\"") +
               escapeXml(logoUri) + QStringLiteral("\"/>");
    }
    xml += QStringLiteral("<text>") + escapeXml(title) + QStringLiteral("</text>");
    xml += QStringLiteral("<text>") + escapeXml(body) + QStringLiteral("</text>");
    xml += QStringLiteral("</binding></visual>");
    if (!sound) {
        xml += QStringLiteral("<audio silent=\"true\"/>");
    }
    xml += QStringLiteral("</toast>");
    return xml;
}

QString toastScript(const QString &xml)
{
    return QStringLiteral(
               "$ErrorActionPreference='SilentlyContinue';"
               "[Windows.UI.Notifications.ToastNotificationManager,Windows.UI.Notifications,"
               "ContentType=WindowsRuntime]|Out-Null;"
               "[Windows.Data.Xml.Dom.XmlDocument,Windows.Data.Xml.Dom.XmlDocument,"
               "ContentType=WindowsRuntime]|Out-Null;"
               "$xml=New-Object Windows.Data.Xml.Dom.XmlDocument;$xml.LoadXml(@'") +
           QLatin1Char('\n') + xml + QLatin1Char('\n') +
           QStringLiteral("'@);$toast=[Windows.UI.Notifications.ToastNotification]::new($xml);"
                          "[Windows.UI.Notifications.ToastNotificationManager]::"
                          "CreateToastNotifier('") +
           QString::fromLatin1(kAppUserModelId) + QStringLiteral("').Show($toast);");
}

QByteArray encodeBase64(const QByteArray &bytes)
{
    return bytes.toBase64(QByteArray::Base64Encoding);
}

QString widenAscii(const QByteArray &ascii)
{
    QString wide;
    wide.reserve(ascii.size());
    for (const char byte : ascii) {
        wide += QChar(ushort(uchar(byte)));
    }
    return wide;
}

QString commandLine(const QString &script)
{
    QByteArray utf16le;
    utf16le.reserve(script.size() * 2);
    for (const QChar unit : script) {
        utf16le.append(char(unit.unicode() & 0xFF));
        utf16le.append(char(unit.unicode() >> 8));
    }
    return QString::fromLatin1(kCommandPrefix) + widenAscii(encodeBase64(utf16le));
}

quint64 addressHash(const QString &address)
{
    quint64 hash = 0xcbf29ce484222325ULL;
    for (const QChar unit : address) {
        for (const uchar byte : {uchar(unit.unicode() & 0xFF), uchar(unit.unicode() >> 8)}) {
            hash ^= byte;
            hash *= 0x100000001b3ULL;
        }
    }
    return hash;
}

QString imageExtension(const QString &address)
{
    qsizetype end = address.size();
    for (const QChar stop : {QLatin1Char('?'), QLatin1Char('#')}) {
        const qsizetype at = address.indexOf(stop);
        if (at >= 0 && at < end) {
            end = at;
        }
    }
    const QString before = address.first(end);
    const qsizetype dot = before.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) {
        return QStringLiteral(".png");
    }
    const QString extension = before.mid(dot).toLower();
    if (extension == QLatin1String(".jpg") || extension == QLatin1String(".jpeg") ||
        extension == QLatin1String(".png")) {
        return extension;
    }
    return QStringLiteral(".png");
}

QString cacheFileName(const QString &address)
{
    return QString::number(addressHash(address)) + imageExtension(address);
}

QString toImageUri(const QString &pathOrAddress)
{
    const QString lower = pathOrAddress.toLower();
    if (lower.startsWith(QLatin1String("file:")) || lower.startsWith(QLatin1String("http://")) ||
        lower.startsWith(QLatin1String("https://"))) {
        return pathOrAddress;
    }
    QString path = pathOrAddress;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // A POSIX path already starts with its slash.
    return (path.startsWith(QLatin1Char('/')) ? QStringLiteral("file://")
                                              : QStringLiteral("file:///")) +
           path;
}

bool isWebAddress(const QString &address)
{
    const QString lower = address.toLower();
    return lower.startsWith(QLatin1String("http://")) ||
           lower.startsWith(QLatin1String("https://"));
}

QString defaultCacheFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/Varnel/NotificationImages");
}

} // namespace Toast

ToastImageCache::ToastImageCache(QString folder, QObject *parent)
    : QObject(parent), _folder(std::move(folder))
{
}

QString ToastImageCache::cachedPath(const QString &address) const
{
    return _folder + QLatin1Char('/') + Toast::cacheFileName(address);
}

void ToastImageCache::fetch(const QString &address, std::function<void(QString)> done)
{
    const auto later = [this](std::function<void(QString)> callback, QString path) {
        QTimer::singleShot(0, this, [callback = std::move(callback), path] { callback(path); });
    };
    const QUrl url(address);
    if (!Toast::isWebAddress(address) || !url.isValid() || _folder.isEmpty()) {
        later(std::move(done), {});
        return;
    }
    const QString path = cachedPath(address);
    const QFileInfo cached(path);
    if (cached.exists() && !cached.isDir()) {
        later(std::move(done), path);
        return;
    }
    auto pending = _pending.find(address);
    if (pending != _pending.end()) {
        pending->append(std::move(done));
        return;
    }
    _pending.insert(address, {std::move(done)});
    if (!_network) {
        _network = new QNetworkAccessManager(this);
        _network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    }
    ++_downloadsStarted;
    QNetworkRequest request(url);
    request.setTransferTimeout(kTimeoutMs);
    QNetworkReply *reply = _network->get(request);
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        if (received > kMaxBytes || total > kMaxBytes) {
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, address, path] {
        reply->deleteLater();
        QString result;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() == QNetworkReply::NoError && status >= 200 && status < 300) {
            const QByteArray bytes = reply->readAll();
            QSaveFile file(path);
            if (bytes.size() <= kMaxBytes && QDir().mkpath(_folder) &&
                file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() &&
                file.commit()) {
                result = path;
            }
        }
        if (result.isEmpty()) {
            qCDebug(lcToast) << "Toast picture not downloaded:" << reply->errorString();
        }
        const QList<std::function<void(QString)>> waiting = _pending.take(address);
        for (const auto &callback : waiting) {
            callback(result);
        }
    });
}

FreedesktopToasts::FreedesktopToasts(QString defaultLogo, ToastImageCache *cache)
    : _defaultLogo(std::move(defaultLogo)), _cache(cache)
{
}

bool FreedesktopToasts::available()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.interface() &&
           bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications"));
}

void FreedesktopToasts::resolveImage(const QString &image, std::function<void(QString)> done)
{
    const QString fallback =
        QFileInfo(_defaultLogo).isFile() ? Toast::toImageUri(_defaultLogo) : QString();
    if (image.isEmpty() || !Toast::isWebAddress(image) || !_cache) {
        done(fallback);
        return;
    }
    _cache->fetch(image, [done = std::move(done), fallback](const QString &path) {
        done(path.isEmpty() ? fallback : Toast::toImageUri(path));
    });
}

void FreedesktopToasts::show(const ToastRequest &request)
{
    const ToastRequest filled = Toast::withDefaults(request);
    resolveImage(filled.image, [this, filled](const QString &uri) { notify(filled, uri); });
}

void FreedesktopToasts::notify(const ToastRequest &request, const QString &imageUri)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    QVariantMap hints{
        {QStringLiteral("desktop-entry"), QString::fromLatin1(kDesktopFileName)},
        {QStringLiteral("suppress-sound"), !request.sound},
        {QStringLiteral("category"), QStringLiteral("im.received")},
    };
    if (!imageUri.isEmpty()) {
        hints.insert(QStringLiteral("image-path"), imageUri);
    }
    // Servers may read the body as markup: it is escaped so that it shows literally.
    QString body = request.body.toHtmlEscaped();
    call << QStringLiteral("Varnel") << uint(0) << imageUri << request.title << body
         << QStringList() << hints << int(-1);
    // Not waited for: the reply, or an error, is dropped.
    bus.call(call, QDBus::NoBlock);
}
