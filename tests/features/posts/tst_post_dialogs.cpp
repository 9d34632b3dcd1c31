// The post-a-load and post-a-vehicle dialogs and the posting-denied dialog against the
// in-process stand-in server: the city lookup on a manual clock, the checks, the bodies the
// server receives, drafts, refusals, the busy Publish and the closing rules.

#include "core/app_state_fixture.h"
#include "features/posts/post_dialog_driver.h"
#include "features/posts/post_load_dialog.h"
#include "features/posts/post_vehicle_dialog.h"
#include "l10n/localization_scope.h"
#include "ui/button.h"
#include "ui/checkbox.h"
#include "ui/dialog_card.h"
#include "ui/kit.h"
#include "ui/scroll_area.h"
#include "ui/surface.h"
#include "ui/text_field.h"
#include "ui/text_label.h"
#include "ui/theme.h"

#include <QApplication>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTest>

namespace tst_post_dialogs {

using namespace StoreTest;
using namespace PostDialogDriver;

namespace {

// The full route, with the "/api" prefix, as the server's own calls take it. The fixture's count()
// and lastBody() are given paths without the prefix, such as "/loads", so the two forms can't be
// swapped.
const QString kCities = QStringLiteral("/api/locations/cities");

// Whether a label under root shows the text.
bool showsText(const QWidget *root, const QString &text)
{
    // The search goes through the whole subtree and compares the whole text, so a part of a
    // sentence doesn't match. Visibility is asked relative to the window, so a label inside a
    // hidden container doesn't count as shown.
    for (const TextLabel *label : root->findChildren<TextLabel *>()) {
        if (label->fullText() == text && label->isVisibleTo(root->window())) {
            return true;
        }
    }
    return false;
}

// Reads the look-ups from the server's request log rather than from the field, so it counts what
// went over the wire. A request answered by an override is in the log too: the stale-answer test
// counts one that way.
QStringList cityQueries(const DevServer &server)
{
    QStringList out;
    for (const DevRequest &request : server.requestsTo(QStringLiteral("GET"), kCities)) {
        out << request.queryValue(QStringLiteral("query"));
    }
    return out;
}

} // namespace

// Runs each test against a fresh server, app state, window and manual clock, which init() builds
// and cleanup() takes down again around every data row. A test opens a dialog with openLoad() or
// openVehicle(), fills it with fillLoad() or fillVehicle(), clicks Publish and then compares the
// snack bar, the server's request log and the stored collections. Debounce, blur and autosave
// times pass when a test advances the clock, while answers of the server arrive in real time and
// have to be waited for with the QTRY macros.
class TestPostDialogs : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this once, and init() and cleanup() around every test function and every data
    // row. State that outlives a row, such as the language or the theme, therefore has to be set
    // again in init().
    void initTestCase();
    void init();
    void cleanup();

    // Qt Test pairs a slot with the one of the same name ending in _data by name alone. Renaming
    // one of them without the other leaves the test without its rows.
    void cityLookup_data();
    void cityLookup();
    void cityStaleAnswerIsDropped();
    void cityChosenDuringBlur();
    void cityTextEditedAfterChoiceMustBePickedAgain();
    void loadPublishedThroughTheForm();
    void loadChecksInOrder_data();
    void loadChecksInOrder();
    void unparsableNumberIsRefusedAtItsField();
    void numberErrorShowsWholeAndRowStaysAligned();
    void publishIsBusyWhileItRuns();
    void refreshFailureAfterAcceptedCreateCloses();
    void lostAnswerPublishesOnce_data();
    void lostAnswerPublishesOnce();
    void lostAnswerThatCannotBeCheckedSaysSo_data();
    void lostAnswerThatCannotBeCheckedSaysSo();
    void problemAfterPublishIsInView_data();
    void problemAfterPublishIsInView();
    void publishAfterUnknownOutcomeLooksFirst_data();
    void publishAfterUnknownOutcomeLooksFirst();
    void draftRestoreAndLateDraft_data();
    void draftRestoreAndLateDraft();
    void outsideTap_data();
    void outsideTap();
    void pendingDraftIsWrittenOnClose();
    void planLimitOpensDeniedDialog_data();
    void planLimitOpensDeniedDialog();
    void plansAndBillingClosesBothDialogs();
    void cityChosenJustBeforeARefusalStaysInTheDraft_data();
    void cityChosenJustBeforeARefusalStaysInTheDraft();
    void failureWithoutRefusalIsShown();
    void editLoadSendsItsIds();
    void vehicleChecksInOrder_data();
    void vehicleChecksInOrder();
    void vehiclePublishedAndEdited();
    void pickerOpensWithinItsRange();
    void screenshots();

private:
    // Without a load the dialog creates a new post and works with the draft; with one it edits
    // that post. The callback is what the button to the plans page runs, and an empty one leaves
    // that button out of the denied dialog.
    PostLoadDialog *openLoad(std::optional<FreightLoad> load = std::nullopt,
                             std::function<void()> onOpenBilling = {});
    PostVehicleDialog *openVehicle(std::optional<VehiclePost> vehicle = std::nullopt,
                                   std::function<void()> onOpenBilling = {});
    // Looks a child up by type and object name, so the names set in the dialogs are part of what
    // these tests depend on. A missing child is recorded as a failure under its name, and null is
    // still returned.
    template <class T> T *find(QWidget *dialog, const char *name)
    {
        T *found = dialog->findChild<T *>(QString::fromLatin1(name));
        // QVERIFY2 contains a plain return, which a function with a pointer result can't hold.
        // Inside the lambda it ends just the lambda, so the failure is recorded and the function
        // goes on to its own return.
        [&] { QVERIFY2(found, name); }();
        return found;
    }
    // Fills the load form up to the given step: 1 pickup, 2 expiry, 3 origin, 4 destination,
    // 5 equipment.
    void fillLoad(PostLoadDialog *dialog, int steps = 5);
    // Fills the vehicle form up to the given step: 1 truck type, 2 current city, 3 available date,
    // 4 expiry. This is the order in which the form's checks report what is missing, which
    // vehicleChecksInOrder() relies on.
    void fillVehicle(PostVehicleDialog *dialog, int steps = 4);
    // A new post dialog of either kind with its form filled in whole.
    QWidget *openFilled(bool vehicle);
    // The next POST to `path` loses its answer: carried out and stored when `stored`, cut on the
    // way there otherwise.
    void loseNextPublishAnswer(const QString &path, bool stored);
    // Both dialogs give the button the same object name, so the tests that run for loads and
    // vehicles alike can pass a plain QWidget.
    Button *publishButton(QWidget *dialog) { return find<Button>(dialog, "publish"); }
    // A live pointer alone doesn't mean the dialog is open, so the overlay entry is asked as well.
    // Null, or a widget without an entry, counts as not open.
    bool isOpen(QWidget *dialog) const
    {
        return dialog && OverlayEntry::of(dialog) && OverlayEntry::of(dialog)->isOpen();
    }

    // The dialogs live inside the window and are handed the fixture's state and a raw pointer to
    // the clock. The window must therefore go first, which cleanup() does by hand, since the order
    // can't be left to chance between rows.
    std::unique_ptr<Fixture> fx;
    std::unique_ptr<Surface> window;
    std::unique_ptr<ManualKitClock> clock;
};

void TestPostDialogs::initTestCase()
{
    // Done once, before the first init() builds a Surface.
    Kit::initialise();
}

void TestPostDialogs::init()
{
    // Many expectations are English literals, and some tests leave German or Albanian behind.
    // Setting the language here keeps one row from changing the result of the next.
    LocalizationScope::instance().setLanguage(QStringLiteral("en"));
    Theme::instance().setBrightness(Brightness::light, false);
    fx = std::make_unique<Fixture>();
    // User 1 is also the user whose company gets its post_limits changed in the plan limit tests.
    // Signing in as somebody else would leave those limits without effect on the dialogs.
    fx->startSignedIn(1);
    clock = std::make_unique<ManualKitClock>();
    window = std::make_unique<Surface>();
    window->resize(1500, 900);
    window->show();
    // Exposure and activation come from the window system some time after show(), so both are
    // waited for. The city list opens only in the active window, and key and focus tests would
    // depend on luck without this.
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    window->activateWindow();
    QApplication::setActiveWindow(window.get());
    QTRY_VERIFY(QApplication::activeWindow() == window.get());
}

void TestPostDialogs::cleanup()
{
    // Destroys the window and its dialogs while the state and the clock they were given still
    // exist.
    window.reset();
    // Objects released with deleteLater() go only when their event is delivered. Delivering those
    // events here ends them before the fixture is taken down in the next step.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    fx.reset();
    clock.reset();
}

PostLoadDialog *TestPostDialogs::openLoad(std::optional<FreightLoad> load,
                                          std::function<void()> onOpenBilling)
{
    // The show function returns nothing that is used here, so the dialog is looked up among the
    // window's children afterwards.
    showPostLoadDialog(window.get(), *fx->state, std::move(load), std::move(onOpenBilling));
    auto *dialog = window->findChild<PostLoadDialog *>();
    if (dialog) {
        // From here on debounce and autosave follow the test's clock. It has to be set before a
        // test types, or the first timers would run in real time.
        dialog->setClock(clock.get());
        // A draft that arrives after the user has typed is dropped, as draftRestoreAndLateDraft()
        // shows, so filling the form at once would make the result depend on timing. QTRY_VERIFY
        // can't be used in a function that returns a pointer, so the bare waiting loop stands
        // here, with a limit of 5000.
        QTRY_LOOP_IMPL_PUBLIC(dialog->isRestored(), 5000);
    }
    return dialog;
}

PostVehicleDialog *TestPostDialogs::openVehicle(std::optional<VehiclePost> vehicle,
                                                std::function<void()> onOpenBilling)
{
    showPostVehicleDialog(window.get(), *fx->state, std::move(vehicle), std::move(onOpenBilling));
    auto *dialog = window->findChild<PostVehicleDialog *>();
    if (dialog) {
        dialog->setClock(clock.get());
        // Same wait as in openLoad(), for the same reason: the form must have taken in its draft
        // before a test changes it.
        QTRY_LOOP_IMPL_PUBLIC(dialog->isRestored(), 5000);
    }
    return dialog;
}

// The steps add up, so 3 means pickup, expiry and origin. A failed QVERIFY leaves this function
// alone, not the test that called it; a caller that must not go on with a half-filled form has to
// ask QTest::currentTestFailed().
void TestPostDialogs::fillLoad(PostLoadDialog *dialog, int steps)
{
    QWidget *w = window.get();
    if (steps >= 1) {
        QVERIFY(pickDateTime(w, find<PostDateField>(dialog, "pickup"), QDate(2027, 3, 5),
                             QTime(14, 30)));
    }
    if (steps >= 2) {
        // Four days after the pickup, which leaves room for the delivery on 6 March that
        // loadPublishedThroughTheForm() adds.
        QVERIFY(pickDateTime(w, find<PostDateField>(dialog, "expiry"), QDate(2027, 3, 9),
                             QTime(18, 0)));
    }
    if (steps >= 3) {
        // A city counts only when it is picked from the list, so typing "Munich" alone would not
        // fill this step. The clock is passed along because the look-up waits for the debounce.
        // The pick brings the id 2001 and the country with it.
        QVERIFY(chooseCity(find<CityAutocomplete>(dialog, "originCity"), *clock,
                           QStringLiteral("Muni"), QStringLiteral("Munich")));
    }
    if (steps >= 4) {
        QVERIFY(chooseCity(find<CityAutocomplete>(dialog, "destinationCity"), *clock,
                           QStringLiteral("Vien"), QStringLiteral("Vienna")));
    }
    if (steps >= 5) {
        // Option "3" is the one displayed as "Reefer"; the server receives both, as equipment_type
        // and equipment_type_id.
        QVERIFY(chooseOption(w, find<DropdownField>(dialog, "equipment"), QStringLiteral("3")));
    }
}

void TestPostDialogs::fillVehicle(PostVehicleDialog *dialog, int steps)
{
    QWidget *w = window.get();
    if (steps >= 1) {
        QVERIFY(chooseOption(w, find<DropdownField>(dialog, "truckType"), QStringLiteral("3")));
    }
    if (steps >= 2) {
        // Graz has the id 2202 in the server's data, which the expected body in
        // vehiclePublishedAndEdited() contains.
        QVERIFY(chooseCity(find<CityAutocomplete>(dialog, "currentCity"), *clock,
                           QStringLiteral("Gra"), QStringLiteral("Graz")));
    }
    if (steps >= 3) {
        QVERIFY(pickDate(w, find<PostDateField>(dialog, "availableDate"), QDate(2027, 3, 1)));
    }
    if (steps >= 4) {
        // A vehicle's expiry is a date without a time. The form sends it as the end of that day,
        // here "2027-03-03 23:59:00".
        QVERIFY(pickDate(w, find<PostDateField>(dialog, "expiry"), QDate(2027, 3, 3)));
    }
}

// Returns the common base class so that one test body can serve both kinds. The dialog is returned
// even when filling it failed, which is why the callers check both the pointer and
// QTest::currentTestFailed().
QWidget *TestPostDialogs::openFilled(bool vehicle)
{
    if (vehicle) {
        PostVehicleDialog *d = openVehicle();
        if (d) {
            fillVehicle(d);
        }
        return d;
    }
    PostLoadDialog *d = openLoad();
    if (d) {
        fillLoad(d);
    }
    return d;
}

void TestPostDialogs::loseNextPublishAnswer(const QString &path, bool stored)
{
    if (stored) {
        // The server handles the request in full and then withholds the answer, so the post exists
        // although the app saw a failure.
        fx->server.dropAnswerOf(QStringLiteral("POST"), QStringLiteral("/api") + path);
        return;
    }
    DevReply cut;
    cut.drop = true;
    // The final 1 limits the override to one request. The next Publish then reaches the ordinary
    // route, which the tests that publish twice need. The cut request still appears in the
    // server's log and is counted as a POST.
    fx->server.overrideRoute(QStringLiteral("POST"), QStringLiteral("/api") + path, cut, 1);
}

void TestPostDialogs::cityLookup_data()
{
    // pauseMs is how far the clock moves after each key, and queries is what the server should
    // have been asked. With 350 ms the wait runs out after every key: "M" is too short and sends
    // nothing, then "Mu", "Mun" and "Muni" go out. With 50 ms each key restarts the wait, so just
    // "Muni" is sent. " M " shows that blanks don't count towards the length.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("pauseMs");
    QTest::addColumn<QStringList>("queries");
    QTest::newRow("one letter") << "M" << 0 << QStringList();
    QTest::newRow("one letter between blanks") << " M " << 0 << QStringList();
    QTest::newRow("a burst of four") << "Muni" << 50 << QStringList{QStringLiteral("Muni")};
    QTest::newRow("pauses longer than the wait")
        << "Muni" << 350
        << QStringList{QStringLiteral("Mu"), QStringLiteral("Mun"), QStringLiteral("Muni")};
}

void TestPostDialogs::cityLookup()
{
    QFETCH(QString, typed);
    QFETCH(int, pauseMs);
    QFETCH(QStringList, queries);
    PostLoadDialog *dialog = openLoad();
    QVERIFY(dialog);
    auto *city = find<CityAutocomplete>(dialog, "originCity");
    city->textField()->focusEditor();
    for (QChar ch : typed) {
        // Keys go in one at a time, since setting the text in one go would give the debounce a
        // single change and no burst to hold back.
        QTest::keyClick(city->textField()->lineEdit(), ch.toLatin1());
        clock->advance(pauseMs);
    }
    // Lets the wait after the last key run out. In the row with 350 ms pauses it already has, and
    // this step must not send "Muni" a second time.
    clock->advance(AutocompleteField::kDebounceMs);
    // Moving the clock starts the look-up, but the answer comes through the event loop in real
    // time.
    QTRY_VERIFY(!city->isLoading());
    // Settling before the log is read gives a surplus request the chance to show up, which matters
    // most in the rows that expect none.
    settle(*fx);
    // Each pause sends its own look-up on its own connection, so the server may
    // take them in any order; what matters is which queries went out.
    QStringList sent = cityQueries(fx->server);
    sent.sort();
    queries.sort();
    QCOMPARE(sent, queries);
    if (!queries.isEmpty()) {
        QVERIFY(!city->suggestions().isEmpty());
        // The title carries the city and the subtitle its country, which is what fills the country
        // field after a choice.
        QCOMPARE(city->suggestions().first().title, QStringLiteral("Munich"));
        QCOMPARE(city->suggestions().first().subtitle, QStringLiteral("Germany"));
    } else {
        QVERIFY(city->suggestions().isEmpty());
    }
}

void TestPostDialogs::cityStaleAnswerIsDropped()
{
    PostLoadDialog *dialog = openLoad();
    QVERIFY(dialog);
    auto *city = find<CityAutocomplete>(dialog, "originCity");
    // The answer for "Mu" comes after the one for "Mun".
    fx->server.overrideRoute(
        QStringLiteral("GET"), kCities,
        delayed(
            jsonReply(
                R"({"data":[{"id":9,"name":"Stale City","country":{"id":1,"name":"Nowhere"}}]})"),
            400),
        1);
    // Two letters are the shortest text that is looked up, so this sends the first query and uses
    // up the delayed override.
    type(city->textField(), QStringLiteral("Mu"));
    clock->advance(AutocompleteField::kDebounceMs);
    // The first request must have reached the server before the next letter is typed. Otherwise
    // "Mun" could take the override meant for "Mu", and the answers would not cross.
    QTRY_COMPARE(cityQueries(fx->server).size(), 1);
    // The letter is added to the text already there, so the second query is "Mun".
    type(city->textField(), QStringLiteral("n"));
    clock->advance(AutocompleteField::kDebounceMs);
    QTRY_COMPARE(cityQueries(fx->server).size(), 2);
    QTRY_VERIFY(!city->isLoading());
    // An empty list would pass the loop below without proving anything, so the answer for "Mun"
    // has to be there first.
    QVERIFY(!city->suggestions().isEmpty());
    for (const AutocompleteSuggestion &s : city->suggestions()) {
        QVERIFY2(s.title != QLatin1String("Stale City"), qPrintable(s.title));
    }
}

void TestPostDialogs::cityChosenDuringBlur()
{
    PostLoadDialog *dialog = openLoad();
    QVERIFY(dialog);
    auto *city = find<CityAutocomplete>(dialog, "originCity");
    type(city->textField(), QStringLiteral("Mun"));
    clock->advance(AutocompleteField::kDebounceMs);
    QTRY_VERIFY(!city->suggestions().isEmpty() && !city->isLoading());
    // The press on a suggestion takes the focus first; the list stays for 160 ms.
    find<TextField>(dialog, "reference")->focusEditor();
    // Stops 10 ms before the list would be cleared, 150 of the 160 ms, so the choice comes at
    // nearly the last moment it can.
    clock->advance(AutocompleteField::kBlurClearMs - 10);
    QVERIFY(!city->suggestions().isEmpty());
    city->choose(0);
    // Choosing replaces the typed "Mun" by the full name, fills in the country and stores the
    // choice with its id. All three have to work although the field has already lost the focus.
    QCOMPARE(city->text(), QStringLiteral("Munich"));
    QCOMPARE(find<TextField>(dialog, "originCountry")->text(), QStringLiteral("Germany"));
    // An empty optional becomes -1, so a missing choice shows up as a readable mismatch instead of
    // an access to an empty value.
    QCOMPARE(dialog->form().originChoice ? dialog->form().originChoice->id : -1, 2001);
    QVERIFY(!city->isPopupVisible());
}

void TestPostDialogs::cityTextEditedAfterChoiceMustBePickedAgain()
{
    PostLoadDialog *dialog = openLoad();
    QVERIFY(dialog);
    fillLoad(dialog);
    auto *origin = find<CityAutocomplete>(dialog, "originCity");
    origin->textField()->focusEditor();
    // One deleted letter is enough: the text no longer matches the chosen city, so the stored
    // choice with its id is dropped. Keeping it would send an id that doesn't belong to the text
    // on screen.
    QTest::keyClick(origin->textField()->lineEdit(), Qt::Key_Backspace);
    QVERIFY(!dialog->form().originChoice);
    publishButton(dialog)->click();
    // The checks run within the click, so the message is there without waiting. It is the same one
    // as for a city that was never picked.
    QCOMPARE(snackText(window.get()),
             LocalizationScope::instance().localizations().selectOriginAndDestinationFromList());
    settle(*fx);
    QCOMPARE(fx->count(QStringLiteral("POST"), QStringLiteral("/loads")), 0);
}

void TestPostDialogs::loadPublishedThroughTheForm()
{
    PostLoadDialog *dialog = openLoad();
    QVERIFY(dialog);
    type(find<TextField>(dialog, "reference"), QStringLiteral("R-77"));
    fillLoad(dialog);
    QVERIFY(pickDateTime(window.get(), find<PostDateField>(dialog, "delivery"), QDate(2027, 3, 6),
                         QTime(9, 15)));
    // The blanks are there on purpose: the number is trimmed before it is parsed and goes out as
    // 12000.0.
    type(find<TextField>(dialog, "weight"), QStringLiteral(" 12000 "));
    type(find<TextField>(dialog, "loadingMeters"), QStringLiteral("13.6"));
    type(find<TextField>(dialog, "notes"), QStringLiteral("Fragile"));
    find<Checkbox>(dialog, "urgent")->click();
    QCOMPARE(find<PostDateField>(dialog, "pickup")->labelText(),
             QStringLiteral("5 Mar 2027, 14:30"));
    // The dialog destroys itself when it closes, and a QPointer turns null at that moment. Waiting
    // for null is how these tests see a closed dialog without touching a dangling pointer.
    QPointer<PostLoadDialog> watched(dialog);
    publishButton(dialog)->click();
    QTRY_VERIFY(!watched);
    // The whole body is compared as one text, which pins the keys, their order and the number
    // format. The untouched rate is sent as null rather than left out, and the times are those
    // that were picked, without a zone.
    QCOMPARE(
        compact(fx->lastBody(QStringLiteral("POST"), QStringLiteral("/loads"))),
        QStringLiteral(
            R"({"reference_number":"R-77","origin_country":"Germany","origin_city":"Munich","origin_city_id":2001,"destination_country":"Austria","destination_city":"Vienna","destination_city_id":2201,"pickup_at":"2027-03-05 14:30:00","delivery_at":"2027-03-06 09:15:00","expires_at":"2027-03-09 18:00:00","equipment_type":"Reefer","equipment_type_id":3,"weight":12000.0,"loading_meters":13.6,"rate":null,"currency":"EUR","notes":"Fragile","urgent":true})"));
    // A published load needs no draft any more. The request may follow the closing of the dialog,
    // so it is waited for.
    QTRY_COMPARE(fx->count(QStringLiteral("DELETE"), QStringLiteral("/drafts/load/default")), 1);
    // The new load is on the board the refresh brought.
    QTRY_VERIFY(std::any_of(fx->state->loads().begin(), fx->state->loads().end(),
                            [](const FreightLoad &l) { return l.referenceNumber == "R-77"; }));
}

void TestPostDialogs::loadChecksInOrder_data()
{
    // Qt Test builds the table before init() runs for its rows, so these messages are in the
    // language in force at that moment.
    const AppLocalizations &l10n = LocalizationScope::instance().localizations();
    QTest::addColumn<int>("steps");
    QTest::addColumn<QString>("message");
    // Each row fills one step more and expects the message for the first gap left. Rows 2 and 3
    // share a message, as the two cities are checked together: an origin alone is no better than
    // none.
    QTest::newRow("nothing") << 0 << l10n.choosePickupDateAndTime();
    QTest::newRow("pickup") << 1 << l10n.chooseWhenLoadExpires();
    QTest::newRow("pickup, expiry") << 2 << l10n.selectOriginAndDestinationFromList();
    QTest::newRow("and the origin") << 3 << l10n.selectOriginAndDestinationFromList();
    QTest::newRow("and the destination") << 4 << l10n.selectEquipmentType();
}

void TestPostDialogs::loadChecksInOrder()
{
    LocalizationScope::instance().setLanguage(QStringLiteral("en"));
    QFETCH(int, steps);
    QFETCH(QString, message);
    PostLoadDialog *dialog = openLoad();
    QVERIFY(dialog);
    fillLoad(dialog, steps);
    publishButton(dialog)->click();
    // Just one message is shown, the first in the order of the checks, even when several fields
    // are missing.
    QCOMPARE(snackText(window.get()), message);
    QVERIFY(isOpen(dialog));
    // Settling first makes the zero below mean that nothing was sent, not that a request was still
    // on its way.
    settle(*fx);
    QCOMPARE(fx->count(QStringLiteral("POST"), QStringLiteral("/loads")), 0);
}

// The German message under the vehicle's capacity is longer than the field: it wraps onto a
// second line instead of being cut, and the fields of the same row keep their tops.
void TestPostDialogs::numberErrorShowsWholeAndRowStaysAligned()
{
    LocalizationScope::instance().setLanguage(QStringLiteral("de"));
    // The guard runs on every way out, including the early return of a failed check, so English is
    // back for the data tables that are built before the next init().
    const auto restore =
        qScopeGuard([] { LocalizationScope::instance().setLanguage(QStringLiteral("en")); });
    PostVehicleDialog *dialog = openVehicle();
    QVERIFY(dialog);
    fillVehicle(dialog);
    auto *capacity = find<TextField>(dialog, "capacity");
    QList<QWidget *> rowMates;
    for (const char *name :
         {"truckType", "currentCity", "destinationPreference", "availableDate", "expiry"}) {
        // Looked up as plain widgets because the names belong to three different field classes,
        // and their position is all that is needed.
        QWidget *w = dialog->findChild<QWidget *>(QLatin1String(name));
        QVERIFY2(w, name);
        // Which fields share the row depends on the width of the form, so it is found by comparing
        // tops rather than written down.
        if (w->y() == capacity->y()) {
            rowMates.append(w);
        }
    }
    // Without at least one neighbour the comparison at the end would have nothing to check.
    QVERIFY(!rowMates.isEmpty());
    const int heightBefore = capacity->height();
    type(capacity, QStringLiteral("12,5"));
    publishButton(dialog)->click();
    QCOMPARE(capacity->errorText(), QStringLiteral("Geben Sie eine Zahl ein, zum Beispiel 12.5."));
    QCOMPARE(capacity->supportLineCount(), 2);
    // The error text changes at once, but the new height comes with the next layout pass, so it is
    // waited for.
    QTRY_COMPARE(capacity->height(), capacity->sizeHint().height());
    QVERIFY(capacity->height() > heightBefore);
    for (QWidget *mate : std::as_const(rowMates)) {
        // If the row centred its fields or aligned them at the bottom, the taller capacity field
        // would push its neighbours down.
        QCOMPARE(mate->y(), capacity->y());
    }
    settle(*fx);
    QCOMPARE(fx->count(QStringLiteral("POST"), QStringLiteral("/vehicles")), 0);
}

void TestPostDialogs::unparsableNumberIsRefusedAtItsField()
{
    PostLoadDialog *dialog = openLoad();
    QVERIFY(dialog);
    fillLoad(dialog);
    auto *weight = find<TextField>(dialog, "weight");
    // A comma isn't taken as a decimal point. The text is refused instead of being read as 12 or
    // 125, either of which would publish a wrong weight.
    type(weight, QStringLiteral("12,5"));
    publishButton(dialog)->click();
    QCOMPARE(weight->errorText(),
             LocalizationScope::instance().localizations().enterNumberWithPoint());
    // The error belongs to the field that caused it; the empty rate beside it is a valid form and
    // stays unmarked.
    QVERIFY(!find<TextField>(dialog, "rate")->hasError());
    settle(*fx);
    QCOMPARE(fx->count(QStringLiteral("POST"), QStringLiteral("/loads")), 0);
    // Mended, it goes out, and the error left with the edit.
    weight->lineEdit()->selectAll();
    // With everything selected the new text replaces the old one. Typed without that, it would be
    // added to "12,5" and be refused again.
    type(weight, QStringLiteral("12.5"));
    QVERIFY(!weight->hasError());
    publishButton(dialog)->click();
    QTRY_COMPARE(fx->count(QStringLiteral("POST"), QStringLiteral("/loads")), 1);
    QCOMPARE(compact(fx->lastBody(QStringLiteral("POST"), QStringLiteral("/loads"))["weight"]),
             QStringLiteral("12.5"));
}

void TestPostDialogs::publishIsBusyWhileItRuns()
{
    PostLoadDialog *dialog = openLoad();
    QVERIFY(dialog);
    fillLoad(dialog);
    // The 300 ms delay keeps the request running while the test clicks again. An instant answer
    // could close the dialog before the second click.
    fx->server.overrideRoute(QStringLiteral("POST"), QStringLiteral("/api/loads"),
                             delayed(jsonReply(R"({"data":{"id":999}})", 201), 300), 1);
    Button *publish = publishButton(dialog);
    QPointer<PostLoadDialog> watched(dialog);
    publish->click();
    // The button is disabled within the click itself, before control returns to the event loop, so
    // no second click can slip in between.
    QVERIFY(!publish->isEnabled());
    publish->click();
    // Both ways of pressing are tried, the call and a real mouse event. The single POST counted at
    // the end shows that neither started another publish.
    QTest::mouseClick(publish, Qt::LeftButton);
    QTRY_VERIFY(!watched);
    settle(*fx);
    QCOMPARE(fx->count(QStringLiteral("POST"), QStringLiteral("/loads")), 1);
}

void TestPostDialogs::refreshFailureAfterAcceptedCreateCloses()
{
    PostLoadDialog *dialog = openLoad();
    QVERIFY(dialog);
    fillLoad(dialog);
    // Only reading the board fails, as the override is for GET; the POST to the same path is
    // carried out as usual. It has no limit, so a repeated refresh fails too.
    fx->server.overrideRoute(QStringLiteral("GET"), QStringLiteral("/api/loads"),
                             DevReply::error(500, QStringLiteral("Board unavailable")));
    QPointer<PostLoadDialog> watched(dialog);
    publishButton(dialog)->click();
    // The load was accepted, so the form must close in spite of the failed refresh. Left open, it
    // would invite the user to publish the same load twice.
    QTRY_VERIFY(!watched);
    QCOMPARE(fx->count(QStringLiteral("POST"), QStringLiteral("/loads")), 1);
    QTRY_COMPARE(snackText(window.get()), QStringLiteral("Board unavailable"));
    // A failed refresh is reported as a message and isn't taken for a refusal of the post.
    QVERIFY(!window->findChild<DialogCard *>(QStringLiteral("postingDeniedDialog")));
}

void TestPostDialogs::lostAnswerPublishesOnce_data()
{
    QTest::addColumn<bool>("vehicle");
    QTest::addColumn<bool>("stored");
    QTest::newRow("load stored, answer lost") << false << true;
    QTest::newRow("vehicle stored, answer lost") << true << true;
    QTest::newRow("load never reached the server") << false << false;
    QTest::newRow("vehicle never reached the server") << true << false;
}

// Publish whose answer never came: a post the server stored counts as published, once; one
// it never got is a failure with the form kept, and the next Publish sends it once.
void TestPostDialogs::lostAnswerPublishesOnce()
{
    QFETCH(bool, vehicle);
    QFETCH(bool, stored);
    const QString path = vehicle ? QStringLiteral("/vehicles") : QStringLiteral("/loads");
    const std::string_view collection = vehicle ? "vehicles" : "loads";
    QWidget *dialog = openFilled(vehicle);
    if (!dialog || QTest::currentTestFailed()) {
        QVERIFY(dialog);
        return;
    }
    // The server may hold posts already, so the test works with the difference to this number.
    const qsizetype before = qsizetype(fx->server.collection(collection).size());
    loseNextPublishAnswer(path, stored);
    QPointer<QWidget> watched(dialog);
    publishButton(dialog)->click();
    if (!stored) {
        // The own posts can be read here and don't contain the post, so the app knows it wasn't
        // published and reports an ordinary failure.
        QTRY_VERIFY(!snackText(window.get()).isEmpty());
        QTRY_VERIFY(publishButton(dialog)->isEnabled());
        QVERIFY(isOpen(dialog));
        QCOMPARE(qsizetype(fx->server.collection(collection).size()), before);
        // Until a publish has succeeded the draft is all that would survive closing the dialog, so
        // it must not be deleted yet.
        QCOMPARE(fx->count(QStringLiteral("DELETE"),
                           QStringLiteral("/drafts/%1/default")
                               .arg(vehicle ? QStringLiteral("vehicle") : QStringLiteral("load"))),
                 0);
        // The form is as it was: Publish again sends it, and this time it is answered.
        publishButton(dialog)->click();
    }
    QTRY_VERIFY(!watched);
    // When the post was stored, the app finds it among the own posts and sends nothing more: 1
    // POST. When it was cut off, the first attempt is in the log as well, so the second one makes
    // 2. In both cases the collection grows by one.
    QCOMPARE(fx->count(QStringLiteral("POST"), path), stored ? 1 : 2);
    QCOMPARE(qsizetype(fx->server.collection(collection).size()), before + 1);
    // The server adds new posts at the end, so the last entry is the one just published.
    const qint64 id = fx->server.collection(collection).back().as_object().at("id").as_int64();
    QTRY_COMPARE(fx->count(QStringLiteral("DELETE"),
                           QStringLiteral("/drafts/%1/default")
                               .arg(vehicle ? QStringLiteral("vehicle") : QStringLiteral("load"))),
                 1);
    // The board the refresh brought, and My posts, show it once.
    const auto once = [id](const auto &list) {
        return std::count_if(list.begin(), list.end(), [id](const auto &p) { return p.id == id; });
    };
    // Exactly one is expected: 0 would mean that the refresh missed the post, 2 that it was
    // published or merged twice.
    QTRY_COMPARE(vehicle ? once(fx->state->vehicles()) : once(fx->state->loads()), 1);
    // The list of own posts is read afresh here, so the check doesn't rest on what the look-up
    // after the lost answer left behind.
    TestSupport::await(fx->state->refreshMyPosts());
    QCOMPARE(vehicle ? once(fx->state->myVehicles()) : once(fx->state->myLoads()), 1);
}

void TestPostDialogs::lostAnswerThatCannotBeCheckedSaysSo_data()
{
    // The texts are written out instead of being taken from the localizations, so a missing or
    // wrong translation fails the row.
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("message");
    QTest::newRow("English") << QStringLiteral("en")
                             << QStringLiteral("The server did not answer, so it is not known "
                                               "whether this was published. Look at My posts "
                                               "before publishing it again.");
    QTest::newRow("German") << QStringLiteral("de")
                            << QStringLiteral("Der Server hat nicht geantwortet, daher ist nicht "
                                              "bekannt, ob dies veröffentlicht wurde. Sehen Sie "
                                              "in Meine Beiträge nach, bevor Sie es erneut "
                                              "veröffentlichen.");
    QTest::newRow("Albanian") << QStringLiteral("sq")
                              << QStringLiteral("Serveri nuk u përgjigj, prandaj nuk dihet nëse "
                                                "kjo u publikua. Shikoni te Postimet e mia para "
                                                "se ta publikoni përsëri.");
}

// When the own posts cannot be read either, nobody knows whether the load is on the board:
// the dialog keeps the form and says, in the user's language, to look before publishing again.
void TestPostDialogs::lostAnswerThatCannotBeCheckedSaysSo()
{
    QFETCH(QString, language);
    QFETCH(QString, message);
    // Set before the dialog is opened. It isn't set back at the end; the next init() does that.
    LocalizationScope::instance().setLanguage(language);
    PostLoadDialog *dialog = openLoad();
    QVERIFY(dialog);
    fillLoad(dialog);
    fx->server.dropAnswerOf(QStringLiteral("POST"), QStringLiteral("/api/loads"));
    DevReply cut;
    cut.drop = true;
    // No limit is given, so each attempt to read the own posts is cut. That takes away the one
    // means of telling whether the load was stored.
    fx->server.overrideRoute(QStringLiteral("GET"), QStringLiteral("/api/my/loads"), cut);
    publishButton(dialog)->click();
    QTRY_COMPARE(snackText(window.get()), message);
    QTRY_VERIFY(publishButton(dialog)->isEnabled());
    QVERIFY(isOpen(dialog));
    // One unreadable answer isn't enough to give up: the log has to show more than one read of the
    // own posts.
    QVERIFY(fx->count(QStringLiteral("GET"), QStringLiteral("/my/loads")) > 1);
    // With the outcome unknown the app must not send the load again by itself. The server has in
    // fact stored it, so a second POST would put it on the board twice.
    QCOMPARE(fx->count(QStringLiteral("POST"), QStringLiteral("/loads")), 1);
}

void TestPostDialogs::problemAfterPublishIsInView_data()
{
    // Each window size must leave the form taller than its view, or there would be nothing to
    // scroll. The vehicle rows use a lower window, 420 instead of 560, to get there.
    QTest::addColumn<bool>("vehicle");
    QTest::addColumn<QSize>("window");
    // Empty: the answer and the look-up are lost; else the number field typed wrong.
    QTest::addColumn<QString>("badNumber");
    QTest::newRow("load, outcome unknown, low window") << false << QSize(1500, 560) << "";
    QTest::newRow("load, outcome unknown, narrow window") << false << QSize(700, 620) << "";
    QTest::newRow("vehicle, outcome unknown, low window") << true << QSize(1500, 420) << "";
    QTest::newRow("load, rate with a comma") << false << QSize(700, 560) << "rate";
    QTest::newRow("vehicle, capacity with a comma") << true << QSize(1500, 420) << "capacity";
}

// What the form says after Publish is where the user looks: the notice under the fields, or
// the field that was typed wrong, scrolled into the form's view.
void TestPostDialogs::problemAfterPublishIsInView()
{
    QFETCH(bool, vehicle);
    // This local variable hides the member of the same name, so the window itself is reached
    // through this->window in the rest of the test.
    QFETCH(QSize, window);
    QFETCH(QString, badNumber);
    this->window->resize(window);
    QWidget *dialog = openFilled(vehicle);
    if (!dialog || QTest::currentTestFailed()) {
        QVERIFY(dialog);
        return;
    }
    auto *scroll = dialog->findChild<ScrollArea *>(QStringLiteral("dialogBodyScroll"));
    QVERIFY(scroll);
    // The scroll range is known only after the layout has run. A range of 0 would mean that
    // everything is in view anyway and the test proves nothing.
    QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 0);
    // Starts at the top, since filling in the form may have scrolled it. What is in view at the
    // end is then the work of Publish.
    scroll->verticalScrollBar()->setValue(0);
    const QString path = vehicle ? QStringLiteral("/vehicles") : QStringLiteral("/loads");
    QWidget *problem = nullptr;
    if (badNumber.isEmpty()) {
        // The post is stored and its answer lost, and with the own posts cut as well the outcome
        // stays unknown. That is what brings up the notice under the fields.
        loseNextPublishAnswer(path, true);
        DevReply cut;
        cut.drop = true;
        fx->server.overrideRoute(QStringLiteral("GET"), QStringLiteral("/api/my") + path, cut);
        problem = static_cast<FormDialog *>(dialog)->errorLabel();
    } else {
        auto *field = find<TextField>(dialog, qPrintable(badNumber));
        // Set directly instead of typed with keys, so that the field is wrong without having been
        // worked in.
        field->setText(QStringLiteral("12,5"));
        problem = field;
    }
    publishButton(dialog)->click();
    if (badNumber.isEmpty()) {
        QTRY_VERIFY(snackText(this->window.get()).contains(QStringLiteral("not known whether")));
    }
    QTRY_VERIFY(problem->isVisible() && publishButton(dialog)->isEnabled());
    const auto inView = [&] {
        // Maps the widget into the coordinates of the viewport, where the visible part starts at
        // 0. It has to lie inside as a whole: in a view 300 high, a notice 40 high at y = 280
        // would end at 320 and fail.
        const QRect shown(problem->mapTo(scroll->viewport(), QPoint()), problem->size());
        return scroll->viewport()->rect().contains(shown);
    };
    QTRY_VERIFY(inView());
    // With an unknown outcome the request was sent once. A number that can't be read stops the
    // publish before anything is sent.
    QCOMPARE(fx->count(QStringLiteral("POST"), path), badNumber.isEmpty() ? 1 : 0);
}

void TestPostDialogs::publishAfterUnknownOutcomeLooksFirst_data()
{
    // stored: the first Publish reached the server. learned: a refresh brings the post to the
    // device before the second Publish. edited: the form is changed in between. stillCut: the own
    // posts are still unreadable at one more Publish.
    QTest::addColumn<bool>("vehicle");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<bool>("learned");
    QTest::addColumn<bool>("edited");
    QTest::addColumn<bool>("stillCut");
    QTest::newRow("load stored") << false << true << false << false << false;
    QTest::newRow("vehicle stored") << true << true << false << false << false;
    QTest::newRow("load stored, the board brought it meanwhile")
        << false << true << true << false << false;
    QTest::newRow("vehicle stored, the board brought it meanwhile")
        << true << true << true << false << false;
    QTest::newRow("load stored, own posts still unreadable at the second Publish")
        << false << true << false << false << true;
    QTest::newRow("load never reached the server") << false << false << false << false << false;
    QTest::newRow("load stored, form changed") << false << true << false << true << false;
    QTest::newRow("load never reached the server, form changed")
        << false << false << false << true << false;
}

// A Publish whose outcome stayed unknown (answer lost, own posts unreadable): the next Publish
// looks among the own posts first, against what the device knew before the first one. Found,
// it counts as published; not there, the form is sent. A form changed meanwhile is not taken
// for the earlier post: the dialog says that one went through, and only a further Publish
// adds the changed one.
void TestPostDialogs::publishAfterUnknownOutcomeLooksFirst()
{
    QFETCH(bool, vehicle);
    QFETCH(bool, stored);
    QFETCH(bool, learned);
    QFETCH(bool, edited);
    QFETCH(bool, stillCut);
    const QString path = vehicle ? QStringLiteral("/vehicles") : QStringLiteral("/loads");
    const std::string_view collection = vehicle ? "vehicles" : "loads";
    QWidget *dialog = openFilled(vehicle);
    if (!dialog || QTest::currentTestFailed()) {
        QVERIFY(dialog);
        return;
    }
    const qsizetype before = qsizetype(fx->server.collection(collection).size());
    loseNextPublishAnswer(path, stored);
    DevReply cut;
    cut.drop = true;
    // Stays in force until clearOverrides(), so the first Publish, and the additional one of the
    // stillCut row, can't find out what happened.
    fx->server.overrideRoute(QStringLiteral("GET"), QStringLiteral("/api/my") + path, cut);
    QPointer<QWidget> watched(dialog);
    publishButton(dialog)->click();
    QTRY_VERIFY(snackText(window.get()).contains(QStringLiteral("not known whether")));
    QTRY_VERIFY(publishButton(dialog)->isEnabled());
    // Confirms the starting point of the row: the post is either on the server or not, while the
    // app has seen the same failure in both cases.
    QCOMPARE(qsizetype(fx->server.collection(collection).size()), before + (stored ? 1 : 0));
    if (stillCut) {
        // Still nothing to tell by: the outcome stays unknown, nothing is sent, and the next
        // Publish looks again.
        const qsizetype looks = fx->count(QStringLiteral("GET"), QStringLiteral("/my") + path);
        publishButton(dialog)->click();
        // One Publish has to read the own posts at least twice before it gives up, so the count
        // must rise by more than 1. The button coming back shows that the attempt is over.
        QTRY_VERIFY(fx->count(QStringLiteral("GET"), QStringLiteral("/my") + path) > looks + 1 &&
                    publishButton(dialog)->isEnabled());
        QVERIFY(snackText(window.get()).contains(QStringLiteral("not known whether")));
        QVERIFY(isOpen(dialog));
        QCOMPARE(fx->count(QStringLiteral("POST"), path), 1);
    }
    // The own posts can be read again from here on, so the next Publish is able to decide.
    fx->server.clearOverrides();
    if (learned) {
        // The device now knows the copy's id: only the first Publish's baseline finds it.
        TestSupport::await(fx->state->refreshAll());
        const qint64 copy =
            fx->server.collection(collection).back().as_object().at("id").as_int64();
        const auto knows = [copy](const auto &list) {
            // Generic because loads and vehicles are lists of different types that both have an
            // id.
            return std::any_of(list.begin(), list.end(),
                               [copy](const auto &p) { return p.id == copy; });
        };
        // Makes sure the row tests what it says. If the refresh hadn't brought the post, it would
        // be the same case as the plain stored row.
        QVERIFY(vehicle ? knows(fx->state->vehicles()) : knows(fx->state->loads()));
    }
    if (edited) {
        // The weight field belongs to the load form, and the rows that edit are both load rows.
        type(find<TextField>(dialog, "weight"), QStringLiteral("8000"));
    }
    const qsizetype looksBefore = fx->count(QStringLiteral("GET"), QStringLiteral("/my") + path);
    publishButton(dialog)->click();
    if (stored && edited) {
        // The stored post carries no weight and the form now says 8000, so they aren't the same
        // post. Sending at once could add a copy the user didn't want, and closing would lose the
        // change, so the dialog asks for another Publish.
        QTRY_COMPARE(snackText(window.get()),
                     QStringLiteral("The earlier Publish went through: that post is in My posts. "
                                    "Publish again only to add this one as well."));
        QTRY_VERIFY(publishButton(dialog)->isEnabled());
        QVERIFY(isOpen(dialog));
        QCOMPARE(fx->count(QStringLiteral("POST"), path), 1);
        QCOMPARE(qsizetype(fx->server.collection(collection).size()), before + 1);
        // The earlier post is settled now, so this Publish sends the changed form as a post of its
        // own.
        publishButton(dialog)->click();
    }
    QTRY_VERIFY(!watched);
    // A stored and unchanged post is found and not sent again: 1 POST. A post that never arrived
    // has to be sent, and a changed one is sent as a new one: 2 POSTs in the log, the first
    // attempt included.
    const bool sentAgain = !stored || edited;
    QCOMPARE(fx->count(QStringLiteral("POST"), path), sentAgain ? 2 : 1);
    QVERIFY(fx->count(QStringLiteral("GET"), QStringLiteral("/my") + path) > looksBefore);
    // Two posts are added only when the first was stored and the form changed afterwards. A
    // changed form whose first attempt never arrived adds one, the changed version.
    QCOMPARE(qsizetype(fx->server.collection(collection).size()),
             before + (stored && edited ? 2 : 1));
    if (edited) {
        QCOMPARE(compact(fx->lastBody(QStringLiteral("POST"), path)["weight"]),
                 QStringLiteral("8000.0"));
    }
    QTRY_COMPARE(fx->count(QStringLiteral("DELETE"),
                           QStringLiteral("/drafts/%1/default")
                               .arg(vehicle ? QStringLiteral("vehicle") : QStringLiteral("load"))),
                 1);
}

void TestPostDialogs::draftRestoreAndLateDraft_data()
{
    QTest::addColumn<bool>("typeFirst");
    QTest::newRow("draft before typing") << false;
    QTest::newRow("typing before the draft") << true;
}

void TestPostDialogs::draftRestoreAndLateDraft()
{
    QFETCH(bool, typeFirst);
    // The draft comes from an override, so its content is fixed. For the row that types first it
    // is held back 300 ms, which leaves time to type before it arrives.
    fx->server.overrideRoute(
        QStringLiteral("GET"), QStringLiteral("/api/drafts/load/default"),
        delayed(
            jsonReply(
                R"({"data":{"payload":{"reference_number":"FROM-DRAFT","origin_city":"Munich","origin_country":"Germany","origin_city_id":2001,"pickup_at":"2027-03-05 14:30:00","equipment_type_id":3,"urgent":true}}})"),
            typeFirst ? 300 : 0),
        1);
    // Opened without openLoad(), which would wait until the draft had been taken in and leave no
    // moment for typing ahead of it.
    showPostLoadDialog(window.get(), *fx->state);
    auto *dialog = window->findChild<PostLoadDialog *>();
    QVERIFY(dialog);
    dialog->setClock(clock.get());
    auto *reference = find<TextField>(dialog, "reference");
    if (typeFirst) {
        QVERIFY(!dialog->isRestored());
        type(reference, QStringLiteral("MINE"));
    }
    QTRY_VERIFY(dialog->isRestored());
    if (typeFirst) {
        QCOMPARE(reference->text(), QStringLiteral("MINE"));
        // A late draft is dropped as a whole. Filling just the empty fields from it would mix two
        // loads: the reference typed now with the city and the urgent mark of an older one.
        QVERIFY(find<CityAutocomplete>(dialog, "originCity")->text().isEmpty());
        QVERIFY(!find<Checkbox>(dialog, "urgent")->isChecked());
    } else {
        QCOMPARE(reference->text(), QStringLiteral("FROM-DRAFT"));
        QCOMPARE(find<TextField>(dialog, "originCountry")->text(), QStringLiteral("Germany"));
        QCOMPARE(find<PostDateField>(dialog, "pickup")->labelText(),
                 QStringLiteral("5 Mar 2027, 14:30"));
        // The draft holds the id 3 and no name, so the displayed text shows that the id was
        // matched with its option.
        QCOMPARE(find<DropdownField>(dialog, "equipment")->displayText(), QStringLiteral("Reefer"));
        QVERIFY(find<Checkbox>(dialog, "urgent")->isChecked());
        // The id is restored along with the text, so the user can publish without picking the city
        // again.
        QCOMPARE(dialog->form().originChoice ? dialog->form().originChoice->id : -1, 2001);
    }
}

void TestPostDialogs::outsideTap_data()
{
    QTest::addColumn<bool>("changed");
    QTest::newRow("untouched") << false;
    QTest::newRow("changed") << true;
}

void TestPostDialogs::outsideTap()
{
    QFETCH(bool, changed);
    PostLoadDialog *dialog = openLoad();
    QVERIFY(dialog);
    if (changed) {
        type(find<TextField>(dialog, "notes"), QStringLiteral("x"));
    }
    QPointer<PostLoadDialog> watched(dialog);
    // A point in the corner of the window lies outside the card, so the widget found there is the
    // layer around the dialog.
    QWidget *layer = window->childAt(QPoint(4, 4));
    QVERIFY(layer);
    // mouseClick() takes positions relative to the widget that is clicked, so the window's point
    // is converted first.
    QTest::mouseClick(layer, Qt::LeftButton, {}, layer->mapFrom(window.get(), QPoint(4, 4)));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A tap beside an untouched form closes it. Once something has been typed the same tap is
    // ignored, so that a slip of the hand doesn't cost the user the input.
    QTRY_COMPARE(watched.isNull(), !changed);
    if (changed) {
        QVERIFY(isOpen(dialog));
        QCOMPARE(find<TextField>(dialog, "notes")->text(), QStringLiteral("x"));
    }
}

void TestPostDialogs::pendingDraftIsWrittenOnClose()
{
    PostLoadDialog *dialog = openLoad();
    QVERIFY(dialog);
    type(find<TextField>(dialog, "reference"), QStringLiteral("HALF"));
    QVERIFY(dialog->hasPendingAutosave());
    // Stops 100 ms short of the autosave. The PUT that follows can therefore come only from
    // closing the dialog, not from the timer.
    clock->advance(PostLoadDialog::kAutosaveMs - 100);
    find<Button>(dialog, "cancel")->click();
    QTRY_COMPARE(fx->count(QStringLiteral("PUT"), QStringLiteral("/drafts/load/default")), 1);
    const boost::json::object body =
        fx->lastBody(QStringLiteral("PUT"), QStringLiteral("/drafts/load/default"));
    // The value is compared in its JSON form, which is why the expected text includes the quotes.
    QCOMPARE(compact(body.at("payload").as_object().at("reference_number")),
             QStringLiteral("\"HALF\""));
    // The draft is what the next opening shows.
    PostLoadDialog *again = openLoad();
    QVERIFY(again);
    QCOMPARE(find<TextField>(again, "reference")->text(), QStringLiteral("HALF"));
}

void TestPostDialogs::planLimitOpensDeniedDialog_data()
{
    QTest::addColumn<bool>("fromShell");
    QTest::newRow("opened from the shell") << true;
    QTest::newRow("opened without the plans page") << false;
}

void TestPostDialogs::planLimitOpensDeniedDialog()
{
    QFETCH(bool, fromShell);
    // A limit of 0 makes the first publish a refusal, without having to create posts up to the
    // limit. It is set on the server's user before the dialog is opened.
    fx->server.user(1)->at("company").as_object()["post_limits"] =
        TestSupport::object(R"({"loads": 0})");
    int billingOpened = 0;
    // An empty function stands for an opener without a plans page.
    PostLoadDialog *dialog =
        openLoad(std::nullopt, fromShell ? std::function<void()>([&] { ++billingOpened; })
                                         : std::function<void()>());
    QVERIFY(dialog);
    type(find<TextField>(dialog, "reference"), QStringLiteral("KEEP"));
    fillLoad(dialog);
    publishButton(dialog)->click();
    DialogCard *denied = nullptr;
    // The assignment within the condition keeps the dialog that was found. The doubled parentheses
    // mark it as intended.
    QTRY_VERIFY((denied = window->findChild<DialogCard *>(QStringLiteral("postingDeniedDialog"))));
    QVERIFY(showsText(denied, QStringLiteral("Posting unavailable")));
    QVERIFY(showsText(denied, QStringLiteral("Your plan allows 0 active load posts at a time. "
                                             "Upgrade your plan or close a post to publish "
                                             "another.")));
    // The button to the plans page is offered only when there is something for it to run.
    QCOMPARE(bool(denied->findChild<Button *>(QStringLiteral("openBilling"))), fromShell);
    // Autosave rests while the refusal is on screen and goes on once it is closed, which the end
    // of this test checks with a real change.
    QVERIFY(dialog->isAutosavePaused());
    find<Button>(denied, "deniedOk")->click();
    QTRY_VERIFY(!window->findChild<DialogCard *>(QStringLiteral("postingDeniedDialog")));
    QVERIFY(isOpen(dialog));
    // The refusal costs the user nothing: the typed reference and the chosen city are still in the
    // form.
    QCOMPARE(find<TextField>(dialog, "reference")->text(), QStringLiteral("KEEP"));
    QCOMPARE(find<CityAutocomplete>(dialog, "originCity")->text(), QStringLiteral("Munich"));
    QVERIFY(!dialog->isAutosavePaused());
    QCOMPARE(billingOpened, 0);
    // The next change saves the draft again.
    const int saves = fx->count(QStringLiteral("PUT"), QStringLiteral("/drafts/load/default"));
    type(find<TextField>(dialog, "notes"), QStringLiteral("n"));
    // Saves may have been made while the form was being filled, so the test counts from the number
    // before this change and expects one more after a full autosave wait.
    clock->advance(PostLoadDialog::kAutosaveMs);
    QTRY_COMPARE(fx->count(QStringLiteral("PUT"), QStringLiteral("/drafts/load/default")),
                 saves + 1);
}

void TestPostDialogs::plansAndBillingClosesBothDialogs()
{
    fx->server.user(1)->at("company").as_object()["post_limits"] =
        TestSupport::object(R"({"vehicles": 0})");
    int billingOpened = 0;
    // The limit set above is for vehicles, so the refusal is tested with the vehicle form here.
    PostVehicleDialog *dialog = openVehicle(std::nullopt, [&] { ++billingOpened; });
    QVERIFY(dialog);
    fillVehicle(dialog);
    QPointer<PostVehicleDialog> watched(dialog);
    publishButton(dialog)->click();
    Button *billing = nullptr;
    QTRY_VERIFY((billing = window->findChild<Button *>(QStringLiteral("openBilling"))));
    // One click has to close the denied dialog and the form beneath it and then run the callback
    // once. Were the form left open, it would lie over the plans page.
    billing->click();
    QTRY_VERIFY(!watched);
    QVERIFY(!window->findChild<DialogCard *>(QStringLiteral("postingDeniedDialog")));
    QCOMPARE(billingOpened, 1);
}

void TestPostDialogs::cityChosenJustBeforeARefusalStaysInTheDraft_data()
{
    QTest::addColumn<bool>("toBilling");
    QTest::newRow("Plans and billing") << true;
    QTest::newRow("OK, then Cancel") << false;
}

void TestPostDialogs::cityChosenJustBeforeARefusalStaysInTheDraft()
{
    QFETCH(bool, toBilling);
    // The plan's limit is reached.
    fx->server.user(1)->at("company").as_object()["post_limits"] =
        TestSupport::object(R"({"loads": 0})");
    int billingOpened = 0;
    PostLoadDialog *dialog = openLoad(std::nullopt, [&] { ++billingOpened; });
    QVERIFY(dialog);
    QPointer<PostLoadDialog> watched(dialog);
    // Stops after the origin. The equipment comes after the destination in fillLoad(), so it is
    // chosen separately and the destination is left for the steps below.
    fillLoad(dialog, 3);
    QVERIFY(
        chooseOption(window.get(), find<DropdownField>(dialog, "equipment"), QStringLiteral("3")));
    // The destination typed; the draft is saved while the city list is on its way.
    auto *destination = find<CityAutocomplete>(dialog, "destinationCity");
    const QString draftPath = QStringLiteral("/drafts/load/default");
    type(destination->textField(), QStringLiteral("Tira"));
    // One step of the clock sets off both the city look-up and the autosave, so the draft is
    // written with the unfinished text "Tira".
    clock->advance(PostLoadDialog::kAutosaveMs);
    QTRY_VERIFY(!destination->suggestions().isEmpty() && !destination->isLoading());
    // Makes sure the server really holds the unfinished text. The draft read at the end must then
    // have been written after the choice.
    QTRY_VERIFY(fx->lastBody(QStringLiteral("PUT"), draftPath)
                    .at("payload")
                    .as_object()
                    .at("destination_city") == "Tira");
    // Chosen with the keyboard, and published a moment later.
    QVERIFY(destination->isPopupVisible());
    // Down marks the first suggestion and Return takes it, the way of choosing that never moves
    // the focus out of the field.
    QTest::keyClick(destination->textField()->lineEdit(), Qt::Key_Down);
    QTest::keyClick(destination->textField()->lineEdit(), Qt::Key_Return);
    QCOMPARE(destination->text(), QStringLiteral("Tirana"));
    // The clock isn't moved after the choice, so the autosave for it is still pending when Publish
    // is refused. That pending change is what must not get lost.
    publishButton(dialog)->click();
    DialogCard *denied = nullptr;
    QTRY_VERIFY((denied = window->findChild<DialogCard *>(QStringLiteral("postingDeniedDialog"))));
    if (toBilling) {
        find<Button>(denied, "openBilling")->click();
        QTRY_VERIFY(!watched);
        QCOMPARE(billingOpened, 1);
    } else {
        find<Button>(denied, "deniedOk")->click();
        QTRY_VERIFY(!window->findChild<DialogCard *>(QStringLiteral("postingDeniedDialog")));
        find<Button>(dialog, "cancel")->click();
        QTRY_VERIFY(!watched);
    }
    // The last write of the draft may still be on its way after the dialog has closed. It has to
    // arrive before the next dialog reads the draft.
    settle(*fx);

    // Opened again: the city is still the one chosen, with its country.
    PostLoadDialog *again = openLoad();
    QVERIFY(again);
    QCOMPARE(find<CityAutocomplete>(again, "destinationCity")->text(), QStringLiteral("Tirana"));
    QCOMPARE(find<TextField>(again, "destinationCountry")->text(), QStringLiteral("Albania"));
    // The id shows that the choice itself was saved and not just its name. With the text alone the
    // user would have to pick the city again.
    QCOMPARE(again->form().destinationChoice ? again->form().destinationChoice->id : -1, 3101);
    QCOMPARE(find<CityAutocomplete>(again, "originCity")->text(), QStringLiteral("Munich"));
    QCOMPARE(again->form().originChoice ? again->form().originChoice->id : -1, 2001);
}

void TestPostDialogs::failureWithoutRefusalIsShown()
{
    PostLoadDialog *dialog = openLoad();
    QVERIFY(dialog);
    fillLoad(dialog);
    // An answer that is no JSON: not a refusal of the server.
    DevReply garbled;
    garbled.status = 502;
    garbled.body = "<html>Bad gateway</html>";
    garbled.contentType = "text/html";
    // The override holds for one request, so another Publish would reach the server as usual.
    fx->server.overrideRoute(QStringLiteral("POST"), QStringLiteral("/api/loads"), garbled, 1);
    publishButton(dialog)->click();
    QTRY_VERIFY(!snackText(window.get()).isEmpty());
    QVERIFY(isOpen(dialog));
    // The form has to be usable again after the failure: button enabled, autosave running and no
    // denied dialog, which is kept for refusals by the server.
    QVERIFY(publishButton(dialog)->isEnabled());
    QVERIFY(!dialog->isAutosavePaused());
    QVERIFY(!window->findChild<DialogCard *>(QStringLiteral("postingDeniedDialog")));
}

void TestPostDialogs::editLoadSendsItsIds()
{
    // The own posts have to be loaded first, since the load to edit is taken from them.
    TestSupport::await(fx->state->refreshMyPosts());
    QVERIFY(!fx->state->myLoads().isEmpty());
    // A copy, because the list in the state may be replaced when the posts are read again after
    // saving, and the load is needed for the comparisons afterwards.
    const FreightLoad load = fx->state->myLoads().first();
    // Empties the request log, so that the zero counts for drafts at the end cover this dialog
    // alone.
    fx->clearLogs();
    PostLoadDialog *dialog = openLoad(load);
    QVERIFY(dialog);
    QVERIFY(showsText(dialog, LocalizationScope::instance().localizations().editLoad()));
    QCOMPARE(publishButton(dialog)->text(),
             LocalizationScope::instance().localizations().saveChanges());
    QCOMPARE(find<CityAutocomplete>(dialog, "originCity")->text(), load.originCity);
    auto *notes = find<TextField>(dialog, "notes");
    notes->lineEdit()->selectAll();
    type(notes, QStringLiteral("Edited"));
    QPointer<PostLoadDialog> watched(dialog);
    publishButton(dialog)->click();
    QTRY_VERIFY(!watched);
    const QString path = QStringLiteral("/loads/%1").arg(load.id);
    QCOMPARE(fx->count(QStringLiteral("PUT"), path), 1);
    const boost::json::object body = fx->lastBody(QStringLiteral("PUT"), path);
    // The city wasn't touched, yet its id has to be sent, or the update would lose it. A load
    // without an id sends null.
    QCOMPARE(compact(body.at("origin_city_id")),
             load.originCityId ? QString::number(*load.originCityId) : QStringLiteral("null"));
    QCOMPARE(compact(body.at("notes")), QStringLiteral("\"Edited\""));
    // An edit keeps no draft.
    QCOMPARE(fx->count(QStringLiteral("GET"), QStringLiteral("/drafts/load/default")), 0);
    QCOMPARE(fx->count(QStringLiteral("PUT"), QStringLiteral("/drafts/load/default")), 0);
}

void TestPostDialogs::vehicleChecksInOrder_data()
{
    const AppLocalizations &l10n = LocalizationScope::instance().localizations();
    QTest::addColumn<int>("steps");
    QTest::addColumn<QString>("message");
    // As with the loads, each row fills one step more and expects the message for the first gap.
    // The two dates share a message, so filling in just the available date changes nothing.
    QTest::newRow("nothing") << 0 << l10n.selectTruckType();
    QTest::newRow("truck type") << 1 << l10n.selectCurrentCityFromList();
    QTest::newRow("and the city") << 2 << l10n.chooseAvailabilityAndExpiryDates();
    QTest::newRow("and the available date") << 3 << l10n.chooseAvailabilityAndExpiryDates();
}

void TestPostDialogs::vehicleChecksInOrder()
{
    QFETCH(int, steps);
    QFETCH(QString, message);
    PostVehicleDialog *dialog = openVehicle();
    QVERIFY(dialog);
    fillVehicle(dialog, steps);
    // The expiry is missing in all rows, so none of them may reach the server.
    publishButton(dialog)->click();
    QCOMPARE(snackText(window.get()), message);
    settle(*fx);
    QCOMPARE(fx->count(QStringLiteral("POST"), QStringLiteral("/vehicles")), 0);
}

void TestPostDialogs::vehiclePublishedAndEdited()
{
    PostVehicleDialog *dialog = openVehicle();
    QVERIFY(dialog);
    fillVehicle(dialog);
    auto *destination = find<CityAutocomplete>(dialog, "destinationPreference");
    // The destination is a wish and may be free text, unlike the current city, which has to be
    // picked from the list. No id is sent for it.
    type(destination->textField(), QStringLiteral("Anywhere south"));
    auto *capacity = find<TextField>(dialog, "capacity");
    // A number with its unit is refused as well, rather than being read as 24.
    type(capacity, QStringLiteral("24t"));
    publishButton(dialog)->click();
    QVERIFY(capacity->hasError());
    capacity->lineEdit()->selectAll();
    type(capacity, QStringLiteral("24000"));
    QPointer<PostVehicleDialog> watched(dialog);
    publishButton(dialog)->click();
    QTRY_VERIFY(!watched);
    // The available date is sent as a plain date and the expiry with 23:59:00, so the post stays
    // valid through its last day. destination_city_id is absent because nothing was picked for it.
    QCOMPARE(
        compact(fx->lastBody(QStringLiteral("POST"), QStringLiteral("/vehicles"))),
        QStringLiteral(
            R"({"truck_type":"Reefer","equipment_type_id":3,"current_city":"Graz","current_city_id":2202,"destination_preference":"Anywhere south","capacity":24000.0,"available_date":"2027-03-01","expires_at":"2027-03-03 23:59:00"})"));

    TestSupport::await(fx->state->refreshMyPosts());
    // A copy of the list, so the iterator below stays valid when the state reads the own posts
    // again.
    const QList<VehiclePost> mine = fx->state->myVehicles();
    const auto it = std::find_if(mine.begin(), mine.end(),
                                 [](const VehiclePost &v) { return v.currentCity == "Graz"; });
    QVERIFY(it != mine.end());
    PostVehicleDialog *edit = openVehicle(*it);
    QVERIFY(edit);
    QVERIFY(showsText(edit, LocalizationScope::instance().localizations().editVehicle()));
    // The number comes back in the same form in which it is sent, with a decimal point.
    QCOMPARE(find<TextField>(edit, "capacity")->text(), QStringLiteral("24000.0"));
    // The stored value has the time 23:59:00; the field shows the day alone.
    QCOMPARE(find<PostDateField>(edit, "expiry")->labelText(), QStringLiteral("3 Mar 2027"));
    QVERIFY(chooseCity(find<CityAutocomplete>(edit, "currentCity"), *clock, QStringLiteral("Lin"),
                       QStringLiteral("Linz")));
    QPointer<PostVehicleDialog> editWatched(edit);
    publishButton(edit)->click();
    QTRY_VERIFY(!editWatched);
    const boost::json::object body =
        fx->lastBody(QStringLiteral("PUT"), QStringLiteral("/vehicles/%1").arg(it->id));
    QVERIFY2(body.contains("current_city_id"), qPrintable(compact(body)));
    QCOMPARE(compact(body.at("current_city")), QStringLiteral("\"Linz\""));
    // Name and id must change together. The new name with the old id 2202 would describe two
    // different cities in one post.
    QCOMPARE(compact(body.at("current_city_id")), QStringLiteral("2203"));
    QVERIFY(!body.contains("destination_city_id"));
}

void TestPostDialogs::pickerOpensWithinItsRange()
{
    // Built by hand with dates in the past, since the form itself only lets future or present days
    // be picked.
    VehiclePost old = VehiclePost::fromJson(TestSupport::object(
        R"({"id": 201, "truck_type": "Reefer", "equipment_type_id": 3, "current_city": "Munich",
            "current_city_id": 2001, "available_date": "2020-01-01",
            "expires_at": "2020-01-02 23:59:00", "status": "expired"})"));
    PostVehicleDialog *dialog = openVehicle(old);
    QVERIFY(dialog);
    QCOMPARE(find<PostDateField>(dialog, "availableDate")->labelText(),
             QStringLiteral("1 Jan 2020"));
    find<PostDateField>(dialog, "availableDate")->pickButton()->click();
    auto *picker = openPicker<DatePickerDialog>(window.get());
    QVERIFY(picker);
    // A day before the range opens on its first day.
    QCOMPARE(picker->firstDate(), QDate::currentDate());
    QCOMPARE(picker->selectedDate(), QDate::currentDate());
    // The range ends on 1 January five years ahead: on a day in 2027 that would be 1 January 2032.
    QCOMPARE(picker->lastDate(), QDate(QDate::currentDate().year() + 5, 1, 1));
    OverlayEntry::of(picker)->dismiss();
    QTRY_VERIFY(!window->findChild<DatePickerDialog *>());
    // Dismissing the picker must leave the old date alone, although the picker had today's date
    // selected.
    QCOMPARE(find<PostDateField>(dialog, "availableDate")->labelText(),
             QStringLiteral("1 Jan 2020"));
}

void TestPostDialogs::screenshots()
{
    const auto shoot = [this](QWidget *dialog, const QString &name) {
        Q_UNUSED(dialog);
        // Layouts asked for by the last changes run first, as before a frame.
        for (int i = 0; i < 3; ++i) {
            // Several passes, because laying out one widget can post a new request for the one
            // around it.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        }
        VARNEL_SCREENSHOT(*window, name);
    };
    const auto closeAll = [this] {
        // Closes from the top down until no entry is left, so a denied dialog goes before the form
        // under it.
        while (OverlayEntry *entry = OverlayHost::of(window.get())->topEntry()) {
            entry->close();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        OverlayHost::of(window.get())->clearSnackBars();
        // Each shot starts from an empty form, not from the last one's draft.
        TestSupport::await(fx->state->deleteDraft(QStringLiteral("load")));
        // The deletion is waited for, or the next dialog could still be given the old draft.
        TestSupport::await(fx->state->deleteDraft(QStringLiteral("vehicle")));
    };
    for (const char *mode : {"light", "dark"}) {
        const bool dark = QByteArray(mode) == "dark";
        Theme::instance().setBrightness(dark ? Brightness::dark : Brightness::light, false);
        PostLoadDialog *load = openLoad();
        QVERIFY(load);
        shoot(load, QStringLiteral("post_load_empty_%1.png").arg(QLatin1String(mode)));
        type(find<TextField>(load, "reference"), QStringLiteral("VL-2412-0042"));
        fillLoad(load);
        // Typed with a comma on purpose, so that Publish below brings up the error for its
        // screenshot.
        type(find<TextField>(load, "weight"), QStringLiteral("12,5"));
        type(find<TextField>(load, "notes"), QStringLiteral("Tail lift needed"));
        shoot(load, QStringLiteral("post_load_filled_%1.png").arg(QLatin1String(mode)));
        publishButton(load)->click();
        shoot(load, QStringLiteral("post_load_errors_%1.png").arg(QLatin1String(mode)));
        closeAll();

        PostVehicleDialog *vehicle = openVehicle();
        QVERIFY(vehicle);
        shoot(vehicle, QStringLiteral("post_vehicle_empty_%1.png").arg(QLatin1String(mode)));
        fillVehicle(vehicle);
        type(find<TextField>(vehicle, "capacity"), QStringLiteral("24 t"));
        publishButton(vehicle)->click();
        shoot(vehicle, QStringLiteral("post_vehicle_errors_%1.png").arg(QLatin1String(mode)));
        closeAll();
    }
    // Back to light for the remaining shots, whose file names say so.
    Theme::instance().setBrightness(Brightness::light, false);
    TestSupport::await(fx->state->refreshMyPosts());
    PostLoadDialog *edit = openLoad(fx->state->myLoads().first());
    QVERIFY(edit);
    shoot(edit, QStringLiteral("post_load_edit_light.png"));
    auto *origin = find<CityAutocomplete>(edit, "originCity");
    // The list opens only in the active window, over the field that has the focus.
    QApplication::setActiveWindow(window.get());
    origin->textField()->lineEdit()->selectAll();
    // The whole text was selected before, so these letters replace the old city and start a new
    // look-up.
    type(origin->textField(), QStringLiteral("Bel"));
    clock->advance(AutocompleteField::kDebounceMs);
    QTRY_VERIFY(!origin->suggestions().isEmpty() && !origin->isLoading());
    QVERIFY(origin->isPopupVisible());
    shoot(edit, QStringLiteral("post_city_popup_light.png"));
    closeAll();
    PostVehicleDialog *editVehicle = openVehicle(fx->state->myVehicles().first());
    QVERIFY(editVehicle);
    shoot(editVehicle, QStringLiteral("post_vehicle_edit_light.png"));
    closeAll();

    LocalizationScope::instance().setLanguage(QStringLiteral("de"));
    // Set only now, so that the shots before it are taken without a limit.
    fx->server.user(1)->at("company").as_object()["post_limits"] =
        TestSupport::object(R"({"loads": 0})");
    // The callback does nothing but has to be there, since the denied dialog shows its button to
    // the plans page only with one.
    PostLoadDialog *german = openLoad(std::nullopt, [] {});
    QVERIFY(german);
    fillLoad(german);
    shoot(german, QStringLiteral("post_load_filled_de.png"));
    publishButton(german)->click();
    QTRY_VERIFY(window->findChild<DialogCard *>(QStringLiteral("postingDeniedDialog")));
    shoot(german, QStringLiteral("post_denied_de.png"));
    closeAll();
    LocalizationScope::instance().setLanguage(QStringLiteral("en"));
}

VARNEL_TEST_MAIN(TestPostDialogs)

} // namespace tst_post_dialogs

#include "tst_post_dialogs.moc"
