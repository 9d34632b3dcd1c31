// The console's payments tab: the cents read from a typed amount and the refund bounds as
// tables, the payment rows and the list's query and reply, and the tab against the
// stand-in server (filters, refund, refused refund, failed load), with screenshots.

#include "core/app_state_fixture.h"
#include "features/admin/admin_list_tab.h"
#include "features/admin/admin_payment_rules.h"
#include "features/admin/admin_payments_tab.h"
#include "features/admin/admin_screen.h"
#include "l10n/localization_scope.h"
#include "support/animations.h"
#include "ui/button.h"
#include "ui/dialog_card.h"
#include "ui/dropdown_field.h"
#include "ui/kit.h"
#include "ui/overlay_host.h"
#include "ui/popup_menu.h"
#include "ui/snack_bar.h"
#include "ui/text_field.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/virtual_list.h"

#include "support/widget_lookup.h"

#include <QLineEdit>
#include <QTest>
#include <QWindow>

namespace tst_admin_payments {

using namespace StoreTest;

namespace {

using TestSupport::pump;
using TestSupport::shownChild;

// The server records requests under the full path, so the tests look them up with this prefix,
// while Fixture::lastBody is called with the path after /api. A route built from it, such as
// kPayments + "/1/refund", has to match the recorded path exactly or the count stays 0.
const QString kPayments = QStringLiteral("/api/admin/payments");

// Three payments: one partly refunded through an intent, one refunded in full, and one
// with its cents as text and neither currency, company, intent nor date.
const char *kRows = R"([
  {"id": 1, "amount_cents": 1000, "refunded_cents": 250, "currency": "EUR",
   "status": "partially_refunded", "company": {"id": 11, "company_name": "Adriatik Logistics"},
   "stripe_payment_intent_id": "pi_demo", "paid_at": "2025-03-04T10:00:00Z"},
  {"id": 2, "amount_cents": 1000, "refunded_cents": 1000, "currency": "EUR",
   "status": "refunded", "company": {"id": 12, "company_name": "Balkan Cargo Lines"},
   "stripe_payment_intent_id": "pi_full", "paid_at": "2025-03-05T10:00:00Z"},
  {"id": 3, "amount_cents": "1250", "status": "succeeded", "paid_at": null}
])";

} // namespace

class TestAdminPayments : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void refundAmountCents_data();
    void refundAmountCents();
    void paymentTexts_data();
    void paymentTexts();
    void queryAndReply_data();
    void queryAndReply();

    void tabListsAndFilters();
    void refundSendsCentsAndReloads();
    void refusedRefundKeepsTheDialog();
    void runningRefundCannotBeCancelled();
    void prefilledAmountIsReplacedByTyping();
    void failedLoadShowsItsText();

    void screenshots();

private:
    AdminListTab *open(int width = 1500);
    // Needs an open screen. The result can be null when nothing lies over the screen, so the waits
    // test it before they read its content.
    OverlayEntry *topEntry() const { return OverlayHost::of(screen.get())->topEntry(); }
    // Gives an empty text while no bar is shown, so a QTRY_COMPARE can poll it until the expected
    // message turns up.
    QString snackText() const
    {
        SnackBar *bar = OverlayHost::of(screen.get())->currentSnackBar();
        return bar ? bar->text() : QString();
    }
    QWidget *cardOf(AdminListTab *list, const QString &id);
    // Opens the refund dialog of a payment's card.
    DialogCard *openRefund(AdminListTab *list, const QString &id);
    // Replaces the field's text the way a user would, with key events sent to the editor. Clearing
    // first matters because the amount comes prefilled: without it, what the keys do to "7.50"
    // would depend on the cursor and the selection.
    static void type(TextField *field, const QString &text)
    {
        field->setText(QString());
        QTest::keyClicks(field->editor(), text);
        pump();
    }

    // Declared before the screen so that it is destroyed after it: members go in reverse order,
    // and the screen is built on the state this object holds. cleanup() keeps the same order by
    // hand.
    std::unique_ptr<Fixture> fx;
    std::unique_ptr<AdminScreen> screen;
};

void TestAdminPayments::initTestCase()
{
    // Called once before the first init(), so this setup is shared by the whole run, whereas
    // theme, language and fixture are set up again per test.
    Kit::initialise();
}

void TestAdminPayments::init()
{
    // Theme and language are process-wide and outlive a test, and screenshots() changes both.
    // Putting them back here lets the tests compare English texts whatever ran before.
    Theme::instance().setBrightness(Brightness::light, false);
    LocalizationScope::instance().setLanguage(QStringLiteral("en"));
    fx = std::make_unique<Fixture>();
    // Replaces the server's payments before a screen exists, so the tab's first load already
    // returns these three rows. Tests that need another reply must override the route or refill
    // the collection before they call open().
    fx->server.collection("admin_payments") = TestSupport::value(kRows).as_array();
}

void TestAdminPayments::cleanup()
{
    // The screen goes first because it was built on the state inside fx. Resetting an empty
    // pointer does nothing, so this also suits the table tests, and screenshots(), which calls
    // cleanup() itself before QtTest does.
    screen.reset();
    fx.reset();
}

// Returns the payments tab once its first load has ended, in content or in error;
// failedLoadShowsItsText relies on the second case. The waits give no verdict of their own, since
// the QVERIFY macros return without a value and cannot stand in a function that returns a pointer.
// A null result is left for the caller to check.
AdminListTab *TestAdminPayments::open(int width)
{
    fx->startSignedIn(3);
    screen = std::make_unique<AdminScreen>(*fx->state);
    screen->resize(width, 900);
    screen->show();
    (void)QTest::qWaitForWindowExposed(screen.get(), 2000);
    QTRY_LOOP_IMPL_PUBLIC(!screen->isLoading(), 8000);
    screen->selectTab(AdminScreen::paymentsTab);
    QTRY_LOOP_IMPL_PUBLIC(screen->tabPage(AdminScreen::paymentsTab), 5000);
    // Looked up after the wait because the page may not be there straight after selectTab. The
    // cast of a null page gives null, which the next wait and the callers can test.
    auto *tab = qobject_cast<AdminListTab *>(screen->tabPage(AdminScreen::paymentsTab));
    QTRY_LOOP_IMPL_PUBLIC(tab && !tab->page()->isLoading(), 5000);
    pump();
    return tab;
}

// Finds a card by walking the rows. The list is virtual, so a row is scrolled to and events are
// run before its widget is asked for, and a row without a widget is passed over. The list stays
// scrolled to the row that matched. After a reload, look the card up again instead of keeping the
// earlier pointer, as refundSendsCentsAndReloads does.
QWidget *TestAdminPayments::cardOf(AdminListTab *list, const QString &id)
{
    for (int row = 0; list && row < list->list()->rowCount(); ++row) {
        list->list()->scrollToRow(row);
        pump();
        QWidget *w = list->list()->rowWidget(row);
        if (w && w->property("paymentId").toString() == id) {
            return w;
        }
    }
    return nullptr;
}

DialogCard *TestAdminPayments::openRefund(AdminListTab *list, const QString &id)
{
    // A null list, an unknown id and a card of another type all end as null here, and so does a
    // payment whose Refund button is hidden. Callers can therefore tell "cannot be refunded" from
    // a crash with one QVERIFY.
    auto *card = qobject_cast<AdminPaymentCard *>(cardOf(list, id));
    if (!card || !card->refundButton()->isVisible()) {
        return nullptr;
    }
    QTest::mouseClick(card->refundButton(), Qt::LeftButton, {},
                      card->refundButton()->rect().center());
    // The dialog arrives as the content of the top overlay entry. If another kind of overlay is on
    // top, the wait goes on for up to three seconds, and the entry is read afresh afterwards
    // because pump() may have changed it.
    QTRY_LOOP_IMPL_PUBLIC(topEntry() && qobject_cast<DialogCard *>(topEntry()->content()), 3000);
    pump();
    return topEntry() ? qobject_cast<DialogCard *>(topEntry()->content()) : nullptr;
}

// All rows are checked against 750 cents of EUR left to refund. "valid" covers amount and reason
// together, while "error" concerns the amount alone, so a row can be invalid without an amount
// error.
void TestAdminPayments::refundAmountCents_data()
{
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<qint64>("cents");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("error");
    const QString why = QStringLiteral("Duplicate charge");
    const QString most = QStringLiteral("At most 7.50 EUR can be refunded.");
    const QString least = QStringLiteral("The refund must be at least 0.01 EUR.");
    const QString nan = QStringLiteral("Enter the amount as a number, such as 7.50.");
    QTest::newRow("all that is left") << "7.50" << why << qint64(750) << true << "";
    QTest::newRow("blanks around") << " 7.5 " << why << qint64(750) << true << "";
    // The cents are reported even when they are refused: 7.51 reads as 751, which is one above the
    // 750 left. Callers have to look at "valid" before using the figure.
    QTest::newRow("one cent more") << "7.51" << why << qint64(751) << false << most;
    // 0.004 is 0.4 of a cent and rounds to 0, which is below the minimum of one cent. The next
    // row, 0.005, is half a cent and rounds up to 1, the smallest refund accepted.
    QTest::newRow("rounds to nothing") << "0.004" << why << qint64(0) << false << least;
    QTest::newRow("half a cent up") << "0.005" << why << qint64(1) << true << "";
    // 1.005 has no exact binary form: as a double it lies slightly below, so multiplying by 100
    // and rounding could give 100. The expected 101 requires the rounding to work on the decimal
    // digits as typed.
    QTest::newRow("half away from zero, not binary") << "1.005" << why << qint64(101) << true << "";
    QTest::newRow("a comma is not a number") << "7,50" << why << qint64(0) << false << nan;
    QTest::newRow("letters") << "seven" << why << qint64(0) << false << nan;
    QTest::newRow("infinity") << "Infinity" << why << qint64(0) << false
                              << "The amount must be a finite number.";
    QTest::newRow("not a number") << "NaN" << why << qint64(0) << false
                                  << "The amount must be a finite number.";
    // The text is a proper number, so it gets the upper-bound message and not the one for letters.
    // The cents stay 0 because the value does not fit, which means 0 here does not stand for an
    // amount of nothing.
    QTest::newRow("beyond 64 bits") << "99999999999999999999" << why << qint64(0) << false << most;
    // A negative amount gives 0 cents, not -500, together with the lower-bound message.
    QTest::newRow("negative") << "-5" << why << qint64(0) << false << least;
    QTest::newRow("empty: disabled, no error") << "  " << why << qint64(0) << false << "";
    // The reason is measured after trimming: eight characters typed, four counted, one short of
    // the five that the next row shows to be enough. The amount is still read as 750.
    QTest::newRow("reason of 4 within blanks") << "7.50"
                                               << "  abcd  " << qint64(750) << false << "";
    QTest::newRow("reason of 5") << "7.50"
                                 << "abcde" << qint64(750) << true << "";
}

void TestAdminPayments::refundAmountCents()
{
    QFETCH(QString, amount);
    QFETCH(QString, reason);
    QFETCH(qint64, cents);
    QFETCH(bool, valid);
    QFETCH(QString, error);
    const Admin::RefundCheck check = Admin::checkRefund(amount, reason, 750, "EUR");
    QCOMPARE(check.cents, cents);
    QCOMPARE(check.valid, valid);
    QCOMPARE(check.amountError, error);
}

// "index" counts from 0 into kRows, so reordering that JSON breaks these rows. "lines" holds the
// card's lines joined with a bar, which makes the comparison cover their order and number too.
void TestAdminPayments::paymentTexts_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("lines");
    QTest::addColumn<bool>("refundable");
    // 1000 cents minus 250 refunded leaves 750, so this payment can still be refunded. In the next
    // row 1000 minus 1000 leaves nothing.
    QTest::newRow("partly refunded") << 0 << "10.00 EUR"
                                     << "Adriatik Logistics - Partially refunded|pi_demo|"
                                        "Refunded 2.50 EUR|Paid 2025-03-04"
                                     << true;
    QTest::newRow("nothing left") << 1 << "10.00 EUR"
                                  << "Balkan Cargo Lines - Refunded|pi_full|Refunded 10.00 EUR|"
                                     "Paid 2025-03-05"
                                  << false;
    // Whole cents given as text are read, so "1250" becomes 12.50, and a missing currency shows as
    // EUR. The intent and date lines are left out, but the refunded line stays at 0.00. None of
    // its 1250 cents was refunded, yet it is not refundable: money left is not enough by itself.
    QTest::newRow("text cents, no currency, company, intent or date")
        << 2 << "12.50 EUR"
        << "Unknown company - Succeeded|Refunded 0.00 EUR" << false;
}

void TestAdminPayments::paymentTexts()
{
    QFETCH(int, index);
    QFETCH(QString, title);
    QFETCH(QString, lines);
    QFETCH(bool, refundable);
    const Admin::PaymentRow p =
        Admin::PaymentRow::fromJson(TestSupport::value(kRows).as_array()[index].as_object());
    QCOMPARE(Admin::paymentTitle(p), title);
    QCOMPARE(Admin::paymentLines(p).join('|'), lines);
    QCOMPARE(p.refundable(), refundable);
    // Decimal text is not a number of cents.
    const Admin::PaymentRow decimal = Admin::PaymentRow::fromJson(
        TestSupport::object(R"({"amount_cents": "12.5", "refunded_cents": 12.0})"));
    QCOMPARE(decimal.amountCents, 0);
    // 12.0 is a JSON double, not an integer, and reads as 0 as well; it is not cut down to 12.
    QCOMPARE(decimal.refundedCents, 0);
}

// A row holds two independent checks: search and status must give "query", and the reply must give
// "read", the number of payments or "fails". Missing data counts as no payments, whereas data of
// the wrong type is an error, so a malformed reply cannot pass for an empty list.
void TestAdminPayments::queryAndReply_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("read");
    QTest::newRow("all, no search") << ""
                                    << "all"
                                    << "per_page=100"
                                    << R"({"data": {"data": [{"id": 1}]}})"
                                    << "1";
    QTest::newRow("blank search is left out") << "   "
                                              << "refunded"
                                              << "per_page=100&status=refunded"
                                              << R"({"data": {}})"
                                              << "0";
    QTest::newRow("trimmed search") << " pi_demo "
                                    << "all"
                                    << "per_page=100&search=pi_demo"
                                    << R"({})"
                                    << "0";
    QTest::newRow("data not an object") << ""
                                        << "all"
                                        << "per_page=100"
                                        << R"({"data": [{"id": 1}]})"
                                        << "fails";
    QTest::newRow("inner data not a list") << ""
                                           << "all"
                                           << "per_page=100"
                                           << R"({"data": {"data": {"id": 1}}})"
                                           << "fails";
    QTest::newRow("item not an object") << ""
                                        << "all"
                                        << "per_page=100"
                                        << R"({"data": {"data": [1]}})"
                                        << "fails";
}

void TestAdminPayments::queryAndReply()
{
    QFETCH(QString, search);
    QFETCH(QString, status);
    QFETCH(QString, query);
    QFETCH(QString, reply);
    QFETCH(QString, read);
    QStringList pairs;
    // The pairs are joined in the order they come, so the table also fixes that order: per_page,
    // then search, then status. Nothing is percent-encoded at this stage.
    for (const auto &[key, value] : Admin::paymentsQuery(search, status)) {
        pairs.append(key + '=' + value);
    }
    QCOMPARE(pairs.join('&'), query);
    QString outcome;
    // A TypeError alone becomes "fails". Another exception would leave the function and fail the
    // test, so the table cannot hide a different kind of failure.
    try {
        outcome =
            QString::number(Admin::paymentRows(TestSupport::object(reply.toStdString())).size());
    } catch (const TypeError &) {
        outcome = QStringLiteral("fails");
    }
    QCOMPARE(outcome, read);
}

void TestAdminPayments::tabListsAndFilters()
{
    AdminListTab *tab = open();
    QVERIFY(tab);
    // Opening the screen and selecting the tab must load the list exactly once.
    QCOMPARE(fx->server.requestsTo("GET", kPayments).size(), 1);
    QCOMPARE(fx->server.requestsTo("GET", kPayments).first().query.toString(),
             QStringLiteral("per_page=100"));
    QCOMPARE(tab->rows().size(), 3);
    auto *first = qobject_cast<AdminPaymentCard *>(cardOf(tab, "1"));
    QVERIFY(first);
    QCOMPARE(first->title()->text(), QStringLiteral("10.00 EUR"));
    QVERIFY(first->refundButton()->isVisibleTo(first));
    QVERIFY(!qobject_cast<AdminPaymentCard *>(cardOf(tab, "2"))
                 ->refundButton()
                 ->isVisibleTo(screen.get()));

    // A status reloads at once; the server answers with what matches.
    auto *filter = shownChild<DropdownField>(tab, "admin-payments-filter");
    QVERIFY(filter);
    filter->openMenu();
    QTRY_VERIFY(topEntry() && qobject_cast<PopupMenu *>(topEntry()->content()));
    QVERIFY(qobject_cast<PopupMenu *>(topEntry()->content())->trigger("refunded"));
    // The request count tells the loads apart, so it is awaited before the last query is read. The
    // rows are awaited separately because the server records a request before the tab has its
    // reply.
    QTRY_COMPARE(fx->server.requestsTo("GET", kPayments).size(), 2);
    QCOMPARE(fx->server.requestsTo("GET", kPayments).last().query.toString(),
             QStringLiteral("per_page=100&status=refunded"));
    QTRY_COMPARE(tab->rows().size(), 1);

    // The search goes to the server after its debounce, trimmed.
    QTest::keyClicks(tab->searchField()->editor(), QStringLiteral(" pi_full "));
    // Nine keys are typed but one more request is expected. The status chosen earlier has to stay
    // in the query beside the search.
    QTRY_COMPARE(fx->server.requestsTo("GET", kPayments).size(), 3);
    QCOMPARE(fx->server.requestsTo("GET", kPayments).last().query.toString(),
             QStringLiteral("per_page=100&search=pi_full&status=refunded"));
}

void TestAdminPayments::refundSendsCentsAndReloads()
{
    AdminListTab *tab = open();
    DialogCard *dialog = openRefund(tab, "1");
    QVERIFY(dialog);
    // 1000 cents paid minus 250 already refunded leaves 750, which is also what the amount field
    // is prefilled with.
    QCOMPARE(shownChild<TextLabel>(dialog, "admin-refund-available")->text(),
             QStringLiteral("Available to refund: 7.50 EUR"));
    auto *amount = shownChild<TextField>(dialog, "admin-refund-amount");
    auto *reason = shownChild<TextField>(dialog, "admin-refund-reason");
    auto *refund = shownChild<Button>(dialog, "admin-refund-confirm");
    QCOMPARE(amount->text(), QStringLiteral("7.50"));
    QVERIFY(!refund->isEnabled()); // no reason yet

    // The reason is filled in first, so that the amount is the one thing left that can disable the
    // button in the checks below.
    type(reason, QStringLiteral("Duplicate charge"));
    type(amount, QStringLiteral("7.51"));
    QVERIFY(!refund->isEnabled());
    QCOMPARE(amount->errorText(), QStringLiteral("At most 7.50 EUR can be refunded."));
    type(amount, QStringLiteral("7.5"));
    QVERIFY(refund->isEnabled());
    QVERIFY(amount->errorText().isEmpty());
    // Typed into: a press outside no longer throws it away.
    QVERIFY(!topEntry()->isDismissible());

    QTest::mouseClick(refund, Qt::LeftButton, {}, refund->rect().center());
    QTRY_COMPARE(fx->server.requestsTo("POST", kPayments + "/1/refund").size(), 1);
    // The amount travels as a whole number of cents, 750, not as the text "7.5". Comparing the
    // serialized body also rules out further keys.
    QCOMPARE(compact(fx->lastBody("POST", "/admin/payments/1/refund")),
             QStringLiteral(R"({"amount_cents":750,"reason":"Duplicate charge"})"));
    QTRY_COMPARE(snackText(), QStringLiteral("Refund submitted to Stripe."));
    // Compared without waiting: by the time the message shows, the reload must already have been
    // requested.
    QCOMPARE(fx->server.requestsTo("GET", kPayments).size(), 2);
    QVERIFY(!topEntry() || !qobject_cast<DialogCard *>(topEntry()->content()));
    // Nothing is left of it: no Refund any more.
    auto *card = qobject_cast<AdminPaymentCard *>(cardOf(tab, "1"));
    QVERIFY(!card->refundButton()->isVisibleTo(screen.get()));
    // The server added the 750 cents to the 250 refunded before, so the reloaded card shows the
    // full 10.00.
    QVERIFY(card->line(0)->text().contains(QStringLiteral("Refunded 10.00 EUR")));
}

void TestAdminPayments::refusedRefundKeepsTheDialog()
{
    AdminListTab *tab = open();
    // Set after open() and limited to the refund of payment 1, so the list itself still loads from
    // the server's own data.
    fx->server.overrideRoute("POST", kPayments + "/1/refund",
                             jsonReply(R"({"message": "Stripe declined the refund."})", 422));
    DialogCard *dialog = openRefund(tab, "1");
    QVERIFY(dialog);
    auto *amount = shownChild<TextField>(dialog, "admin-refund-amount");
    auto *reason = shownChild<TextField>(dialog, "admin-refund-reason");
    type(amount, QStringLiteral("2.25"));
    type(reason, QStringLiteral("Late delivery"));
    auto *refund = shownChild<Button>(dialog, "admin-refund-confirm");
    QTest::mouseClick(refund, Qt::LeftButton, {}, refund->rect().center());
    QTRY_COMPARE(snackText(), QStringLiteral("Stripe declined the refund."));
    QCOMPARE(compact(fx->lastBody("POST", "/admin/payments/1/refund")),
             QStringLiteral(R"({"amount_cents":225,"reason":"Late delivery"})"));
    // Still open, with what was typed and the reason it failed; the list did not reload.
    QVERIFY(topEntry() && topEntry()->content() == dialog);
    QCOMPARE(amount->text(), QStringLiteral("2.25"));
    QCOMPARE(reason->text(), QStringLiteral("Late delivery"));
    QCOMPARE(shownChild<TextLabel>(dialog, "admin-refund-failure")->text(),
             QStringLiteral("Stripe declined the refund."));
    // Enabled again, so the same refund can be retried without retyping.
    QVERIFY(refund->isEnabled());
    QCOMPARE(fx->server.requestsTo("GET", kPayments).size(), 1);
}

void TestAdminPayments::runningRefundCannotBeCancelled()
{
    AdminListTab *tab = open();
    // Holds back the refund's reply alone by 400 ms. That leaves time to look at the running
    // state, while the list loads as usual.
    fx->server.replyDelay = [](const DevRequest &r) {
        return r.path.endsWith("/refund") ? 400 : 0;
    };
    // A QPointer turns null when the dialog is destroyed. The checks below use that to tell a
    // dialog that is still open from one that is gone, where a plain pointer would dangle.
    QPointer<DialogCard> dialog = openRefund(tab, "1");
    QVERIFY(dialog);
    type(shownChild<TextField>(dialog, "admin-refund-reason"), QStringLiteral("Duplicate charge"));
    auto *refund = shownChild<Button>(dialog, "admin-refund-confirm");
    auto *cancel = shownChild<Button>(dialog, "admin-refund-cancel");
    QTest::mouseClick(refund, Qt::LeftButton, {}, refund->rect().center());
    // Halfway: no Cancel, no Escape, no press outside, no second refund.
    QVERIFY(refund->isBusy() && !refund->isEnabled());
    QVERIFY(!cancel->isEnabled());
    QVERIFY(!topEntry()->dismiss());
    QTest::keyClick(dialog->parentWidget(), Qt::Key_Escape);
    // A disabled button ignores the mouse, so the signal is emitted by hand. This reaches the
    // handler itself, and the single POST counted below shows that it refuses to start twice.
    emit refund->clicked();
    pump();
    QVERIFY(dialog && topEntry()->content() == dialog);
    // Its answer is still shown and the list reloaded.
    QTRY_COMPARE(snackText(), QStringLiteral("Refund submitted to Stripe."));
    QVERIFY(!dialog);
    QCOMPARE(fx->server.requestsTo("POST", kPayments + "/1/refund").size(), 1);
    QTRY_COMPARE(fx->server.requestsTo("GET", kPayments).size(), 2);
    fx->server.replyDelay = nullptr;
}

void TestAdminPayments::prefilledAmountIsReplacedByTyping()
{
    AdminListTab *tab = open();
    DialogCard *dialog = openRefund(tab, "1");
    QVERIFY(dialog);
    // A widget has the keyboard focus only while its window is active, so the focus checks below
    // would fail in an inactive window.
    screen->windowHandle()->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(screen.get()));
    auto *amount = shownChild<TextField>(dialog, "admin-refund-amount");
    QCOMPARE(amount->text(), QStringLiteral("7.50"));
    // The amount takes the focus when the dialog opens, selected whole.
    QTRY_VERIFY(amount->lineEdit()->hasFocus());
    QTRY_COMPARE(amount->lineEdit()->selectedText(), QStringLiteral("7.50"));
    // A click that brings the focus back into it selects it whole again, so the first key
    // replaces it.
    auto *reason = shownChild<TextField>(dialog, "admin-refund-reason");
    // Moves the focus away first, so that the click that follows is one that brings it back.
    reason->editor()->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(!amount->lineEdit()->hasFocus());
    // In a plain line edit a click sets the cursor and drops the selection. The whole text being
    // selected afterwards is therefore the field's own doing.
    QTest::mouseClick(amount->lineEdit(), Qt::LeftButton, {}, amount->lineEdit()->rect().center());
    pump();
    QVERIFY(amount->lineEdit()->hasFocus());
    QCOMPARE(amount->lineEdit()->selectedText(), QStringLiteral("7.50"));
    QTest::keyClicks(amount->lineEdit(), QStringLiteral("2"));
    QCOMPARE(amount->text(), QStringLiteral("2"));
}

void TestAdminPayments::failedLoadShowsItsText()
{
    // Set before open(), since the first load is the one that has to fail.
    fx->server.overrideRoute("GET", kPayments,
                             jsonReply(R"({"message": "Payments are unavailable."})", 503));
    AdminListTab *tab = open();
    QCOMPARE(tab->page()->state(), AdminLoadablePage::State::error);
    QCOMPARE(tab->page()->errorText(), QStringLiteral("Payments are unavailable."));
    // The real route must be back before the retry is pressed, or the second load would fail like
    // the first.
    fx->server.clearOverrides();
    Button *retry = nullptr;
    // The error's button carries the failure message as its text, so it is found by that text
    // among the buttons visible on the screen.
    for (Button *b : tab->findChildren<Button *>()) {
        if (b->isVisibleTo(screen.get()) &&
            b->text() == QStringLiteral("Payments are unavailable.")) {
            retry = b;
        }
    }
    QVERIFY(retry);
    QTest::mouseClick(retry, Qt::LeftButton, {}, retry->rect().center());
    QTRY_COMPARE(tab->rows().size(), 3);
    QCOMPARE(tab->page()->state(), AdminLoadablePage::State::content);
}

void TestAdminPayments::screenshots()
{
    for (const bool dark : {false, true}) {
        for (const int width : {1500, 700}) {
            // Four combinations run inside one test function, so the fixture and screen are
            // rebuilt by hand. init() switches back to light and English, which is why theme and
            // language are set after it.
            cleanup();
            init();
            Theme::instance().setBrightness(dark ? Brightness::dark : Brightness::light, false);
            if (dark && width == 700) {
                LocalizationScope::instance().setLanguage(QStringLiteral("de"));
            }
            // init() filled the collection with kRows. It is emptied before the seed is merged so
            // that those three payments do not show up in the pictures.
            fx->server.collection("admin_payments").clear();
            fx->server.mergeSeed(QStringLiteral("admin_payments"));
            AdminListTab *tab = open(width);
            QVERIFY(tab);
            const QString name =
                QStringLiteral("admin_payments_%1_%2")
                    .arg(width == 1500 ? "wide" : "narrow", dark ? "dark" : "light");
            QTRY_VERIFY(TestSupport::animationsSettled(screen.get()));
            VARNEL_SCREENSHOT(*screen, name + ".png");
            DialogCard *dialog = nullptr;
            // Opens the dialog of the first refundable payment. If openRefund gives null, the next
            // refundable one is tried, and the check after the loop fails if none opened.
            for (const AdminPayment &p : tab->records<AdminPayment>()) {
                if (dialog) {
                    break;
                }
                if (p.refundable()) {
                    dialog = openRefund(tab, p.id);
                }
            }
            QVERIFY(dialog);
            // A comma is refused in this field, as the amount table shows, so the second picture
            // has the dialog with its field error.
            type(shownChild<TextField>(dialog, "admin-refund-amount"), QStringLiteral("1,50"));
            // The field error grows the dialog once its relayout has run.
            QVERIFY(TestSupport::drainPostedEvents());
            QTRY_VERIFY(TestSupport::animationsSettled(screen.get()));
            VARNEL_SCREENSHOT(*screen, name + "_refund.png");
        }
    }
}

VARNEL_TEST_MAIN(TestAdminPayments)

} // namespace tst_admin_payments

#include "tst_admin_payments.moc"
