// The verification documents page, the profile screen and the picture crop against the
// in-process stand-in server: the document rules, uploads and resubmissions with their
// busy state, the preview download, the profile form and its whole-number fields, the
// crop's frame (what the preview shows is what is cut, orientation applied) and a real
// JPEG uploaded as a ".jpg", and screenshots.

#include "account_test_helpers.h"
#include "devserver/dev_routes.h"
#include "features/settings/account_rules.h"
#include "features/settings/document_flows.h"
#include "features/settings/image_crop_dialog.h"
#include "features/settings/profile_screen.h"
#include "features/settings/verification_documents_settings.h"
#include "focus_ring_probe.h"
#include "l10n/localization_scope.h"
#include "ui/date_picker_dialog.h"
#include "ui/icon_button.h"
#include "ui/image_viewer.h"
#include "ui/kit.h"
#include "ui/list_tile.h"
#include "ui/scroll_area.h"
#include "ui/slider.h"
#include "ui/text_field.h"
#include "ui/text_label.h"
#include "ui/theme.h"

#include <QAccessible>
#include <QApplication>
#include <QBuffer>
#include <QImageReader>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

namespace tst_profile_documents {

using namespace StoreTest;
using namespace SettingsTest;
using namespace AccountTest;

namespace {

// Key presses go straight to the given widget, so it needn't hold the focus first. A failed
// QVERIFY in here leaves only this helper: the calling test is marked failed but runs on, so a
// missing slider also shows up later as a wrong value.
void press(QWidget *widget, Qt::Key key, int times)
{
    QVERIFY(widget);
    for (int i = 0; i < times; ++i) {
        QTest::keyClick(widget, key);
    }
}

// Four documents, one for each outcome of the resubmit rules: 11 is approved without an expiry, 12
// is rejected, 13 is approved but expired, and 14 is still pending yet marked expired. The
// creation dates run against the ids (14, 12, 11, 13 from newest to oldest), so a list left in
// seed order fails the sorting test. Many tests rely on these ids, types and dates; a change here
// reaches them too.
const char *kDocuments = R"([
  {"id":11,"document_type":"VAT certificate","status":"approved","version":1,
   "created_at":"2026-10-01T09:00:00Z","original_name":"vat.pdf","mime_type":"application/pdf",
   "size_bytes":1200,"expires_at":null,"expiry_status":null,"reviewed_at":"2026-10-02T10:00:00Z",
   "download_url":"/company/documents/11/download"},
  {"id":12,"document_type":"Transport License","status":"rejected","version":2,
   "created_at":"2026-11-05T12:30:00Z","original_name":"licence.jpg","mime_type":"image/jpeg",
   "expires_at":"2027-05-01","expiry_status":"valid","rejection_reason":"The scan is blurred."},
  {"id":13,"document_type":"Insurance","status":"approved","version":1,
   "created_at":"2026-09-01T08:00:00Z","original_name":"cover.pdf","mime_type":"application/pdf",
   "expires_at":"2026-11-30","expiry_status":"expired"},
  {"id":14,"document_type":"EORI document","status":"pending","version":1,
   "created_at":"2026-12-01T08:00:00Z","expiry_status":"expired"}
])";

} // namespace

// Qt Test runs init() and cleanup() around each test function and each data row, so a row starts
// with a new server, a new store and no screens. A slot ending in _data feeds the slot of the same
// name without the suffix. Tests seed the server first, then open a screen, then act on it through
// root() and read the server's request log or the store. Q_OBJECT in a .cpp needs the .moc include
// at the end of the file.
class TestProfileDocuments : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void documentRules_data();
    void documentRules();
    void expiryLabel_data();
    void expiryLabel();
    void wholeNumber_data();
    void wholeNumber();
    void cropMaths_data();
    void cropMaths();
    void orientationApplied_data();
    void orientationApplied();
    void cropRefusesWhatIsNoPicture();

    void documentsListedNewestFirst();
    void uploadControlsBusy();
    void resubmitKeepsTypeAndAsksExpiry();
    void cancelledStepsSendNothing();
    void previewDownloads_data();
    void previewDownloads();
    void compactUploadsThroughFloatingButton();
    void demoSeedHasReviewStates();

    void profileFillsAndSaves();
    void wholeNumberFieldsRefused_data();
    void wholeNumberFieldsRefused();
    void profileRefillsForAnotherCompany();
    void profileResubmitRule();
    void previewShowsTheCut();
    void pictureUploadedAsJpg_data();
    void pictureUploadedAsJpg();
    void emptyPictureEndsFlow();

    void screenshots();

    void documentRowsShowTheFocusRing_data();
    void documentRowsShowTheFocusRing();
    void documentRowsAreNoStops_data();
    void documentRowsAreNoStops();

private:
    // Replaces the documents of the signed-in company on the server and reloads the store. Call it
    // before opening a screen and before counting requests, as it also empties the request log.
    void seedDocuments(const char *json);
    VerificationDocumentsSettings *openDocuments(int width = 1500);
    ProfileScreen *openProfile(int width = 1500);
    // Waits until the named control is shown under root() and then clicks it, which lets a test
    // press a button that appears after an asynchronous step.
    void pressButton(const QString &name);
    // The settings screen wins when both are open. A test that goes from the settings screen to
    // the profile must reset the first, or lookups and snack checks run against the wrong window.
    QWidget *root() const { return screen ? static_cast<QWidget *>(screen.get()) : profile.get(); }

    // Declared first and therefore destroyed last: the screens below are built on this fixture's
    // state, and the flows hold a pointer to the file dialogs.
    std::unique_ptr<Fixture> fx;
    MemoryFileDialogs files;
    std::unique_ptr<SettingsScreen> screen;
    std::unique_ptr<ProfileScreen> profile;
};

void TestProfileDocuments::initTestCase()
{
    Kit::initialise();
}

// Theme, language and file dialogs are set process-wide, so what an earlier test changed is put
// back here before the next one builds a widget.
void TestProfileDocuments::init()
{
    Theme::instance().setBrightness(Brightness::light, false);
    LocalizationScope::instance().setLanguage(QStringLiteral("en"));
    fx = std::make_unique<Fixture>();
    fx->startSignedIn(1);
    // Assigning a fresh value drops the files, the chosen path and the recorded requests of the
    // test before, while the address handed to the flows stays the same.
    files = MemoryFileDialogs();
    DocumentFlows::setFileDialogs(&files);
}

// Teardown goes from user to used: first the flows let go of the dialogs, then the screens go, and
// last the fixture whose state they were built on. Resetting the fixture first would leave live
// widgets on a destroyed store.
void TestProfileDocuments::cleanup()
{
    DocumentFlows::setFileDialogs(nullptr);
    screen.reset();
    profile.reset();
    fx.reset();
}

void TestProfileDocuments::seedDocuments(const char *json)
{
    // The company is found by the id of the store's user, so somebody must be signed in by now;
    // init() signs in user 1.
    const qint64 companyId = fx->state->user()->company.id;
    // Users of the same company each carry a copy of it, so the loop goes on after a match.
    // Entries without a company object or without an id in it are passed over.
    for (boost::json::value &u : fx->server.collection("users")) {
        boost::json::value *company = u.as_object().if_contains("company");
        if (company && company->is_object() && company->as_object().contains("id") &&
            company->as_object().at("id").to_number<qint64>() == companyId) {
            company->as_object()["documents"] = TestSupport::value(json);
        }
    }
    // The edit above touches the server's data alone; the store learns of it through this reload,
    // which must finish before a screen reads the documents.
    TestSupport::await(fx->state->refreshAll());
    // Drops the sign-in and reload requests, so a later count or last() sees what the test itself
    // caused.
    fx->clearLogs();
}

// Goes the way a user does: the documents link is reached through the business tools tile, so the
// two clicks can't change places. The result is null if the page did not open, and it belongs to
// the screen, so it dies with screen.reset().
VerificationDocumentsSettings *TestProfileDocuments::openDocuments(int width)
{
    screen = makeScreen(*fx->state, width);
    clickOn(screen.get(), "settings-tile-business-tools");
    clickOn(screen.get(), "settings-link-documents");
    pump();
    return find<VerificationDocumentsSettings>(screen.get(), "verification-documents");
}

// The second constructor argument is true below 820, so 700 opens the compact form and 1500 the
// wide one. The returned pointer is owned by the profile member and becomes invalid when that is
// reset or another profile is opened.
ProfileScreen *TestProfileDocuments::openProfile(int width)
{
    profile = std::make_unique<ProfileScreen>(*fx->state, width < 820);
    profile->resize(width, 900);
    profile->show();
    (void)QTest::qWaitForWindowExposed(profile.get(), 2000);
    pump();
    return profile.get();
}

// On a timeout the macro returns from this helper and not from the test, with the control's name
// as the message. Without the wait, a button that is still being built would be looked up too
// early.
void TestProfileDocuments::pressButton(const QString &name)
{
    QTRY_VERIFY2(shown(root(), name), qPrintable(name));
    click(find(root(), name));
}

// The two resubmit columns differ on purpose: the documents page also takes replacements for
// expired documents, the profile just for rejected ones. The subtitle puts the status first and
// leaves out the lines it has no value for.
void TestProfileDocuments::documentRules_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("resubmit");
    QTest::addColumn<bool>("profileResubmit");
    QTest::addColumn<QString>("tile");
    QTest::newRow("rejected")
        << R"({"id":1,"status":"rejected","rejection_reason":"Blurred","original_name":"a.pdf"})"
        << true << true << "rejected\na.pdf\nReason: Blurred";
    QTest::newRow("approved, expired")
        << R"({"id":2,"status":"approved","expires_at":"2026-01-01","expiry_status":"expired"})"
        << true << false << "approved\nExpires: 2026-01-01 (expired)";
    // Expired without a date: the resubmit rule goes by the expiry status, while the subtitle has
    // no expiry line because there is no date to print.
    QTest::newRow("pending, expired")
        << R"({"id":3,"status":"pending","expiry_status":"expired"})" << true << false << "pending";
    // A document without a status counts as pending.
    QTest::newRow("pending") << R"({"id":4})" << false << false << "pending";
    // The underscore of the status is shown as a blank. A document under review can't be replaced
    // from either screen.
    QTest::newRow("under review") << R"({"id":5,"status":"in_review"})" << false << false
                                  << "in review";
}

void TestProfileDocuments::documentRules()
{
    QFETCH(QString, json);
    QFETCH(bool, resubmit);
    QFETCH(bool, profileResubmit);
    QFETCH(QString, tile);
    const CompanyDocument d = CompanyDocument::fromJson(TestSupport::object(json.toStdString()));
    QCOMPARE(Account::canResubmit(d), resubmit);
    QCOMPARE(Account::profileCanResubmit(d), profileResubmit);
    QCOMPARE(Account::tileSubtitle(d), tile);
}

// Two rules meet here: which types need an expiry date, judged from the type's text, and how a
// date is worded. A stored date is shown even if the type needs none.
void TestProfileDocuments::expiryLabel_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("needsExpiry");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("noPreview");
    QTest::newRow("not required") << R"({"id":1,"document_type":"VAT certificate"})" << false
                                  << "Expiry: not required"
                                  << "Preview is not available for this file type.";
    // The type is matched without regard to case. The notice for a file without preview lists the
    // MIME type and the size when they are known; the other rows have neither and keep the last
    // line alone.
    QTest::newRow("license in capitals")
        << R"({"id":2,"document_type":"Transport LICENSE","expires_at":"2027-05-01","mime_type":"text/plain","size_bytes":12})"
        << true << "Expires: 1 May 2027"
        << "text/plain\n12 bytes\nPreview is not available for this file type.";
    QTest::newRow("expired insurance")
        << R"({"id":3,"document_type":"Car insurance","expires_at":"2026-11-30","expiry_status":"expired"})"
        << true << "Expired: 30 Nov 2026"
        << "Preview is not available for this file type.";
    // The British spelling "Licence" does not count as a license, so no date is required. A date
    // that can't be parsed is passed through as it came instead of being dropped.
    QTest::newRow("date that does not parse")
        << R"({"id":4,"document_type":"Licence","expires_at":"end of May"})" << false
        << "Expires: end of May"
        << "Preview is not available for this file type.";
}

void TestProfileDocuments::expiryLabel()
{
    QFETCH(QString, json);
    QFETCH(bool, needsExpiry);
    QFETCH(QString, label);
    QFETCH(QString, noPreview);
    const CompanyDocument d = CompanyDocument::fromJson(TestSupport::object(json.toStdString()));
    QCOMPARE(Account::documentTypeNeedsExpiry(d.documentType), needsExpiry);
    QCOMPARE(Account::expiryLabel(d), label);
    QCOMPARE(Account::noPreviewSubtitle(d), noPreview);
}

// An invalid QVariant stands for text that is refused. Blanks around the number and a sign are
// accepted; a fraction, a word, an empty text and a blank between digits are not.
void TestProfileDocuments::wholeNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariant>("value");
    QTest::newRow("whole") << "42" << QVariant(qint64(42));
    QTest::newRow("blanks around") << "  7 " << QVariant(qint64(7));
    QTest::newRow("signed") << "-3" << QVariant(qint64(-3));
    QTest::newRow("plus") << "+5" << QVariant(qint64(5));
    QTest::newRow("fraction") << "1.5" << QVariant();
    QTest::newRow("word") << "ten" << QVariant();
    QTest::newRow("empty") << "" << QVariant();
    QTest::newRow("inner blank") << "1 000" << QVariant();
}

void TestProfileDocuments::wholeNumber()
{
    QFETCH(QString, text);
    QFETCH(QVariant, value);
    const std::optional<qint64> got = Account::wholeNumber(text);
    // Compared before the value, since toLongLong() on an invalid QVariant gives 0 and a refused
    // text could otherwise pass for a parsed zero.
    QCOMPARE(got.has_value(), value.isValid());
    if (got) {
        QCOMPARE(*got, value.toLongLong());
    }
}

// The frame is the largest rectangle of the given ratio that fits the picture, divided by the
// zoom. The offsets run from -1 to 1 over the room left beside it, with 0 in the centre. For 1000
// × 3000, ratio 1 and zoom 2 the frame is 500 × 500 and the room 500 × 2500, so dy 0.5 gives y =
// 2500 × 1.5 / 2 = 1875.
void TestProfileDocuments::cropMaths_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<double>("dx");
    QTest::addColumn<double>("dy");
    QTest::addColumn<QRect>("cut");
    const double cover = 16.0 / 7.0;
    // The width limits the frame: 4000 / (16 / 7) = 1750 high, which leaves 1250 and so 625 above
    // it.
    QTest::newRow("cover, centred")
        << QSize(4000, 3000) << cover << 1.0 << 0.0 << 0.0 << QRect(0, 625, 4000, 1750);
    QTest::newRow("square, zoom 2")
        << QSize(1000, 3000) << 1.0 << 2.0 << 0.0 << 0.0 << QRect(250, 1250, 500, 500);
    QTest::newRow("square, top") << QSize(1000, 3000) << 1.0 << 2.0 << 0.0 << -1.0
                                 << QRect(250, 0, 500, 500);
    QTest::newRow("square, bottom")
        << QSize(1000, 3000) << 1.0 << 2.0 << 0.0 << 1.0 << QRect(250, 2500, 500, 500);
    QTest::newRow("square, left") << QSize(1000, 3000) << 1.0 << 2.0 << -1.0 << 0.0
                                  << QRect(0, 1250, 500, 500);
    QTest::newRow("square, right")
        << QSize(1000, 3000) << 1.0 << 2.0 << 1.0 << 0.5 << QRect(500, 1875, 500, 500);
    // The height is 300 × 7 / 16 = 131.25 and the top (1000 - 131.25) / 2 = 434.375. Position and
    // size are rounded separately, to 434 and 131.
    QTest::newRow("tall picture, wide frame")
        << QSize(300, 1000) << cover << 1.0 << 0.0 << 0.0 << QRect(0, 434, 300, 131);
    // Here the height limits the frame: 900 / 3 = 300, pushed fully right to 1600 - 300 = 1300 and
    // fully up to 0.
    QTest::newRow("wide picture, square frame")
        << QSize(1600, 900) << 1.0 << 3.0 << 1.0 << -1.0 << QRect(1300, 0, 300, 300);
    // The side comes to 2 / 3 of a pixel and still has to give a cut of one whole pixel, inside a
    // picture only two pixels high.
    QTest::newRow("tiny picture") << QSize(3, 2) << 1.0 << 3.0 << 0.0 << 0.0 << QRect(1, 1, 1, 1);
    // The side is 101 / 1.3 = 77.69, rounded up to 78, and the offset 23.31, rounded down to 23.
    // Together they make exactly 101; one pixel more would reach outside the picture.
    QTest::newRow("rounding reaches the edge")
        << QSize(101, 101) << 1.0 << 1.3 << 1.0 << 1.0 << QRect(23, 23, 78, 78);
}

void TestProfileDocuments::cropMaths()
{
    QFETCH(QSize, picture);
    QFETCH(double, ratio);
    QFETCH(double, zoom);
    QFETCH(double, dx);
    QFETCH(double, dy);
    QFETCH(QRect, cut);
    const QRect got = Account::cropRect(picture, ratio, zoom, dx, dy);
    QCOMPARE(got, cut);
    // Checked apart from the expected rectangle, so a new row whose numbers were worked out
    // wrongly can't let a cut past the edge through.
    QVERIFY(QRect(QPoint(0, 0), picture).contains(got));
}

// The numbers are EXIF orientation values; 6 and 8 swap width and height, 3 keeps them. With 0 the
// picture must come out as stored.
void TestProfileDocuments::orientationApplied_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QSize>("upright");
    QTest::newRow("none") << 0 << QSize(300, 200);
    QTest::newRow("rotated 90") << 6 << QSize(200, 300);
    QTest::newRow("rotated 270") << 8 << QSize(200, 300);
    QTest::newRow("upside down") << 3 << QSize(300, 200);
}

void TestProfileDocuments::orientationApplied()
{
    QFETCH(int, orientation);
    QFETCH(QSize, upright);
    const QImage source = photo(QSize(300, 200));
    const QImage decoded = ImageCrop::decode(jpeg(source, orientation));
    QCOMPARE(decoded.size(), upright);
    // The red square in the top left corner of the stored picture moves with the rotation.
    const QPoint stored(24 + 6, 20 + 6);
    // The sample point is (30, 26) in the stored 300 × 200 picture. Orientation 6 takes it to
    // (173, 30), 8 to (26, 269) and 3 to (269, 173). Checking the size alone would not tell 6 from
    // 8.
    QPoint expected = stored;
    if (orientation == 6) {
        expected = QPoint(199 - stored.y(), stored.x());
    } else if (orientation == 8) {
        expected = QPoint(stored.y(), 299 - stored.x());
    } else if (orientation == 3) {
        expected = QPoint(299 - stored.x(), 199 - stored.y());
    }
    const QColor c = decoded.pixelColor(expected);
    // JPEG is lossy, so the colour is tested against wide limits and not for an exact red.
    QVERIFY2(c.red() > 150 && c.green() < 90, qPrintable(c.name()));
}

// Both inputs must end in ImageCropError with the same text. QFAIL is reached when nothing was
// thrown, and another type of exception would escape the handler and break the test.
void TestProfileDocuments::cropRefusesWhatIsNoPicture()
{
    try {
        ImageCrop::crop(QByteArray("%PDF-1.4 not a picture"), {});
        QFAIL("no error");
    } catch (const ImageCropError &e) {
        QCOMPARE(errorText(e), QStringLiteral("Bad state: Unsupported image file."));
    }
    // A picture that claims more pixels than allowed is refused before decoding, as one that
    // cannot be read.
    const QByteArray huge = QByteArray("P6\n16000 16000\n255\n") + QByteArray(64, '\x7f');
    try {
        ImageCrop::decode(huge);
        QFAIL("no error");
    } catch (const ImageCropError &e) {
        QCOMPARE(errorText(e), QStringLiteral("Bad state: Unsupported image file."));
    }
}

// Reads the order off the screen and not from the data, so it covers the sorting as well as the
// layout. The same page shows which documents offer a replacement and how type, version, reason
// and expiry are worded.
void TestProfileDocuments::documentsListedNewestFirst()
{
    seedDocuments(kDocuments);
    VerificationDocumentsSettings *page = openDocuments();
    QVERIFY(page);
    QTRY_VERIFY(find(page, "document-panel-14"));
    QList<int> order;
    QList<QWidget *> panels;
    // findChildren() follows the object tree, which says nothing about the position on screen and
    // includes hidden panels; hence the filter here and the sort below.
    for (auto *panel : page->findChildren<VerificationDocumentPanel *>()) {
        if (panel->isVisibleTo(page)) {
            panels.append(panel);
        }
    }
    // The positions are mapped to the page because a panel's own y is relative to its parent. This
    // orders the panels as long as they are stacked and no two share a y.
    std::sort(panels.begin(), panels.end(), [page](QWidget *a, QWidget *b) {
        return a->mapTo(page, QPoint()).y() < b->mapTo(page, QPoint()).y();
    });
    for (QWidget *p : panels) {
        // The 15 characters cut off are "document-panel-", which leaves the id. Renaming the
        // panels means changing this number, or toInt() gives 0.
        order.append(p->objectName().mid(15).toInt());
    }
    QCOMPARE(order, (QList<int>{14, 12, 11, 13}));
    // 12 may be replaced because it was rejected, 13 and 14 because they are expired, whatever
    // their review status. 11 is approved and has no expiry, so it has no such button.
    QVERIFY(find(page, "document-resubmit-12"));
    QVERIFY(find(page, "document-resubmit-13"));
    QVERIFY(find(page, "document-resubmit-14"));
    QVERIFY(!find(page, "document-resubmit-11"));
    QCOMPARE(find<ListTile>(page, "document-row-12")->title(),
             QStringLiteral("Transport License · v2"));
    QVERIFY(find<ListTile>(page, "document-row-12")
                ->subtitle()
                .endsWith("Reason: The scan is blurred."));
    QCOMPARE(find<StatusChip>(page, "document-review-12")->label(),
             QStringLiteral("Review: rejected"));
    QCOMPARE(find<StatusChip>(page, "document-expiry-13")->label(),
             QStringLiteral("Expired: 30 Nov 2026"));
}

// Runs a slow failing upload first and a real one after it. The failure shows that the page leaves
// its busy state on an error too, and the second upload shows that the controls work again.
void TestProfileDocuments::uploadControlsBusy()
{
    seedDocuments(kDocuments);
    VerificationDocumentsSettings *page = openDocuments();
    files.files.insert("/home/me/vat.pdf", QByteArray("%PDF-1.4 vat"));
    files.nextOpenPath = "/home/me/vat.pdf";
    // The delay keeps the request open long enough to look at the busy state. The override holds
    // for one request, so the second upload reaches the normal route.
    fx->server.overrideRoute("POST", "/api/company/documents",
                             delayed(jsonReply(R"({"message":"slow"})", 500), 400), 1);
    pressButton("documents-upload");
    QTRY_VERIFY(shown(root(), "document-type-vat-certificate"));
    QCOMPARE(find<ListTile>(root(), "document-type-insurance")->subtitle(),
             QStringLiteral("Expiry date required"));
    click(find(root(), "document-type-vat-certificate"));
    QTRY_VERIFY(page->isUploading());
    auto *upload = find<Button>(page, "documents-upload");
    QVERIFY(upload->isBusy());
    QVERIFY(!upload->isEnabled());
    // An upload under way also blocks the resubmit buttons of the listed documents, as they end in
    // the same POST.
    QVERIFY(!find<Button>(page, "document-resubmit-12")->isEnabled());
    // A second press while it runs sends nothing more.
    QTest::mouseClick(upload, Qt::LeftButton);
    QVERIFY(waitForSnack(root(), "slow"));
    QTRY_VERIFY(!page->isUploading());
    QVERIFY(find<Button>(page, "documents-upload")->isEnabled());
    QVERIFY(find<Button>(page, "document-resubmit-12")->isEnabled());
    // One request in spite of two presses: the second one hit a disabled button.
    QCOMPARE(fx->count("POST", "/company/documents"), 1);

    // Then a real upload: the list follows the store.
    files.nextOpenPath = "/home/me/vat.pdf";
    pressButton("documents-upload");
    QTRY_VERIFY(shown(root(), "document-type-vat-certificate"));
    click(find(root(), "document-type-vat-certificate"));
    QVERIFY(waitForSnack(root(), "Document uploaded."));
    // The failed attempt is in the log as well, so the last entry is the one to look at.
    const DevRequest sent = fx->server.requestsTo("POST", "/api/company/documents").last();
    QCOMPARE(sent.field("document_type").value_or(""), QStringLiteral("VAT certificate"));
    // A VAT certificate needs no date and replaces nothing. Both fields must then be missing from
    // the form and not be sent empty.
    QVERIFY(!sent.field("expires_at"));
    QVERIFY(!sent.field("replaces_document_id"));
    QCOMPARE(sent.parts.last().name, QByteArray("document"));
    // Just the file's name goes to the server, without the folder it was picked from.
    QCOMPARE(*sent.parts.last().filename, QByteArray("vat.pdf"));
    // Four seeded documents and the new one. The check allows more than five, because
    // findChildren() also counts panels that are hidden or about to be deleted.
    QTRY_COMPARE(page->findChildren<VerificationDocumentPanel *>().size() >= 5, true);
}

// A replacement keeps the type of the document it replaces, so the type sheet is left out. The
// date is still asked for when the type needs one, and the old document's id travels with the
// upload.
void TestProfileDocuments::resubmitKeepsTypeAndAsksExpiry()
{
    seedDocuments(kDocuments);
    VerificationDocumentsSettings *page = openDocuments();
    files.files.insert("/tmp/licence-new.jpg", jpeg(photo({40, 30})));
    files.nextOpenPath = "/tmp/licence-new.jpg";
    pressButton("document-resubmit-12");
    // "License" in the type asks for a date first; no type sheet.
    QTRY_VERIFY(topContent<DatePickerDialog>(root()));
    QVERIFY(!find(root(), "document-type-sheet"));
    auto *picker = topContent<DatePickerDialog>(root());
    // The picker proposes a date 365 days ahead and allows up to 3650. Accepting it untouched is
    // why the same 365 days are expected in the request below.
    QCOMPARE(picker->selectedDate(), QDate::currentDate().addDays(365));
    QCOMPARE(picker->lastDate(), QDate::currentDate().addDays(3650));
    picker->accept();
    QVERIFY(waitForSnack(root(), "Replacement submitted."));
    const DevRequest sent = fx->server.requestsTo("POST", "/api/company/documents").last();
    QCOMPARE(sent.field("document_type").value_or(""), QStringLiteral("Transport License"));
    QCOMPARE(sent.field("expires_at").value_or(""),
             QDate::currentDate().addDays(365).toString("yyyy-MM-dd"));
    QCOMPARE(sent.field("replaces_document_id").value_or(""), QStringLiteral("12"));
    QVERIFY(page);
}

// Leaves the flow at each of its steps in turn: type, date, file choice and file content. The
// steps share one page, so a flow that did not end properly would get in the way of the next.
void TestProfileDocuments::cancelledStepsSendNothing()
{
    seedDocuments(kDocuments);
    openDocuments();
    // Dismissed type sheet.
    pressButton("documents-upload");
    QTRY_VERIFY(shown(root(), "document-type-insurance"));
    // The sheet has to be gone before the next press, which would otherwise meet the overlay and
    // not the upload button.
    topEntry(root())->dismiss();
    // Cancelled date for a type that needs one.
    pressButton("documents-upload");
    QTRY_VERIFY(shown(root(), "document-type-insurance"));
    click(find(root(), "document-type-insurance"));
    QTRY_VERIFY(topContent<DatePickerDialog>(root()));
    topEntry(root())->close();
    // No file chosen, then an empty file.
    pressButton("documents-upload");
    QTRY_VERIFY(shown(root(), "document-type-eori-document"));
    click(find(root(), "document-type-eori-document"));
    // The first request for a file in this test: neither the dismissed sheet nor the closed date
    // picker got as far as the file dialog. No path is set yet, so this choice ends without a
    // file.
    QTRY_COMPARE(files.requests.size(), 1);
    files.files.insert("/tmp/empty.pdf", QByteArray());
    files.nextOpenPath = "/tmp/empty.pdf";
    pressButton("documents-upload");
    QTRY_VERIFY(shown(root(), "document-type-eori-document"));
    click(find(root(), "document-type-eori-document"));
    QTRY_COMPARE(files.requests.size(), 2);
    // That something was not sent can be checked only once pending work is done; without this the
    // zero below could just be early.
    settle(*fx);
    QCOMPARE(fx->count("POST", "/company/documents"), 0);
    // Giving up is no error, so no message is shown, for the empty file neither.
    QCOMPARE(snackText(root()), QString());
}

// The path column is what the server must see. Without a download URL the path is built from the
// document's id; a relative URL is put under /api, and an absolute one is used as it is.
void TestProfileDocuments::previewDownloads_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("view");
    QTest::addColumn<bool>("authorized");
    QTest::newRow("picture, own path")
        << R"({"id":31,"document_type":"Insurance","mime_type":"image/png","original_name":"ins.png"})"
        << "/api/company/documents/31/download"
        << "document-preview-image" << true;
    QTest::newRow("pdf by its URL")
        << R"({"id":32,"document_type":"VAT certificate","mime_type":"application/pdf","download_url":"/files/vat-32.pdf"})"
        << "/api/files/vat-32.pdf"
        << "document-preview-pdf" << true;
    // Another origin (another host name for the same server) never gets the token.
    QTest::newRow("pdf on another origin")
        << R"({"id":34,"document_type":"Insurance","mime_type":"application/pdf","download_url":"{other}/files/ins-34.pdf"})"
        << "/files/ins-34.pdf"
        << "document-preview-pdf" << false;
    QTest::newRow("no preview") << R"({"id":33,"document_type":"EORI document"})"
                                << "/api/company/documents/33/download"
                                << "document-preview-none" << true;
}

void TestProfileDocuments::previewDownloads()
{
    QFETCH(QString, document);
    QFETCH(QString, path);
    QFETCH(QString, view);
    QFETCH(bool, authorized);
    QString origin = fx->server.origin();
    document.replace("{other}", origin.replace("127.0.0.1", "localhost"));
    seedDocuments(("[" + document + "]").toUtf8().constData());
    // The reply is a PNG for the PDF rows as well. Those rows check which view is opened and which
    // headers are sent, not how a PDF is drawn.
    fx->server.overrideRoute("GET", path, TestSupport::pngReply(Qt::darkGreen, {40, 30}));
    VerificationDocumentsSettings *page = openDocuments();
    // Each row's JSON starts with {"id":NN, so the two digits at position 6 are the id. A row with
    // another first key or a longer id would look for the wrong button.
    const QString id = document.mid(6, 2);
    pressButton("document-preview-" + id);
    QTRY_VERIFY(shown(root(), view));
    const DevRequest sent = fx->server.requestsTo("GET", path).last();
    QCOMPARE(sent.header("Authorization").startsWith("Bearer "), authorized);
    if (view == "document-preview-image") {
        // Half to five times the fitted picture.
        auto *image = find<ImageViewer>(root(), view);
        // Values far outside the range are held at its ends, and the ends depend on the fitted
        // zoom and not on fixed numbers.
        image->setZoom(100);
        QCOMPARE(image->zoom(), image->fitZoom() * 5);
        image->setZoom(0);
        QCOMPARE(image->zoom(), image->fitZoom() * 0.5);
    }
    if (view == "document-preview-none") {
        QCOMPARE(find<ListTile>(root(), view)->title(), QStringLiteral("EORI document"));
        QCOMPARE(find<ListTile>(root(), view)->subtitle(),
                 QStringLiteral("Preview is not available for this file type."));
    }
    QVERIFY(page);
}

// At a width of 700 the button in the page gives way to the floating one, and both must lead to
// the same type sheet. Nothing is seeded, so the notice for an empty list is covered too.
void TestProfileDocuments::compactUploadsThroughFloatingButton()
{
    VerificationDocumentsSettings *page = openDocuments(700);
    QVERIFY(page);
    QVERIFY(page->isCompact());
    QVERIFY(!shown(page, "documents-upload"));
    QVERIFY(shown(page, "documents-upload-fab"));
    QTRY_VERIFY(shown(page, "documents-empty"));
    pressButton("documents-upload-fab");
    QTRY_VERIFY(shown(root(), "document-type-vat-certificate"));
}

void TestProfileDocuments::demoSeedHasReviewStates()
{
    // The seed is merged into the server first, then the documents are applied, then the store
    // reloads; the store's user shows them only after the last step.
    fx->server.mergeSeed(QStringLiteral("demo_documents"));
    applySeededDocuments(fx->server);
    TestSupport::await(fx->state->refreshAll());
    QStringList states;
    for (const CompanyDocument &d : fx->state->user()->company.documents) {
        // A document without an expiry status is written as "-", so a missing value can't be taken
        // for an empty one.
        states.append(d.status + "/" + d.expiryStatus.value_or("-"));
    }
    QCOMPARE(states,
             (QStringList{"approved/-", "rejected/valid", "approved/expired", "pending/-"}));
}

// Follows the form from the loaded company to the PUT body: the blanks around values are trimmed
// for the request but stay in the fields.
void TestProfileDocuments::profileFillsAndSaves()
{
    ProfileScreen *screen_ = openProfile();
    QCOMPARE(screen_->field("company_name")->text(), QStringLiteral("Alpentrans Logistics"));
    QCOMPARE(screen_->field("fleet_size")->text(), QStringLiteral("42"));
    QVERIFY(screen_->loadedCompanyId());
    screen_->field("website")->setText("");
    screen_->field("company_name")->setText("  AlpenTrans Logistics GmbH ");
    screen_->field("fleet_size")->setText(" 44 ");
    screen_->field("years_in_business")->setText("");
    pressButton("profile-save");
    QVERIFY(waitForSnack(root(), "Profile saved."));
    const boost::json::object body = fx->lastBody("PUT", "/company");
    // A list comparison takes order and completeness into account, so a new profile field has to
    // be added here in its place in the request.
    QCOMPARE(
        Fixture::keys(body),
        (QStringList{"company_name", "vat_number", "eori_number", "address", "country", "city",
                     "phone", "email", "website", "about", "fleet_size", "years_in_business"}));
    QCOMPARE(compact(body.at("company_name")), QStringLiteral("\"AlpenTrans Logistics GmbH\""));
    // An emptied text field is sent as an empty string, an emptied number field as null. compact()
    // keeps the JSON type visible: 44 is a number, while a text would carry quotes.
    QCOMPARE(compact(body.at("website")), QStringLiteral("\"\""));
    QCOMPARE(compact(body.at("fleet_size")), QStringLiteral("44"));
    QCOMPARE(compact(body.at("years_in_business")), QStringLiteral("null"));
    // The typed text stays as typed after the store took the reply.
    QCOMPARE(screen_->field("company_name")->text(),
             QStringLiteral("  AlpenTrans Logistics GmbH "));
    QTRY_VERIFY(!screen_->isSaving());
}

void TestProfileDocuments::wholeNumberFieldsRefused_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    QTest::newRow("fleet size fraction") << "fleet_size"
                                         << "12.5";
    QTest::newRow("fleet size word") << "fleet_size"
                                     << "many";
    QTest::newRow("years with unit") << "years_in_business"
                                     << "12 years";
}

// A refused number holds back the whole save, not just its own field. The second half shows that
// the refusal leaves the form usable.
void TestProfileDocuments::wholeNumberFieldsRefused()
{
    QFETCH(QString, key);
    QFETCH(QString, text);
    ProfileScreen *screen_ = openProfile();
    screen_->field(key)->setText(text);
    pressButton("profile-save");
    QTRY_COMPARE(screen_->field(key)->errorText(), QStringLiteral("Enter a whole number."));
    // The error text appears first; settling afterwards makes sure that no request follows it.
    settle(*fx);
    QCOMPARE(fx->count("PUT", "/company"), 0);
    // Typing again clears the message, and a whole number is sent.
    screen_->field(key)->setText("12");
    QVERIFY(!screen_->field(key)->hasError());
    pressButton("profile-save");
    QTRY_COMPARE(fx->count("PUT", "/company"), 1);
    QCOMPARE(compact(fx->lastBody("PUT", "/company").at(key.toStdString())), QStringLiteral("12"));
}

// The form is filled when the company's id changes and not on each store change. Otherwise a
// refresh in the background would wipe out what the user is typing.
void TestProfileDocuments::profileRefillsForAnotherCompany()
{
    ProfileScreen *screen_ = openProfile();
    screen_->field("about")->setText("typed, not saved");
    // A store change of the same company keeps what was typed.
    TestSupport::await(fx->state->refreshAll());
    pump();
    QCOMPARE(screen_->field("about")->text(), QStringLiteral("typed, not saved"));
    // Another user with another company refills the form.
    TestSupport::await(fx->state->logout());
    fx->startSignedIn(2);
    // After the logout there is no user for a while, so the null check comes first in the
    // condition that is tried again and again.
    QTRY_VERIFY(fx->state->user() && screen_->loadedCompanyId() == fx->state->user()->company.id);
    // The form must show the second user's company, and the unsaved text of the first must not be
    // carried over to it.
    QCOMPARE(screen_->field("company_name")->text(), fx->state->user()->company.companyName);
    QVERIFY(screen_->field("about")->text() != QStringLiteral("typed, not saved"));
}

// The document rows of the verification page and of the profile are Tab stops; the keyboard
// on one shows the kit's focus ring, by at least 3 : 1 against the row and its panel.
void TestProfileDocuments::documentRowsShowTheFocusRing_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("row");
    QTest::addColumn<bool>("dark");
    QTest::newRow("verification document's preview") << "documents"
                                                     << "document-preview-12" << false;
    QTest::newRow("verification document's preview, dark") << "documents"
                                                           << "document-preview-14" << true;
    QTest::newRow("profile document") << "profile"
                                      << "profile-document-13" << false;
}

void TestProfileDocuments::documentRowsShowTheFocusRing()
{
    QFETCH(QString, page);
    QFETCH(QString, row);
    QFETCH(bool, dark);
    // The theme is set before the page is built, so the ring is measured against the colours of
    // that theme from the start.
    Theme::instance().setBrightness(dark ? Brightness::dark : Brightness::light, false);
    seedDocuments(kDocuments);
    QWidget *shown =
        page == QLatin1String("profile") ? static_cast<QWidget *>(openProfile()) : openDocuments();
    QVERIFY(shown);
    // Keyboard focus needs an active window; in an inactive one the probe could not put the focus
    // on the row.
    shown->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(shown->window()));
    QWidget *tile = nullptr;
    // The lookup is repeated inside the condition, so tile holds the last row found and is not
    // null once the wait has succeeded.
    QTRY_VERIFY((tile = find(shown, row)) && tile->isVisible());
    const FocusRingProbe::Result ring = FocusRingProbe::probe(tile);
    QVERIFY2(ring.contrast >= 3.0, qPrintable(ring.failure));
}

// Both layouts are covered, as 700 gives the compact page and 1500 the wide one.
void TestProfileDocuments::documentRowsAreNoStops_data()
{
    QTest::addColumn<int>("width");
    QTest::newRow("wide") << 1500;
    QTest::newRow("narrow") << 700;
}

// A document's row does nothing when pressed, so it is no stop and no control to a screen
// reader: Tab goes from one row's eye to the next, and the eye previews.
void TestProfileDocuments::documentRowsAreNoStops()
{
    QFETCH(int, width);
    seedDocuments(kDocuments);
    VerificationDocumentsSettings *page = openDocuments(width);
    QVERIFY(page);
    page->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(page->window()));
    QTRY_VERIFY(find(page, "document-row-14") && find(page, "document-row-14")->isVisible());
    for (const char *id : {"11", "12", "13", "14"}) {
        QWidget *row = find(page, QStringLiteral("document-row-") + id);
        QVERIFY(row);
        QCOMPARE(row->focusPolicy(), Qt::NoFocus);
        QVERIFY(row->cursor().shape() != Qt::PointingHandCursor);
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(row);
        // Focus policy and accessibility are checked separately: a widget that takes no focus
        // could still be announced as focusable or offer a press action to a screen reader.
        QVERIFY(!node->state().focusable);
        QVERIFY2(!node->actionInterface() || node->actionInterface()->actionNames().isEmpty(),
                 qPrintable(node->actionInterface()->actionNames().join(QLatin1Char('|'))));
    }
    QWidget *eye = find(page, "document-preview-11");
    // Starts at the eye of 11. A single Tab must land on the eye of 13, the next older document;
    // had the row in between been a stop, the focus would be there. 11 has no resubmit button that
    // could come first.
    eye->setFocus(Qt::TabFocusReason);
    QTest::keyClick(eye, Qt::Key_Tab);
    // (newest first: the insurance of September follows the VAT certificate of October)
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("document-preview-13"));
    QAccessibleInterface *named =
        QAccessible::queryAccessibleInterface(QApplication::focusWidget());
    QCOMPARE(int(named->role()), int(QAccessible::Button));
    QCOMPARE(named->text(QAccessible::Name), QStringLiteral("Preview"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // Document 13 has no download URL, so the request goes to the path made from its id. The count
    // of one also shows that Return pressed the button once.
    QTRY_COMPARE(fx->server.requestsTo("GET", "/api/company/documents/13/download").size(), 1);
}

// The profile is stricter than the documents page: 12 was rejected and can be replaced, while 13
// and 14, which are merely expired, can't. Their panels are awaited first, since a missing button
// proves nothing before the list is there.
void TestProfileDocuments::profileResubmitRule()
{
    seedDocuments(kDocuments);
    ProfileScreen *screen_ = openProfile();
    QTRY_VERIFY(find(screen_, "profile-document-14"));
    QVERIFY(find(screen_, "profile-resubmit-12"));
    QVERIFY(!find(screen_, "profile-resubmit-13"));
    QVERIFY(!find(screen_, "profile-resubmit-14"));
    QCOMPARE(find<ListTile>(screen_, "profile-document-13")->subtitle(),
             QStringLiteral("approved\nExpires: 2026-11-30 (expired)\ncover.pdf"));
}

// Ties three results together: the rectangle the preview shows, the one cropRect() works out and
// the pixels in the saved JPEG. The picture is stored sideways, so a step that ignored the
// orientation would cut elsewhere.
void TestProfileDocuments::previewShowsTheCut()
{
    const QImage source = photo(QSize(900, 600));
    const QByteArray bytes = jpeg(source, 6); // stored sideways: 600 × 900 upright
    openProfile();
    auto *dialog = new ImageCropDialog("Edit cover", bytes, 16.0 / 7.0, 1600, 700);
    OverlayEntry *entry = OverlayHost::of(profile.get())->showDialog(dialog);
    // The picture is decoded after the dialog opens, so the sliders are touched only when loading
    // is over.
    QTRY_VERIFY(!dialog->isLoading());
    pump();
    // Each arrow key moves a slider by one of its 20 steps.
    press(find(dialog, "crop-zoom"), Qt::Key_Right, 10);
    press(find(dialog, "crop-horizontal"), Qt::Key_Left, 5);
    press(find(dialog, "crop-vertical"), Qt::Key_Right, 7);
    QCOMPARE(dialog->zoom(), 2.0);
    QCOMPARE(dialog->offsetX(), -0.5);
    // Steps of 0.1 have no exact binary form, so the offset is compared with a small tolerance.
    QVERIFY(qAbs(dialog->offsetY() - 0.7) < 1e-9);
    // The unzoomed frame is 600 × 262.5, at zoom 2 it is 300 × 131.25. Offset -0.5 puts the left
    // edge at 300 × 0.5 / 2 = 75 and 0.7 the top at 768.75 × 1.7 / 2 = 653.4, so the cut is 300 ×
    // 131 at (75, 653).
    const QRect expected =
        Account::cropRect(QSize(600, 900), 16.0 / 7.0, 2, -0.5, dialog->offsetY());
    QCOMPARE(dialog->preview()->shownRect(), expected);
    click(find(dialog, "crop-save"));
    // The cut runs while the dialog stays open: Save shows as busy and Cancel is locked until the
    // result is there.
    QVERIFY(dialog->isSaving());
    QVERIFY(find<Button>(dialog, "crop-save")->isBusy());
    QVERIFY(!find<Button>(dialog, "crop-cancel")->isEnabled());
    QCoro::Task<QVariant> waiting = entry->result();
    const QVariant answer = TestSupport::await(std::move(waiting));
    const QImage out = QImage::fromData(answer.toByteArray(), "JPEG");
    QCOMPARE(out.size(), QSize(1600, 700));
    // The saved picture is the previewed rectangle of the upright picture.
    const QImage upright = ImageCrop::decode(bytes);
    // The same rectangle is cut and scaled here by hand, as a reference that does not go through
    // the dialog.
    const QImage want =
        upright.copy(expected).scaled(1600, 700, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // A grid of 27 × 12 points is compared, 324 in all. Each adds its red, green and blue
    // differences, so the limit of 15 means about 5 per channel: room for JPEG and scaling losses,
    // but not for a shifted cut.
    double diff = 0;
    int samples = 0;
    for (int y = 20; y < 700; y += 60) {
        for (int x = 20; x < 1600; x += 60) {
            const QColor a = out.pixelColor(x, y);
            const QColor b = want.pixelColor(x, y);
            diff += std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                    std::abs(a.blue() - b.blue());
            ++samples;
        }
    }
    QVERIFY2(diff / samples < 15, qPrintable(QString::number(diff / samples)));
}

void TestProfileDocuments::pictureUploadedAsJpg_data()
{
    QTest::addColumn<bool>("cover");
    QTest::addColumn<QString>("picked");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("part");
    QTest::addColumn<QByteArray>("filename");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("message");
    // The upload is a newly written JPEG whatever was picked, so the name's ending is replaced by
    // .jpg, or added where there was none as in the next row.
    QTest::newRow("cover from a png name")
        << true << "/pics/holiday.png"
        << "/api/company/cover-picture" << QByteArray("cover_picture") << QByteArray("holiday.jpg")
        << QSize(1600, 700) << "Cover photo uploaded.";
    QTest::newRow("company picture without extension")
        << false << "/pics/logo"
        << "/api/company/profile-picture" << QByteArray("profile_picture") << QByteArray("logo.jpg")
        << QSize(640, 640) << "Profile photo uploaded.";
}

void TestProfileDocuments::pictureUploadedAsJpg()
{
    QFETCH(bool, cover);
    QFETCH(QString, picked);
    QFETCH(QString, path);
    QFETCH(QByteArray, part);
    QFETCH(QByteArray, filename);
    QFETCH(QSize, size);
    QFETCH(QString, message);
    // The stored bytes are a JPEG even under the .png name, so the picture must be recognised by
    // its content and not by its ending.
    files.files.insert(picked, jpeg(photo(QSize(1200, 800)), 1));
    files.nextOpenPath = picked;
    ProfileScreen *screen_ = openProfile();
    pressButton(cover ? "profile-edit-cover" : "profile-edit-picture");
    QTRY_VERIFY(topContent<ImageCropDialog>(root()));
    // Saved at once with the untouched frame. The cover cut of 1200 × 800 is 1200 × 525 and gets
    // enlarged to 1600 × 700; the square one is 800 × 800 and shrinks to 640 × 640.
    pressButton("crop-save");
    QVERIFY(waitForSnack(root(), message));
    const DevRequest sent = fx->server.requestsTo("POST", path).last();
    QCOMPARE(sent.parts.size(), 1);
    QCOMPARE(sent.parts.first().name, part);
    QCOMPARE(*sent.parts.first().filename, filename);
    QBuffer buffer;
    buffer.setData(sent.parts.first().data);
    buffer.open(QIODevice::ReadOnly);
    // The format is read from the bytes sent, which shows that the .jpg name tells the truth about
    // the content.
    QCOMPARE(QImageReader::imageFormat(&buffer), QByteArray("jpeg"));
    QCOMPARE(QImage::fromData(sent.parts.first().data).size(), size);
    QTRY_VERIFY(!screen_->isUploading());
    const Company &company = fx->state->user()->company;
    // The store has taken the server's reply, so the new picture's address is there without a
    // reload.
    QVERIFY((cover ? company.coverPictureUrl : company.profilePictureUrl).has_value());
}

void TestProfileDocuments::emptyPictureEndsFlow()
{
    files.files.insert("/pics/empty.jpg", QByteArray());
    files.nextOpenPath = "/pics/empty.jpg";
    openProfile();
    pressButton("profile-edit-cover");
    // Waits until the file was asked for, so the checks below come after the flow had its chance
    // to open the crop dialog or to send something.
    QTRY_COMPARE(files.requests.size(), 1);
    settle(*fx);
    QVERIFY(!topEntry(root()));
    QCOMPARE(fx->count("POST", "/company/cover-picture"), 0);
}

// Takes the pictures of both pages in the light and the dark theme, plus one in German. One screen
// is open at a time, and each is dropped before the next so that root() finds the right one.
void TestProfileDocuments::screenshots()
{
    seedDocuments(kDocuments);
    for (const bool dark : {false, true}) {
        Theme::instance().setBrightness(dark ? Brightness::dark : Brightness::light, false);
        const QString look = dark ? "dark" : "light";
        openDocuments(1500);
        QTRY_VERIFY(find(root(), "document-panel-14"));
        VARNEL_SCREENSHOT(*screen, QStringLiteral("documents_wide_%1.png").arg(look));
        // Needed before the profile is opened, at the latest: while the settings screen exists,
        // root() returns it, and the crop dialog would be looked for there.
        screen.reset();
        openDocuments(700);
        QTRY_VERIFY(find(root(), "document-panel-14"));
        VARNEL_SCREENSHOT(*screen, QStringLiteral("documents_narrow_%1.png").arg(look));
        screen.reset();
        openProfile(1500);
        VARNEL_SCREENSHOT(*profile, QStringLiteral("profile_wide_%1.png").arg(look));
        auto *scroll = find<ScrollArea>(profile.get(), "profile-scroll");
        // The documents are at the lower end of the profile, so the page is scrolled down for this
        // picture and back up afterwards to reach the cover's button.
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        pump();
        VARNEL_SCREENSHOT(*profile, QStringLiteral("profile_documents_%1.png").arg(look));
        scroll->verticalScrollBar()->setValue(0);
        files.files.insert("/pics/photo.jpg", jpeg(photo(QSize(1600, 1100)), 0));
        files.nextOpenPath = "/pics/photo.jpg";
        pressButton("profile-edit-cover");
        QTRY_VERIFY(topContent<ImageCropDialog>(root()));
        QTRY_VERIFY(!topContent<ImageCropDialog>(root())->isLoading());
        // Four steps give a zoom of 1.4 and a vertical offset of 0.4, so the picture shows a moved
        // frame and not the starting position.
        press(find(root(), "crop-zoom"), Qt::Key_Right, 4);
        press(find(root(), "crop-vertical"), Qt::Key_Right, 4);
        pump();
        VARNEL_SCREENSHOT(*profile, QStringLiteral("crop_dialog_%1.png").arg(look));
        // Closes the crop dialog before the profile under it is destroyed, which ends the upload
        // flow that is waiting for an answer.
        topEntry(root())->close();
        profile.reset();
        openProfile(700);
        VARNEL_SCREENSHOT(*profile, QStringLiteral("profile_compact_%1.png").arg(look));
        profile.reset();
    }
    // The language is changed while no screen is open, so the profile is built in German from the
    // start. It is set back to English at the end, since it outlives the test.
    LocalizationScope::instance().setLanguage("de");
    Theme::instance().setBrightness(Brightness::light, false);
    openProfile(1500);
    VARNEL_SCREENSHOT(*profile, QStringLiteral("profile_wide_de.png"));
    profile.reset();
    LocalizationScope::instance().setLanguage("en");
}

VARNEL_TEST_MAIN(TestProfileDocuments)

} // namespace tst_profile_documents

#include "tst_profile_documents.moc"
