// One bad item in each list a screen loads, against the in-process stand-in: where the list is
// read leniently the other items stay on screen; where one bad item fails the load, the
// screen shows the failure with its retry (never an empty list), and the retry brings the
// list back once the server answers well again.

#include "core/app_state_fixture.h"
#include "features/admin/admin_screen.h"
#include "features/billing/advertisements_screen.h"
#include "features/billing/billing_screen.h"
#include "features/feedback/feedback_screen.h"
#include "features/posts/my_posts_screen.h"
#include "features/support/support_screen.h"
#include "l10n/localization_scope.h"
#include "platform/file_dialogs.h"
#include "platform/url_launcher.h"
#include "ui/button.h"
#include "ui/icon_button.h"
#include "ui/kit.h"
#include "ui/text_label.h"

#include <QTest>

namespace tst_one_bad_item {

using namespace StoreTest;

namespace {

// A load of the signed-in company's own, as "/my/loads" lists it.
const char *const kGoodLoad =
    R"({"id":901,"reference_number":"VL-GOOD","origin_country":"Germany","origin_city":"Munich",)"
    R"("destination_country":"Austria","destination_city":"Vienna","equipment_type":"Reefer",)"
    R"("status":"open","pickup_at":"2027-03-05 08:00:00","expires_at":"2027-03-09 18:00:00"})";

// Gathers the texts of the labels, then of the buttons, anywhere below root. isVisibleTo(window)
// leaves out widgets hidden inside the window, such as a page that is not the current one. Icon
// buttons are not read, so their tooltips never count as shown text.
QStringList shownTexts(QWidget *root)
{
    QStringList out;
    for (TextLabel *label : root->findChildren<TextLabel *>()) {
        if (label->isVisibleTo(root->window())) {
            out << label->fullText();
        }
    }
    for (Button *button : root->findChildren<Button *>()) {
        if (button->isVisibleTo(root->window())) {
            out << button->text();
        }
    }
    return out;
}

// A case-sensitive substring match within one label or button, so "VL-GOOD" is found inside a
// longer line, but a text split over two labels is not. An empty text would match any shown
// widget, so callers pass a non-empty one.
bool shows(QWidget *root, const QString &text)
{
    for (const QString &shown : shownTexts(root)) {
        if (shown.contains(text)) {
            return true;
        }
    }
    return false;
}

// The shown control that retries: a button labelled Retry or Refresh, or (console, support)
// with the failure's text; else the app bar's Refresh, the only retry some screens have.
QWidget *retryControl(QWidget *root, const QString &failure)
{
    for (Button *button : root->findChildren<Button *>()) {
        if (button->isVisibleTo(root->window()) &&
            (button->text() == QLatin1String("Retry") ||
             button->text() == QLatin1String("Refresh") || button->text() == failure)) {
            return button;
        }
    }
    // Tried only after the labelled buttons. A disabled widget ignores a click, so a disabled
    // Refresh does not count, and the polling caller looks again until it is enabled.
    for (IconButton *button : root->findChildren<IconButton *>()) {
        if (button->isVisibleTo(root->window()) && button->isEnabled() &&
            button->toolTip() == QLatin1String("Refresh")) {
            return button;
        }
    }
    return nullptr;
}

} // namespace

// Runs one scenario per data row: init() builds a fresh fixture, oneBadItem() replaces one GET
// route's reply and opens the row's screen on it, and cleanup() drops the fixture. The launcher
// and the file dialogs are shared by the rows.
class TestOneBadItem : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void oneBadItem_data();
    void oneBadItem();

private:
    std::unique_ptr<QWidget> makeScreen(const QString &screen);

    // The screens are built on *fx->state, so a screen has to be destroyed before this is reset.
    // oneBadItem() ensures it by holding the screen in a local, which is gone before cleanup()
    // runs, even when a check fails and returns early.
    std::unique_ptr<Fixture> fx;
    RecordingUrlLauncher launcher;
    MemoryFileDialogs files;
};

void TestOneBadItem::initTestCase()
{
    Kit::initialise();
}

void TestOneBadItem::init()
{
    // Button labels, failures and empty-list texts are compared as English strings.
    LocalizationScope::instance().setLanguage(QStringLiteral("en"));
    fx = std::make_unique<Fixture>();
    for (const char *seed : {"billing", "demo_support", "demo_admin_support"}) {
        fx->server.mergeSeed(QString::fromLatin1(seed));
    }
}

void TestOneBadItem::cleanup()
{
    fx.reset();
}

// A name without a branch here falls through to the console, so a new screen needs its own branch
// or its rows would run against AdminScreen.
std::unique_ptr<QWidget> TestOneBadItem::makeScreen(const QString &screen)
{
    if (screen == QLatin1String("my posts")) {
        return std::make_unique<MyPostsScreen>(*fx->state, [] {});
    }
    if (screen == QLatin1String("billing")) {
        return std::make_unique<BillingScreen>(*fx->state, nullptr, false, &launcher);
    }
    if (screen == QLatin1String("advertising")) {
        return std::make_unique<AdvertisementsScreen>(*fx->state, nullptr, false, &launcher,
                                                      &files);
    }
    if (screen == QLatin1String("support")) {
        return std::make_unique<SupportScreen>(*fx->state, nullptr, false, &files);
    }
    if (screen == QLatin1String("feedback")) {
        return std::make_unique<FeedbackScreen>(*fx->state, nullptr, false);
    }
    return std::make_unique<AdminScreen>(*fx->state);
}

// In each row exactly one of failure and kept is filled, and oneBadItem() chooses its path by
// kept. The failure has to be the wording of the reader behind that route, as the rows for
// tickets, feedback and users differ from the general "A list item is not an object."
void TestOneBadItem::oneBadItem_data()
{
    QTest::addColumn<QString>("screen");
    QTest::addColumn<qint64>("user");
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("reply");
    // Empty: the list is read leniently and `kept` stays on screen.
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("kept");

    const QString good = QString::fromLatin1(kGoodLoad);
    // The 7 is dropped and load 901 after it must still appear by its reference number.
    QTest::newRow("my posts: an item that is not an object is skipped")
        << "my posts" << qint64(1) << "/api/my/loads"
        << QStringLiteral(R"({"data":[7,%1]})").arg(good) << ""
        << "VL-GOOD";
    // Unlike the 7 above, 902 is an object, but its origin_country is a number. That fails the
    // whole load, although the readable 901 comes before it.
    QTest::newRow("my posts: a load that cannot be read fails the load")
        << "my posts" << qint64(1) << "/api/my/loads"
        << QStringLiteral(R"({"data":[%1,{"id":902,"origin_country":5}]})").arg(good)
        << "The value of \"origin_country\" is not a text."
        << "";
    // Only the vehicles route is replaced; the loads still get their normal reply, so one failing
    // list of the two is enough to show the failure.
    QTest::newRow("my posts: a vehicle that cannot be read fails the load")
        << "my posts" << qint64(1) << "/api/my/vehicles"
        << R"({"data":[{"id":"x"}]})"
        << "The value of \"id\" is not an integer."
        << "";
    // The reply carries two lists; with invoices empty, the failure can only come from "paid"
    // among the payments.
    QTest::newRow("billing: a payment that is not an object")
        << "billing" << qint64(1) << "/api/billing/history"
        << R"({"payments":[{"id":1},"paid"],"invoices":[]})"
        << "A list item is not an object."
        << "";
    // A JSON null counts as an item that is not an object.
    QTest::newRow("billing: a plan that is not an object")
        << "billing" << qint64(1) << "/api/billing/plans"
        << R"({"data":[null]})"
        << "A list item is not an object."
        << "";
    QTest::newRow("advertising: a campaign that is not an object")
        << "advertising" << qint64(1) << "/api/advertisements"
        << R"({"data":[3]})"
        << "A list item is not an object."
        << "";
    // This screen also reads the company's own loads, so a bad load has to surface here as it does
    // in my posts.
    QTest::newRow("advertising: an own load that cannot be read")
        << "advertising" << qint64(1) << "/api/my/loads"
        << R"({"data":[{"id":902,"origin_country":5}]})"
        << "The value of \"origin_country\" is not a text."
        << "";
    QTest::newRow("support: a ticket that is not an object")
        << "support" << qint64(1) << "/api/support/tickets"
        << R"({"data":[{"id":1},4]})"
        << "A ticket is not an object."
        << "";
    QTest::newRow("feedback: an entry that is not an object")
        << "feedback" << qint64(1) << "/api/feedback"
        << R"({"data":["idea"]})"
        << "A feedback entry is not an object."
        << "";
    QTest::newRow("console: a user that is not an object")
        << "console" << qint64(3) << "/api/admin/users"
        << R"({"data":[1]})"
        << "An element of \"data\" is not an object."
        << "";
    // Passes the object check that stops the row above and fails one step later, on reading the
    // field.
    QTest::newRow("console: a user that cannot be read")
        << "console" << qint64(3) << "/api/admin/users"
        << R"({"data":[{"id":"seven"}]})"
        << "The value of \"id\" is not an integer."
        << "";
}

void TestOneBadItem::oneBadItem()
{
    QFETCH(QString, screen);
    QFETCH(qint64, user);
    QFETCH(QString, route);
    QFETCH(QString, reply);
    QFETCH(QString, failure);
    QFETCH(QString, kept);
    fx->startSignedIn(user);
    DevReply bad;
    bad.body = reply.toUtf8();
    // Set before the screen is built, so that its first load already meets the bad reply.
    fx->server.overrideRoute(QStringLiteral("GET"), route, bad);

    std::unique_ptr<QWidget> shown = makeScreen(screen);
    shown->resize(1500, 900);
    shown->show();
    // Ensures the route was really asked for; otherwise the checks below could judge a screen that
    // never met the bad item.
    QTRY_VERIFY(!fx->server.requestsTo(QStringLiteral("GET"), route).isEmpty());
    if (!kept.isEmpty()) {
        QTRY_VERIFY2(shows(shown.get(), kept), qPrintable(shownTexts(shown.get()).join(" | ")));
        return;
    }
    // The failure is shown with a way to retry, and no empty list.
    QWidget *retry = nullptr;
    // The assignment sits inside the polled condition, so each try looks the control up anew and
    // retry comes from the same pass that found the failure shown, not from a widget since
    // replaced.
    QTRY_VERIFY2((retry = retryControl(shown.get(), failure)) != nullptr &&
                     shows(shown.get(), failure),
                 qPrintable(shownTexts(shown.get()).join(" | ")));
    // The empty-list texts of the different screens are all checked for every row. No waiting is
    // needed, as the failure is already on screen.
    for (const char *empty : {"No posts match", "No campaigns yet", "No feedback submitted",
                              "No payments yet", "No tickets", "No users"}) {
        QVERIFY2(!shows(shown.get(), QString::fromLatin1(empty)),
                 qPrintable(shownTexts(shown.get()).join(" | ")));
    }
    // Once the server answers well, the retry brings the list back.
    fx->server.clearOverrides();
    // Counted before the click, because the first load already used this route: with one request
    // so far, only a second one proves that the retry asked again. Counting afterwards could
    // include the retry's own request.
    const qsizetype before = fx->server.requestsTo(QStringLiteral("GET"), route).size();
    QTest::mouseClick(retry, Qt::LeftButton, {}, retry->rect().center());
    QTRY_VERIFY(fx->server.requestsTo(QStringLiteral("GET"), route).size() > before);
    // shows() reads buttons too, so a retry button that carries the failure as its label must also
    // be gone or relabelled.
    QTRY_VERIFY2(!shows(shown.get(), failure), qPrintable(shownTexts(shown.get()).join(" | ")));
}

VARNEL_TEST_MAIN(TestOneBadItem)

} // namespace tst_one_bad_item

#include "tst_one_bad_item.moc"
