// Decoding limits and the one scaled copy per size of a picture.

#include "devserver/dev_server.h"
#include "shared/company_avatar.h"
#include "shared/network_image_loader.h"
#include "support/test_support.h"
#include "ui/fonts.h"

#include <QBuffer>
#include <QtEndian>

namespace tst_network_image_sizes {

namespace {

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// RGB32 has no alpha channel, so the same image can be written as PNG or JPG; the single flat
// colour keeps even the 5000 x 1000 one small.
QByteArray picture(QSize size, const char *format = "PNG")
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(0x28, 0xB4, 0x87));
    return encoded(image, format);
}

// A PNG file whose header claims a picture of `size` (the pixels never follow).
QByteArray pngClaiming(QSize size)
{
    // PNG stores numbers big-endian, whatever the machine uses. The last three bytes stay 0: the
    // standard compression and filter methods, and no interlacing.
    QByteArray header(13, 0);
    qToBigEndian(quint32(size.width()), header.data());
    qToBigEndian(quint32(size.height()), header.data() + 4);
    header[8] = 8; // bits per channel
    header[9] = 6; // RGBA
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + TestSupport::pngChunk("IHDR", header) +
           TestSupport::pngChunk("IDAT", QByteArray::fromHex("789c030000000001")) +
           TestSupport::pngChunk("IEND", {});
}

DevReply reply(const QByteArray &bytes, const char *type = "image/png")
{
    DevReply r;
    r.body = bytes;
    r.contentType = type;
    return r;
}

// The two words of the name give the initials "AB" that the fallback test waits for.
Company company(const QString &url)
{
    Company c;
    c.companyName = QStringLiteral("Alpha Beta");
    c.profilePictureUrl = url;
    return c;
}

} // namespace

class TstNetworkImageSizes : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        Fonts::load();
        QVERIFY(_server.start() != 0);
        // The pictures are encoded once and captured by value: the handlers run long after these
        // locals are gone, and copying a QByteArray only shares its data.
        const QByteArray landscape = picture({400, 300});
        const QByteArray wide = picture({5000, 1000}, "JPG");
        const QByteArray tiny = picture({20, 10});
        // At four bytes a pixel, 20000 x 20000 would need 1.6 GB once decoded, though the file
        // itself is tiny.
        const QByteArray claimed = pngClaiming({20000, 20000});
        _server.route(
            "GET", "/pictures/landscape.png", [=](DevRequest &) { return reply(landscape); },
            false);
        _server.route(
            "GET", "/pictures/wide.jpg", [=](DevRequest &) { return reply(wide, "image/jpeg"); },
            false);
        _server.route(
            "GET", "/pictures/tiny.png", [=](DevRequest &) { return reply(tiny); }, false);
        _server.route(
            "GET", "/pictures/claimed.png", [=](DevRequest &) { return reply(claimed); }, false);
    }
    void init()
    {
        // Several tests and rows load landscape.png and expect exactly one request, so a copy left
        // in the shared loader would turn their count into 0.
        NetworkImageLoader::instance().clearCache();
        _server.clearLog();
    }

    void scaledOncePerSize_data();
    void scaledOncePerSize();
    void largePictureIsKeptAtTheLongestSide();
    void tooLargeDeclaredPictureShowsTheFallback();
    void avatarKeepsOnlyItsOwnSize();

private:
    QString url(const char *path) const { return _server.origin() + QLatin1String(path); }
    DevServer _server;
};

void TstNetworkImageSizes::scaledOncePerSize_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("target");
    QTest::addColumn<QSize>("expected");
    // Covering takes the larger of the two factors: 44/300 beats 44/400, which gives 58.67 x 44,
    // with the width cut down to 58.
    QTest::newRow("cover a circle") << "/pictures/landscape.png" << QSize(44, 44) << QSize(58, 44);
    // Here the width decides: 200/400 = 0.5 beats 50/300, so the height becomes 150 and overhangs
    // the box.
    QTest::newRow("cover a wide box")
        << "/pictures/landscape.png" << QSize(200, 50) << QSize(200, 150);
    // Covering 44 x 44 would need 88 x 44; a picture smaller than the target keeps its own size.
    QTest::newRow("never enlarged") << "/pictures/tiny.png" << QSize(44, 44) << QSize(20, 10);
}

void TstNetworkImageSizes::scaledOncePerSize()
{
    QFETCH(QString, path);
    QFETCH(QSize, target);
    QFETCH(QSize, expected);
    NetworkImageLoader &loader = NetworkImageLoader::instance();
    const QString address = _server.origin() + path;
    QCoro::Task<QImage> first = loader.load(address, target);
    QCoro::Task<QImage> second = loader.load(address, target);
    const QImage a = TestSupport::await(std::move(first));
    const QImage b = TestSupport::await(std::move(second));
    QCOMPARE(a.size(), expected);
    // Both callers hold the one copy, and so does the cache.
    QCOMPARE(b.cacheKey(), a.cacheKey());
    // cacheKey() names the pixel data that QImage copies share, so equal keys rule out a second
    // scaling, which equal sizes could not.
    QCOMPARE(loader.cached(address, target).cacheKey(), a.cacheKey());
    QCOMPARE(TestSupport::await(loader.load(address, target)).cacheKey(), a.cacheKey());
    QCOMPARE(_server.requestsTo("GET", path).size(), 1);
}

void TstNetworkImageSizes::largePictureIsKeptAtTheLongestSide()
{
    NetworkImageLoader &loader = NetworkImageLoader::instance();
    const QImage full = TestSupport::await(loader.load(url("/pictures/wide.jpg")));
    // Halved twice: 5000 x 1000 fits at a quarter.
    QCOMPARE(full.size(), QSize(1250, 250));
    // The expected size depends on this limit: from 2500 up one halving would be enough, and below
    // 1250 a third would be needed.
    QVERIFY(std::max(full.width(), full.height()) <= NetworkImageLoader::kMaxSide);
    const QImage small = TestSupport::await(loader.load(url("/pictures/wide.jpg"), {48, 48}));
    // The height decides: 48/250 = 0.192 beats 48/1250, and 1250 * 0.192 = 240.
    QCOMPARE(small.size(), QSize(240, 48));
    // The 48 x 48 request is served from the picture already held, not by a second download.
    QCOMPARE(_server.requestsTo("GET", "/pictures/wide.jpg").size(), 1);
}

void TstNetworkImageSizes::tooLargeDeclaredPictureShowsTheFallback()
{
    NetworkImageLoader &loader = NetworkImageLoader::instance();
    QVERIFY(TestSupport::await(loader.load(url("/pictures/claimed.png"))).isNull());
    // Asking for a small target must not get round the limit: the declared size counts, not the
    // wanted one.
    QVERIFY(TestSupport::await(loader.load(url("/pictures/claimed.png"), {44, 44})).isNull());
    CompanyAvatar avatar(company(url("/pictures/claimed.png")), 22);
    QTRY_COMPARE(avatar.shownInitials(), QStringLiteral("AB"));
    QVERIFY(!avatar.showsPicture());
}

void TstNetworkImageSizes::avatarKeepsOnlyItsOwnSize()
{
    const QString address = url("/pictures/landscape.png");
    CompanyAvatar first(company(address), 22);
    QTRY_VERIFY(first.showsPicture());
    const qreal dpr = first.devicePixelRatioF();
    // The avatar's number is half its side: 22 means a 44 x 44 box, which 400 x 300 covers at 58 x
    // 44. The picture is held in device pixels, hence the ratio.
    QCOMPARE(first.image().size(), (QSizeF(58, 44) * dpr).toSize());
    // A second avatar of that size shows it at once; another size has its own copy.
    CompanyAvatar second(company(address), 22);
    // Checked without QTRY_VERIFY: no event loop runs since the constructor, so the picture has to
    // come straight from the cache.
    QVERIFY(second.showsPicture());
    QCOMPARE(second.image().size(), first.image().size());
    CompanyAvatar large(company(address), 48);
    QTRY_VERIFY(large.showsPicture());
    // 48 means a 96 x 96 box: 96/300 = 0.32, and 400 * 0.32 = 128.
    QCOMPARE(large.image().size(), (QSizeF(128, 96) * dpr).toSize());
    QCOMPARE(_server.requestsTo("GET", "/pictures/landscape.png").size(), 1);
}

VARNEL_TEST_MAIN(TstNetworkImageSizes)

} // namespace tst_network_image_sizes

#include "tst_network_image_sizes.moc"
