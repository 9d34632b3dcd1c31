/*
 * Exercises the notification code without showing a notification. The text steps, from escaping
 * through the toast XML and PowerShell script to the encoded command line, are compared with fixed
 * expected values, as are file names, hashes and image URIs. The picture cache and the fallback to
 * the logo run against a small HTTP server on the loopback address, whose answers arrive only
 * while a test keeps the event loop turning. Tests that touch the disk create their own temporary
 * folder and cache, so nothing carries over from one data row to the next.
 */
#include "support/test_support.h"

#include "host/platform/toast.h"

#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

namespace tst_toast {

namespace {

// Answers every GET with the body it was given, counting requests.
class PictureServer : public QTcpServer
{
public:
    explicit PictureServer(QByteArray body) : _body(std::move(body))
    {
        // One newConnection signal can stand for several queued connections, so the loop takes
        // sockets until none is left.
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // The blank line ends a GET's headers, and the request is counted and answered
                    // in the read that contains it. The path is not looked at, so every address on
                    // this server gets the same body.
                    if (!socket->readAll().contains("\r\n\r\n")) {
                        return;
                    }
                    ++requests;
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
                                  QByteArray::number(_body.size()) +
                                  "\r\nConnection: close\r\n\r\n");
                    socket->write(_body);
                    // Closes only after the buffered bytes are written, so a large body is not cut
                    // short by the server.
                    socket->disconnectFromHost();
                });
                // The socket is the sender of this signal, so its deletion is put off to the event
                // loop instead of happening inside its own emission.
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        // Port 0 lets the system choose a free port, which url() reads back, so test programs
        // running side by side do not collide.
        listen(QHostAddress::LocalHost, 0);
    }
    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path);
    }
    int requests = 0;

private:
    QByteArray _body;
};

// Turns the callback of fetch into a plain return value by running the event loop for up to 15
// seconds. An empty string is the cache's answer for "no picture", so a timeout returns a text of
// its own; otherwise a hung download would pass the tests that expect a refusal.
QString fetchNow(ToastImageCache &cache, const QString &address)
{
    std::optional<QString> path;
    cache.fetch(address, [&](QString p) { path = p; });
    if (!QTest::qWaitFor([&] { return path.has_value(); }, 15000)) {
        return QStringLiteral("<timed out>");
    }
    return *path;
}

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data fills the table that
// its namesake reads, one row per run.
class TestToast : public QObject
{
    Q_OBJECT

private slots:
    void escapeXml_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("escaped");
        QTest::newRow("markup") << "a<b>&c"
                                << "a&lt;b&gt;&amp;c";
        QTest::newRow("quotes") << "\"it's\""
                                << "&quot;it&apos;s&quot;";
        QTest::newRow("line breaks kept") << "a\nb\r\n"
                                          << "a\nb\r\n";
        // PowerShell accepts these four characters as single quotes too, so they become character
        // references, which the XML parser turns back. The double ones in the next row cannot
        // close a single-quoted here-string and stay as they are.
        QTest::newRow("curly single quotes") << QString::fromUtf16(u"\u2018x\u2019\u201A\u201B")
                                             << "&#x2018;x&#x2019;&#x201A;&#x201B;";
        QTest::newRow("curly double quotes kept")
            << QString::fromUtf16(u"\u201Cx\u201D") << QString::fromUtf16(u"\u201Cx\u201D");
    }

    void escapeXml()
    {
        QFETCH(QString, text);
        QFETCH(QString, escaped);
        QCOMPARE(Toast::escapeXml(text), escaped);
    }

    void toastXml_data()
    {
        QTest::addColumn<QString>("logo");
        QTest::addColumn<bool>("sound");
        QTest::addColumn<QString>("xml");
        // A logo adds the image element before the texts, and a false sound flag adds the silent
        // audio element at the end; the second row has neither. The whole string is compared, so
        // attribute order and spacing count as well.
        QTest::newRow("logo, silent")
            << "file:///opt/v/logo.png" << false
            << "<toast><visual><binding template=\"ToastGeneric\"><image "
               "placement=\"appLogoOverride\" "
               "hint-crop=\"circle\" src=\"file:///opt/v/logo.png\"/><text>A &lt;&amp;&apos;</text>"
               "<text>Body</text></binding></visual><audio silent=\"true\"/></toast>";
        QTest::newRow("no logo, sound")
            << "" << true
            << "<toast><visual><binding template=\"ToastGeneric\"><text>A &lt;&amp;&apos;</text>"
               "<text>Body</text></binding></visual></toast>";
    }

    void toastXml()
    {
        QFETCH(QString, logo);
        QFETCH(bool, sound);
        QFETCH(QString, xml);
        QCOMPARE(Toast::toastXml(QStringLiteral("A <&'"), QStringLiteral("Body"), logo, sound),
                 xml);
    }

    void scriptAndCommandLine()
    {
        const QString xml =
            Toast::toastXml(QStringLiteral("T"), QString::fromUtf16(u"\u2019@ x"), {}, true);
        const QString script = Toast::toastScript(xml);
        QVERIFY(script.startsWith(QStringLiteral("$ErrorActionPreference='SilentlyContinue';")));
        // A single-quoted here-string starts after the line break behind @' and ends at a line
        // break followed by '@. Nothing in between is expanded, so the XML must appear there
        // unchanged.
        QVERIFY(
            script.contains(QStringLiteral("$xml.LoadXml(@'\n") + xml + QStringLiteral("\n'@);")));
        QVERIFY(script.endsWith(
            QStringLiteral("CreateToastNotifier('Varnel.DaruvevIdozavud').Show($toast);")));
        // No text from the app can end the here-string early: no quote mark of any kind
        // follows a line break inside it.
        const QString inside =
            script.section(QStringLiteral("@'\n"), 1).section(QStringLiteral("\n'@"), 0, 0);
        // The piece was cut at the first closing mark after the opening one. A closing mark inside
        // the XML would make it shorter than xml and fail here.
        QCOMPARE(inside, xml);
        QVERIFY(!xml.contains(QChar(0x2019)));

        const QString command = Toast::commandLine(script);
        const QString prefix = QString::fromLatin1(Toast::kCommandPrefix);
        QVERIFY(command.startsWith(prefix));
        // Behind the prefix stands the Base64 form of the script's UTF-16 units, two bytes each,
        // hence the halved length below.
        const QByteArray decoded = QByteArray::fromBase64(command.mid(prefix.size()).toLatin1());
        QCOMPARE(QString::fromUtf16(reinterpret_cast<const char16_t *>(decoded.constData()),
                                    decoded.size() / 2),
                 script);
        // The bytes 61 62 give the six-bit groups 24, 22 and 8, which are Y, W and I, and one =
        // fills up the block of four.
        QCOMPARE(Toast::encodeBase64("ab"), QByteArray("YWI="));
        // The text is Base64 for "fo", but widening must copy it character by character and not
        // decode it.
        QCOMPARE(Toast::widenAscii("Zm8="), QStringLiteral("Zm8="));
    }

    void defaults()
    {
        const ToastRequest filled = Toast::withDefaults({});
        QCOMPARE(filled.title, QStringLiteral("Varnel"));
        QCOMPARE(filled.body, QStringLiteral("You have a new message."));
        // A single space is not empty, so it is kept: defaults replace missing text, not blank
        // text.
        const ToastRequest blank =
            Toast::withDefaults({QStringLiteral(" "), QStringLiteral(" "), {}, true});
        QCOMPARE(blank.title, QStringLiteral(" "));
        QCOMPARE(blank.body, QStringLiteral(" "));
    }

    void imageNames_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("extension");
        QTest::newRow("capital jpg with query") << "https://cdn.test/u/Face.JPG?size=2"
                                                << ".jpg";
        QTest::newRow("jpeg with fragment") << "https://cdn.test/a.jpeg#x"
                                            << ".jpeg";
        // The last dot of the whole address lies in the host, so cutting there would give
        // ".com/avatar" as the extension.
        QTest::newRow("dot in host only") << "https://cdn.example.com/avatar"
                                          << ".png";
        QTest::newRow("gif") << "https://cdn.test/a.gif"
                             << ".png";
        QTest::newRow("no dot") << "avatar"
                                << ".png";
    }

    void imageNames()
    {
        QFETCH(QString, address);
        QFETCH(QString, extension);
        QCOMPARE(Toast::imageExtension(address), extension);
        // The file name is the decimal hash of the whole address, query included, followed by the
        // extension.
        QCOMPARE(Toast::cacheFileName(address),
                 QString::number(Toast::addressHash(address)) + extension);
    }

    void hashAndUris()
    {
        // FNV-1a 64 of no bytes is its offset basis; of "a" as UTF-16LE (61 00):
        QCOMPARE(Toast::addressHash(QString()), Q_UINT64_C(0xcbf29ce484222325));
        quint64 expected = 0xcbf29ce484222325ULL;
        // UTF-16LE puts the low byte first. Each byte is mixed in before the multiplication, and
        // the unsigned product wraps at 64 bits as FNV-1a requires.
        for (uchar byte : {uchar(0x61), uchar(0x00)}) {
            expected = (expected ^ byte) * 0x100000001b3ULL;
        }
        QCOMPARE(Toast::addressHash(QStringLiteral("a")), expected);

        // A drive path has no leading slash, so three are put before it; the rooted path in the
        // next check brings the third one itself.
        QCOMPARE(Toast::toImageUri(QStringLiteral("C:\\Users\\a\\p.png")),
                 QStringLiteral("file:///C:/Users/a/p.png"));
        QCOMPARE(Toast::toImageUri(QStringLiteral("/home/a/p.png")),
                 QStringLiteral("file:///home/a/p.png"));
        // The scheme is recognised in capitals too, and the address comes back unchanged.
        QCOMPARE(Toast::toImageUri(QStringLiteral("HTTPS://x.test/p.png")),
                 QStringLiteral("HTTPS://x.test/p.png"));
        QCOMPARE(Toast::toImageUri(QStringLiteral("file:///p.png")),
                 QStringLiteral("file:///p.png"));
    }

    void cacheDownloadsOncePerAddress()
    {
        QTemporaryDir folder;
        PictureServer server(QByteArrayLiteral("\x89PNG fake picture"));
        // The test does not create this subfolder, so storing a picture also depends on the cache
        // making it.
        ToastImageCache cache(folder.filePath(QStringLiteral("NotificationImages")));
        const QString address = server.url(QStringLiteral("/face.JPG?v=1"));

        // Two requests before the first answer share one download.
        std::optional<QString> first, second;
        cache.fetch(address, [&](QString p) { first = p; });
        cache.fetch(address, [&](QString p) { second = p; });
        QTRY_VERIFY(first.has_value() && second.has_value());
        QCOMPARE(*first, cache.cachedPath(address));
        QCOMPARE(*second, *first);
        // The extension comes from the address in lower case, not from the image/png type that the
        // server sends.
        QVERIFY(first->endsWith(QStringLiteral(".jpg")));
        QFile file(*first);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArrayLiteral("\x89PNG fake picture"));

        // The third fetch finds the stored file. The server's count and the cache's own count must
        // both still be 1.
        QCOMPARE(fetchNow(cache, address), *first);
        QCOMPARE(server.requests, 1);
        QCOMPARE(cache.downloadsStarted(), 1);
    }

    void cacheRefusesWhatItMustNotFetch_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("local path") << "/etc/passwd";
        QTest::newRow("file uri") << "file:///etc/passwd";
        QTest::newRow("other scheme") << "ftp://x.test/a.png";
        // The scheme is an accepted one, so this row covers a refused connection and not a refused
        // address.
        QTest::newRow("nothing listening") << "http://127.0.0.1:1/a.png";
    }

    void cacheRefusesWhatItMustNotFetch()
    {
        QFETCH(QString, address);
        QTemporaryDir folder;
        ToastImageCache cache(folder.path());
        QCOMPARE(fetchNow(cache, address), QString());
    }

    void cacheRefusesOversizedPictures()
    {
        QTemporaryDir folder;
        // One byte over the limit is the smallest body that has to be refused.
        PictureServer server(QByteArray(ToastImageCache::kMaxBytes + 1, 'x'));
        ToastImageCache cache(folder.path());
        const QString address = server.url(QStringLiteral("/big.png"));
        QCOMPARE(fetchNow(cache, address), QString());
        // A file left at this path could be taken for a cached picture by a later fetch.
        QVERIFY(!QFile::exists(cache.cachedPath(address)));
    }

    void presenterFallsBackToTheLogo_data()
    {
        QTest::addColumn<QString>("image");
        QTest::addColumn<bool>("logo");
        QTest::newRow("none") << "" << true;
        QTest::newRow("local path") << "/home/a/secret.png" << true;
        QTest::newRow("failed download") << "http://127.0.0.1:1/a.png" << true;
        QTest::newRow("no logo either") << "" << false;
    }

    void presenterFallsBackToTheLogo()
    {
        QFETCH(QString, image);
        QFETCH(bool, logo);
        QTemporaryDir folder;
        const QString logoPath = folder.filePath(QStringLiteral("favicon.png"));
        // The inner block closes the file, so its bytes are written out before the logo is looked
        // for.
        if (logo) {
            QFile file(logoPath);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("png");
        }
        ToastImageCache cache(folder.filePath(QStringLiteral("cache")));
        FreedesktopToasts toasts(logoPath, &cache);
        std::optional<QString> uri;
        toasts.resolveImage(image, [&](QString u) { uri = u; });
        // Works whether the callback ran at once, as it can without a download, or comes later
        // from the event loop.
        QTRY_VERIFY(uri.has_value());
        QCOMPARE(*uri, logo ? Toast::toImageUri(logoPath) : QString());
    }
};

VARNEL_TEST_MAIN(TestToast)

} // namespace tst_toast

#include "tst_toast.moc"
