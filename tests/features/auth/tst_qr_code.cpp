// The QR code the sign-in screen draws, read back with a real decoder (zbar) at both of
// the screen's sizes, with the logo in place.

#include "core/api/api_client.h"
#include "devserver/dev_server.h"
#include "features/auth/qr_code.h"
#include "features/auth/qr_code_box.h"
#include "platform/secure_store.h"
#include "support/test_support.h"
#include "ui/kit.h"

#include <QImage>
#include <QPainter>
#include <QTest>
#include <zbar.h>

namespace tst_qr_code {

using namespace zbar;

namespace {

// The texts of every QR symbol zbar finds in the picture (on white, as in the box).
QStringList decode(const QImage &picture)
{
    QImage onWhite(picture.size(), QImage::Format_RGB32);
    onWhite.fill(Qt::white);
    {
        QPainter painter(&onWhite);
        painter.drawImage(QPoint(0, 0), picture);
    }
    const QImage grey = onWhite.convertToFormat(QImage::Format_Grayscale8);
    QByteArray raw;
    raw.reserve(grey.width() * grey.height());
    for (int y = 0; y < grey.height(); ++y) {
        raw.append(reinterpret_cast<const char *>(grey.constScanLine(y)), grey.width());
    }

    zbar_image_scanner_t *scanner = zbar_image_scanner_create();
    zbar_image_scanner_set_config(scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
    zbar_image_scanner_set_config(scanner, ZBAR_QRCODE, ZBAR_CFG_ENABLE, 1);
    zbar_image_t *image = zbar_image_create();
    zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(image, unsigned(grey.width()), unsigned(grey.height()));
    zbar_image_set_data(image, raw.constData(), unsigned(raw.size()), nullptr);
    QStringList texts;
    if (zbar_scan_image(scanner, image) > 0) {
        for (const zbar_symbol_t *symbol = zbar_image_first_symbol(image); symbol;
             symbol = zbar_symbol_next(symbol)) {
            texts.append(QString::fromUtf8(zbar_symbol_get_data(symbol),
                                           int(zbar_symbol_get_data_length(symbol))));
        }
    }
    zbar_image_destroy(image);
    zbar_image_scanner_destroy(scanner);
    return texts;
}

// The payload of a session of the stand-in server, as the screen gets it.
QString serverPayload()
{
    static const QString payload = [] {
        DevServer server;
        server.start(0);
        MemorySecureStore secure;
        ApiClient api(server.baseUrl(), &secure);
        const boost::json::object session =
            TestSupport::await(api.post(QStringLiteral("/auth/qr-sessions"), {}));
        return Json::textFormOf(session.at("qr_payload"));
    }();
    return payload;
}

bool decodesEverywhere(const QString &payload, QrCode::Level level)
{
    for (int side : {QrCodeBox::kWideSide, QrCodeBox::kNarrowSide}) {
        if (decode(QrCode::render(payload, side, 1.0, level)) != QStringList{payload}) {
            return false;
        }
    }
    return true;
}

} // namespace

class TestQrCode : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Kit::initialise(); }
    void shownCodeDecodes_data();
    void shownCodeDecodes();
    void levelIsTheLowestThatReadsWithTheLogo();
    void picture();
};

void TestQrCode::shownCodeDecodes_data()
{
    QTest::addColumn<int>("side");
    QTest::addColumn<qreal>("ratio");
    QTest::newRow("wide") << int(QrCodeBox::kWideSide) << 1.0;
    QTest::newRow("narrow") << int(QrCodeBox::kNarrowSide) << 1.0;
    QTest::newRow("wide, hi-dpi") << int(QrCodeBox::kWideSide) << 2.0;
    QTest::newRow("narrow, hi-dpi") << int(QrCodeBox::kNarrowSide) << 2.0;
}

void TestQrCode::shownCodeDecodes()
{
    const QString payload = serverPayload();
    QVERIFY(payload.startsWith("varnel://"));
    QFETCH(int, side);
    QFETCH(qreal, ratio);
    if (ratio == 1.0) {
        // The box as it is painted on screen.
        QrCodeBox box;
        box.setSide(side);
        box.setPayload(payload);
        box.resize(box.sizeHint());
        const QImage shown = box.grab().toImage();
        QCOMPARE(shown.size(), QSize(side + 24, side + 24));
        QCOMPARE(decode(shown), QStringList{payload});
    } else {
        const QImage picture = QrCode::render(payload, side, ratio);
        QCOMPARE(picture.size(), QSize(side, side) * ratio);
        QCOMPARE(decode(picture), QStringList{payload});
    }
}

void TestQrCode::levelIsTheLowestThatReadsWithTheLogo()
{
    // Q is the floor even where a lower level reads on screen: the logo hides part of the
    // code, and a camera's picture of it adds errors of its own.
    std::optional<QrCode::Level> lowest;
    for (QrCode::Level level :
         {QrCode::Level::L, QrCode::Level::M, QrCode::Level::Q, QrCode::Level::H}) {
        if (decodesEverywhere(serverPayload(), level)) {
            lowest = level;
            break;
        }
    }
    QVERIFY(lowest);
    QCOMPARE(int(QrCode::kLevel), std::max(int(*lowest), int(QrCode::Level::Q)));
    QCOMPARE(QrCode::encode(serverPayload().toUtf8())->level(), QrCode::kLevel);
}

void TestQrCode::picture()
{
    const int side = QrCodeBox::kWideSide;
    const QString payload = serverPayload();
    const QImage picture = QrCode::render(payload, side);
    const std::optional<QrCode> code = QrCode::encode(payload.toUtf8());
    QVERIFY(code);
    // The quiet margin and the ground are transparent; the finder pattern's corner module
    // is the brand green.
    QCOMPARE(qAlpha(picture.pixel(QrCode::kMargin - 1, QrCode::kMargin - 1)), 0);
    QCOMPARE(qAlpha(picture.pixel(side / 2, QrCode::kMargin - 1)), 0);
    QVERIFY(code->isDark(0, 0));
    QCOMPARE(picture.pixel(QrCode::kMargin + 1, QrCode::kMargin + 1), QrCode::kColor);
    // Every module lies where the grid puts it (apart from the logo in the middle).
    const double step = double(side - 2 * QrCode::kMargin) / code->size();
    int mismatches = 0;
    for (int y = 0; y < code->size(); ++y) {
        for (int x = 0; x < code->size(); ++x) {
            const QPoint centre(int(QrCode::kMargin + (x + 0.5) * step),
                                int(QrCode::kMargin + (y + 0.5) * step));
            if (qAbs(centre.x() - side / 2) < QrCode::kLogoSize / 2 + 2 &&
                qAbs(centre.y() - side / 2) < QrCode::kLogoSize / 2 + 2) {
                continue;
            }
            const bool dark = qAlpha(picture.pixel(centre)) == 255;
            mismatches += dark != code->isDark(x, y);
        }
    }
    QCOMPARE(mismatches, 0);
    // The logo changes the 42 px square in the middle and nothing else.
    const QImage bare = QrCode::render(payload, side, 1.0, QrCode::kLevel, false);
    const QRect logo((side - QrCode::kLogoSize) / 2, (side - QrCode::kLogoSize) / 2,
                     QrCode::kLogoSize, QrCode::kLogoSize);
    int changedInside = 0;
    int changedOutside = 0;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const bool changed = bare.pixel(x, y) != picture.pixel(x, y);
            (logo.contains(x, y) ? changedInside : changedOutside) += changed;
        }
    }
    QVERIFY(changedInside > logo.width() * logo.height() / 2);
    QCOMPARE(changedOutside, 0);
    QCOMPARE(qAlpha(picture.pixel(logo.center())), 255);
    // Nothing to show for a text that cannot be a QR code.
    QVERIFY(QrCode::render(QString(8000, QLatin1Char('x')), side).isNull());
}

VARNEL_TEST_MAIN(TestQrCode)

} // namespace tst_qr_code

#include "tst_qr_code.moc"
