/*
 * Checks the shared NetworkImageLoader against a local DevServer that serves a red PNG, a 404 and
 * a body that does not decode. The tests load from the server's own origin, then count the
 * requests in its log to tell a network fetch from an answer out of memory. Loader and server both
 * outlive a single test, so init() empties the cache and the log before each test function and
 * data row.
 */
#include "devserver/dev_server.h"
#include "shared/network_image_loader.h"
#include "support/test_support.h"

#include <QBuffer>
#include <QGuiApplication>

namespace tst_network_image_loader {

namespace {

using TestSupport::pngBytes;

// The content type stays image/png whatever the bytes and status are, so a failing case cannot be
// told from its declared type.
DevReply picture(const QByteArray &bytes, int status = 200)
{
    DevReply reply;
    reply.status = status;
    reply.body = bytes;
    reply.contentType = "image/png";
    return reply;
}

} // namespace

// Q_OBJECT sits in a .cpp here, so the moc output is included at the end, after the class and
// outside the namespace.
class TstNetworkImageLoader : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(_server.start() != 0);
        _server.route(
            "GET", "/pictures/red.png", [](DevRequest &) { return picture(pngBytes(Qt::red)); },
            false);
        _server.route(
            "GET", "/pictures/missing.png", [](DevRequest &) { return picture("not here", 404); },
            false);
        _server.route(
            "GET", "/pictures/garbage.png",
            [](DevRequest &) { return picture("this is no picture"); }, false);
    }
    void init()
    {
        NetworkImageLoader::instance().clearCache();
        // Without this, refusedUrlsSendNothing() would still find the requests of earlier tests in
        // the log and miss its expected 0.
        _server.clearLog();
    }

    void fetchable_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("fetchable");
        QTest::newRow("https") << "https://cdn.example.com/a.png" << true;
        QTest::newRow("http") << "http://127.0.0.1:8787/a.png" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("ftp") << "ftp://example.com/a.png" << false;
        QTest::newRow("data") << "data:image/png;base64,AAAA" << false;
        QTest::newRow("relative path") << "/storage/a.png" << false;
        // The scheme is an accepted one, but the host is empty, and that alone refuses the
        // address.
        QTest::newRow("no host") << "https:///a.png" << false;
        QTest::newRow("blanks") << "   " << false;
        QTest::newRow("empty") << "" << false;
    }
    void fetchable()
    {
        QFETCH(QString, url);
        QFETCH(bool, fetchable);
        QCOMPARE(NetworkImageLoader::isFetchable(url), fetchable);
    }

    // Two components asking for the same picture at once share one request; a later
    // request is answered from memory.
    void oneRequestPerUrl()
    {
        const QString url = _server.origin() + "/pictures/red.png";
        NetworkImageLoader &loader = NetworkImageLoader::instance();
        // Both loads start before either is awaited, so the second meets the first still under
        // way; awaiting in between would test the cache instead.
        QCoro::Task<QImage> first = loader.load(url);
        QCoro::Task<QImage> second = loader.load(url);
        const QImage a = TestSupport::await(std::move(first));
        const QImage b = TestSupport::await(std::move(second));
        QCOMPARE(a.size(), QSize(6, 4));
        QCOMPARE(a.pixelColor(1, 1), QColor(Qt::red));
        QCOMPARE(b.size(), QSize(6, 4));
        QCOMPARE(_server.requestsTo("GET", "/pictures/red.png").size(), 1);
        // A picture host learns nothing about the desktop either.
        const DevRequest fetched = _server.requestsTo("GET", "/pictures/red.png").first();
        QCOMPARE(fetched.header("Accept-Language"), QByteArray("*"));
        QCOMPARE(fetched.header("User-Agent"), QByteArray("Varnel/1.0.0"));

        QCOMPARE(loader.cached(url).size(), QSize(6, 4));
        const QImage c = TestSupport::await(loader.load(url));
        QCOMPARE(c.size(), QSize(6, 4));
        // Still 1 after a third load, which was therefore answered from memory.
        QCOMPARE(_server.requestsTo("GET", "/pictures/red.png").size(), 1);
    }

    void failuresGiveNoPicture_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("404") << "/pictures/missing.png";
        QTest::newRow("not a picture") << "/pictures/garbage.png";
    }
    void failuresGiveNoPicture()
    {
        QFETCH(QString, path);
        const QString url = _server.origin() + path;
        QVERIFY(TestSupport::await(NetworkImageLoader::instance().load(url)).isNull());
        QVERIFY(NetworkImageLoader::instance().cached(url).isNull());
        // A failure is not remembered: the next component tries again.
        QVERIFY(TestSupport::await(NetworkImageLoader::instance().load(url)).isNull());
        // One request per load(): a remembered failure would leave 1, and cached() in between
        // sends none.
        QCOMPARE(_server.requestsTo("GET", path).size(), 2);
    }

    void refusedUrlsSendNothing()
    {
        // Host and port stay those of the running server, so the scheme is the only reason left to
        // refuse.
        const QString path = _server.origin().replace("http://", "ftp://") + "/pictures/red.png";
        QVERIFY(TestSupport::await(NetworkImageLoader::instance().load(path)).isNull());
        QVERIFY(
            TestSupport::await(NetworkImageLoader::instance().load("/pictures/red.png")).isNull());
        QCOMPARE(_server.requests().size(), 0);
    }

private:
    DevServer _server;
};

VARNEL_TEST_MAIN(TstNetworkImageLoader)

} // namespace tst_network_image_loader

#include "tst_network_image_loader.moc"
