/*
 * Checks an avatar that shows a company's picture or, without a usable one, its initials on a
 * tinted circle. A local server hands out a normal picture, a delayed one and an error, so
 * loading, failure and late answers can be tested without a network. Avatars share pictures
 * through one process-wide loader, whose cache is emptied before each test and each table row.
 * Colours are read from an image with a transparent ground, so the alpha the avatar itself paints
 * can be measured.
 */
#include "devserver/dev_server.h"
#include "shared/brand.h"
#include "shared/company_avatar.h"
#include "shared/network_image_loader.h"
#include "support/test_support.h"
#include "ui/fonts.h"
#include "ui/theme.h"

#include <QBuffer>
#include <QHBoxLayout>

// Lets an optional company travel through a QTest table, whose columns are stored by meta-type.
Q_DECLARE_METATYPE(std::optional<Company>)

namespace tst_company_avatar {

namespace {

using TestSupport::pngBytes;

// An absent picture and one set to an empty string are different values here;
// withoutPicture_data() uses both and expects initials for each.
Company company(const QString &name, std::optional<QString> picture = std::nullopt)
{
    Company c;
    c.companyName = name;
    c.profilePictureUrl = picture;
    return c;
}

// The widget alone, on nothing (grab() would lay the window background under it).
QImage render(QWidget &widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it must be cleared before the widget is drawn over
    // it, or the alpha checks would read leftovers.
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

} // namespace

class TstCompanyAvatar : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        Fonts::load();
        // The routes and the server serve all tests of this class; a start() result of 0 counts as
        // failure and ends the run here.
        QVERIFY(_server.start() != 0);
        _server.route(
            "GET", "/pictures/logo.png",
            [](DevRequest &) {
                return TestSupport::pngReply(QColor(0xE0, 0x60, 0x20), {40, 40});
            },
            false);
        _server.route(
            "GET", "/pictures/slow.png",
            [](DevRequest &) {
                DevReply reply;
                reply.body = pngBytes(Qt::blue, {8, 8});
                reply.contentType = "image/png";
                // The delay keeps the answer on its way long enough to look at an avatar, or
                // switch its company, before the picture arrives.
                reply.delayMs = 300;
                return reply;
            },
            false);
        _server.route(
            "GET", "/pictures/gone.png", [](DevRequest &) { return DevReply::error(404, "gone"); },
            false);
    }
    void init()
    {
        // Without this a picture loaded by an earlier test would show at once, and the tests that
        // count requests would find none.
        NetworkImageLoader::instance().clearCache();
        // initialsColourFollowsBrightness() ends in dark mode, so light is set before each test
        // and not after it.
        Theme::instance().setBrightness(Brightness::light, false);
    }

    void withoutPicture_data()
    {
        // No company gives "V" and an empty name "VX", each with a fixed colour; otherwise each
        // word gives its first letter as a capital and the whole name picks the colour. One word
        // gives one letter.
        QTest::addColumn<std::optional<Company>>("company");
        QTest::addColumn<QString>("initials");
        QTest::addColumn<uint>("seed");
        QTest::newRow("no company: Varnel") << std::optional<Company>() << "V" << 0xFF3267A8u;
        QTest::newRow("empty name") << std::optional<Company>(company("")) << "VX" << 0xFF0F5F4Cu;
        QTest::newRow("two words") << std::optional<Company>(company("balkan freight")) << "BF"
                                   << Brand::seedColor("balkan freight").rgba();
        QTest::newRow("empty picture URL") << std::optional<Company>(company("Alpha", QString()))
                                           << "A" << Brand::seedColor("Alpha").rgba();
    }
    void withoutPicture()
    {
        QFETCH(std::optional<Company>, company);
        QFETCH(QString, initials);
        QFETCH(uint, seed);
        CompanyAvatar avatar(company, 24);
        QCOMPARE(avatar.shownInitials(), initials);
        QVERIFY(!avatar.showsPicture());
        // The number passed in is the radius, so 24 asks for a box of 48 × 48.
        QCOMPARE(avatar.sizeHint(), QSize(48, 48));

        // The middle of the circle, away from the glyphs' strokes: seed colour at 18 %.
        avatar.resize(avatar.sizeHint());
        const QImage shot = render(avatar);
        // Column 24 is the centre line and row 4 lies 20 px above the centre: inside the radius of
        // 24, yet above the letters, so only the tint is read.
        const QColor edge = shot.pixelColor(24, 4);
        const QColor expected = QColor::fromRgba(seed);
        QVERIFY2(std::abs(edge.alphaF() - 0.18) < 0.02, qPrintable(QString::number(edge.alphaF())));
        // At 18 % the alpha is about 46 of 255. Colours blended in premultiplied form then move in
        // steps of 255 / 46, about 5.5, so rounding alone can shift a channel by nearly 3.
        QVERIFY2(std::abs(edge.red() - expected.red()) <= 3 &&
                     std::abs(edge.green() - expected.green()) <= 3 &&
                     std::abs(edge.blue() - expected.blue()) <= 3,
                 qPrintable(edge.name()));
    }

    void initialsColourFollowsBrightness()
    {
        // The initials M and W are broad and, at radius 48, large enough to have pixels that the
        // glyph covers completely.
        CompanyAvatar avatar(company("Mmmm Wwww"), 48);
        avatar.resize(avatar.sizeHint());
        const auto darkestInk = [&] {
            // The text pixel furthest from the background, read in the middle row band.
            const QImage shot = render(avatar);
            QColor best;
            int bestAlpha = -1;
            // The picture is 96 × 96, so rows 40 to 55 and columns 20 to 75 frame the centre,
            // where the letters are. The tint's alpha is only about 46, so the highest alpha
            // belongs to the ink.
            for (int y = 40; y < 56; ++y) {
                for (int x = 20; x < 76; ++x) {
                    const QColor c = shot.pixelColor(x, y);
                    if (c.alpha() > bestAlpha) {
                        bestAlpha = c.alpha();
                        best = c;
                    }
                }
            }
            return best;
        };
        const QColor light = darkestInk();
        // Full alpha is checked first: on a half-covered edge pixel the colour would be a mix of
        // ink and tint, and the next comparison would mean nothing.
        QCOMPARE(light.alpha(), 255);
        QCOMPARE(light.rgb(), QColor::fromRgba(Brand::kGreen).rgb());
        // The same avatar is drawn again without being told anything, so it has to take its ink
        // from the theme as it is now.
        Theme::instance().setBrightness(Brightness::dark, false);
        const QColor dark = darkestInk();
        QCOMPARE(dark.alpha(), 255);
        QCOMPARE(dark.rgb(), QColor(Qt::white).rgb());
    }

    void pictureReplacesInitials()
    {
        const QString url = _server.origin() + "/pictures/slow.png";
        CompanyAvatar avatar(company("Alpha Beta", url), 22);
        // While the picture is on its way neither it nor the initials show.
        QVERIFY(avatar.shownInitials().isEmpty());
        QVERIFY(!avatar.showsPicture());
        QTRY_VERIFY(avatar.showsPicture());
        QVERIFY(avatar.shownInitials().isEmpty());

        // Another avatar of the same company shows it at once, from memory.
        CompanyAvatar again(company("Alpha Beta", url), 18);
        QVERIFY(again.showsPicture());
        // One request serves both avatars. init() empties the cache but not the server's log, so
        // the count relies on this being the first test to ask for this picture.
        QCOMPARE(_server.requestsTo("GET", "/pictures/slow.png").size(), 1);
    }

    // A picture that cannot be had shows what the avatar shows without one.
    void failedPictureShowsInitials_data()
    {
        QTest::addColumn<QString>("url");
        // Tells whether the server must see a request at all. Only a full http address leads to
        // one; the other forms fall back without any fetch.
        QTest::addColumn<bool>("requested");
        QTest::newRow("404") << "{origin}/pictures/gone.png" << true;
        QTest::newRow("blanks: non-empty, taken unchanged") << "   " << false;
        QTest::newRow("relative") << "/storage/logo.png" << false;
        QTest::newRow("file scheme") << "file:///etc/hostname" << false;
    }
    void failedPictureShowsInitials()
    {
        QFETCH(QString, url);
        QFETCH(bool, requested);
        url.replace("{origin}", _server.origin());
        // Earlier tests leave entries in the log, and the check at the end looks at the whole of
        // it.
        _server.clearLog();
        CompanyAvatar avatar(company("Alpha Beta", url), 22);
        QCOMPARE(avatar.pictureUrl(), url);
        QTRY_COMPARE(avatar.shownInitials(), QStringLiteral("AB"));
        QVERIFY(!avatar.showsPicture());
        // Read only after the initials have appeared, since by then the avatar has given up on the
        // picture and a request, if there was one, is in the log.
        QCOMPARE(_server.requests().isEmpty(), !requested);
    }

    // Switching the company while the old picture loads never shows the old picture.
    void staleAnswerIsDropped()
    {
        const QString slow = _server.origin() + "/pictures/slow.png";
        _server.clearLog();
        CompanyAvatar avatar(company("Old", slow), 22);
        // The first fetch has been started and, with a delay of 300 ms, is still open when the
        // company changes.
        avatar.setCompany(company("New Name"));
        QCOMPARE(avatar.shownInitials(), QStringLiteral("NN"));
        // A second avatar of the old company shares the fetch: once it shows the picture,
        // the answer has reached everyone who asked for it.
        CompanyAvatar witness(company("Old", slow), 22);
        QTRY_VERIFY(witness.showsPicture());
        // Shows that the witness joined the first fetch. With a second request its picture would
        // say nothing about whether the old answer had already come in.
        QCOMPARE(_server.requestsTo("GET", "/pictures/slow.png").size(), 1);
        QVERIFY(!avatar.showsPicture());
        QCOMPARE(avatar.shownInitials(), QStringLiteral("NN"));
    }

    void screenshots()
    {
        const QString logo = _server.origin() + "/pictures/logo.png";
        for (Brightness b : {Brightness::light, Brightness::dark}) {
            Theme::instance().setBrightness(b, false);
            QWidget frame;
            frame.setAutoFillBackground(true);
            QPalette pal;
            // A plain widget does not follow the theme, so its ground is set by hand, after the
            // brightness has been switched.
            pal.setColor(QPalette::Window, Theme::instance().data().scaffoldBackground);
            frame.setPalette(pal);
            auto *row = new QHBoxLayout(&frame);
            row->addWidget(new CompanyAvatar(std::nullopt, 22));
            row->addWidget(new CompanyAvatar(company(""), 18));
            row->addWidget(new CompanyAvatar(company("Dardania Trans"), 24));
            row->addWidget(new CompanyAvatar(company("Nordic Cargo Group"), 34));
            row->addWidget(new CompanyAvatar(company("Ëlira Logistics"), 48));
            auto *pictured = new CompanyAvatar(company("Pictured", logo), 34);
            row->addWidget(pictured);
            frame.show();
            // The loop must run until the picture is in, or the shot would show an empty avatar.
            QTRY_VERIFY(pictured->showsPicture());
            const QString suffix = b == Brightness::dark ? "dark" : "light";
            VARNEL_SCREENSHOT(frame, "company_avatar_" + suffix + ".png");
        }
    }

private:
    DevServer _server;
};

VARNEL_TEST_MAIN(TstCompanyAvatar)

} // namespace tst_company_avatar

#include "tst_company_avatar.moc"
