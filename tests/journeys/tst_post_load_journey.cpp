// Posting a load through the dialog, its cities chosen from the lookup: it shows on the board
// and in My posts, where its status is changed.
#include "core/models/board_models.h"
#include "core/state/app_state.h"
#include "devserver/dev_server.h"
#include "journeys/journey.h"
#include "root/varnel_app.h"
#include "support/test_support.h"
#include "ui/kit_texts.h"

#include <QTest>

namespace tst_post_load_journey {

namespace {
// The controls of that name, top to bottom (at least `least` of them).
QList<Journey::Control> inOrder(Journey::App &app, const QString &name, int least = 1)
{
    // The name has to match exactly, unlike the substring search in statusOf, so a control whose
    // name merely includes this text is left out.
    QList<Journey::Control> out =
        app.findAll([&](const Journey::Control &c) { return c.name == name; });
    // Callers pick by position, so the order must come from the screen and not from the search.
    // Controls with the same top edge keep the order they were found in.
    std::stable_sort(out.begin(), out.end(), [](const auto &a, const auto &b) {
        return a.screenRect.top() < b.screenRect.top();
    });
    // A find by name is satisfied by a single match, so having some but too few needs its own
    // failure: one control found with `least` at 3 is reported here.
    if (out.size() < least) {
        app.find(name, 0); // fails, naming what is on screen
        app.fail(QStringLiteral("fewer than %1 controls named \"%2\"").arg(least).arg(name));
    }
    return out;
}
// The status a screen reader reads on the card of My posts that names `text`, or "".
QString statusOf(Journey::App &app, const QString &text)
{
    // Climbs from the widget itself through its parents to the nearest post card, and gives null
    // for a widget outside any card.
    const auto cardOf = [](const QWidget *w) -> const QWidget * {
        for (; w; w = w->parentWidget()) {
            if (w->objectName() == QLatin1String("postCard")) {
                return w;
            }
        }
        return nullptr;
    };
    // Text shown outside a card, such as in a search field, does not count as a match.
    const QList<Journey::Control> named = app.findAll(
        [&](const Journey::Control &c) { return c.name.contains(text) && cardOf(c.widget); });
    // An empty answer lets a caller that polls go on waiting while the card is absent, for
    // instance during a reload of the list.
    if (named.isEmpty()) {
        return {};
    }
    const QWidget *card = cardOf(named.first().widget);
    // The status is recognised by its Graphic role, and comparing the card pointers keeps out the
    // status of neighbouring posts.
    const QList<Journey::Control> status = app.findAll([&](const Journey::Control &c) {
        return c.role == QAccessible::Graphic && cardOf(c.widget) == card;
    });
    return status.isEmpty() ? QString() : status.first().name;
}
} // namespace

// One journey whose stages build on each other: the reference typed in the dialog is the key by
// which the board, My posts and the server's data are searched afterwards.
class TstPostLoadJourney : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs the slot with the `_data` suffix first, then the journey once for each row it
    // added.
    void postLoadAndChangeStatus_data() { Journey::addRows(); }
    void postLoadAndChangeStatus()
    {
        Journey::runSignedIn(
            QStringLiteral("post_load"), 1, [&](Journey::App &app, const Journey::Row &) {
                const AppLocalizations &t = app.l10n();
                if (app.wide()) {
                    app.click(app.find(t.postLoad(), QAccessible::PushButton));
                } else {
                    app.click(t.createPost());
                    app.click(app.find(t.postLoad()));
                }
                app.waitForName(t.publishLoad());
                app.step("dialog");

                // Pickup and expiry from the pickers (today, at the time they offer).
                const auto pick = [&](int index) {
                    // The controls are looked up anew on each call. Asking for index + 1 of them
                    // keeps at(index) in range: pick(2) needs three that still bear this name
                    // after the first pick.
                    app.click(inOrder(app, t.pickDateAndTime(), index + 1).at(index));
                    app.waitForName(KitTexts::selectDate());
                    app.click(app.find(KitTexts::ok(), QAccessible::PushButton));
                    // Both pickers confirm with the same OK label, so the time picker must be up
                    // before OK is pressed again.
                    app.waitForName(KitTexts::selectTime());
                    app.click(app.find(KitTexts::ok(), QAccessible::PushButton));
                    app.waitUntilGone(KitTexts::selectTime());
                };
                pick(0);
                pick(2);
                app.step("dates picked");

                // The cities come from the lookup; the country follows the city.
                // The city is chosen by its name from the suggestions.
                const auto chooseCity = [&](const QString &field, const QString &typed,
                                            const QString &city) {
                    // The log already holds the requests of earlier lookups, so only growth past
                    // this count proves a new one. If Munich left one request behind, Tirana waits
                    // for a second.
                    const qsizetype lookups =
                        app.server().requestsTo("GET", "/api/locations/cities").size();
                    app.type(field, typed);
                    app.waitFor(
                        [&] {
                            return app.server().requestsTo("GET", "/api/locations/cities").size() >
                                   lookups;
                        },
                        QStringLiteral("the city lookup for %1").arg(typed));
                    const Journey::Control suggestion = app.find(city, QAccessible::ListItem);
                    app.step(QStringLiteral("city lookup ") + typed);
                    app.click(suggestion);
                    // The field held only the typed part, such as "Mun"; reading "Munich" shows
                    // that the suggestion was taken over.
                    app.waitFor([&] { return app.textIn(field) == city; },
                                QStringLiteral("%1 chosen").arg(city));
                };
                chooseCity(t.originCity(), QStringLiteral("Mun"), QStringLiteral("Munich"));
                chooseCity(t.destinationCity(), QStringLiteral("Tir"), QStringLiteral("Tirana"));
                app.click(app.find(t.equipment(), QAccessible::ComboBox));
                app.click(app.find(QStringLiteral("Reefer"), QAccessible::MenuItem));
                app.type(t.reference(), QStringLiteral("JRN-0001"));
                app.type(t.rate(), QStringLiteral("1999"));
                app.step("load filled in");
                app.click(t.publishLoad());
                // The publish button going away marks the dialog as closed; the request log is
                // read straight after it, with no wait of its own.
                app.waitUntilGone(t.publishLoad());
                // Exactly one request is wanted, so a load posted twice fails here as well as one
                // never posted.
                QCOMPARE(app.server().requestsTo("POST", "/api/loads").size(), 1);
                // The body is checked as the server received it; at() throws if a city key is
                // missing.
                const boost::json::object sent =
                    app.server().requestsTo("POST", "/api/loads").first().json();
                QCOMPARE(QString::fromUtf8(sent.at("origin_city").as_string().c_str()),
                         QStringLiteral("Munich"));
                QCOMPARE(QString::fromUtf8(sent.at("destination_city").as_string().c_str()),
                         QStringLiteral("Tirana"));
                app.step("published");

                // On the board: found by its reference.
                if (!app.isShown(t.searchLoadsHint())) {
                    // Where the search field is not already on screen, the search control has to
                    // be pressed before anything can be typed.
                    app.click(KitTexts::search());
                }
                app.type(t.searchLoadsHint(), QStringLiteral("JRN-0001"));
                // Only the city was chosen in the dialog, so the country in this name shows that
                // it followed the city.
                app.waitForName(QStringLiteral("Tirana, Albania"));
                // The rate typed as 1999 is shown with one decimal and its currency.
                app.find(QStringLiteral("1999.0 EUR"));
                // Matches part of a name, since the reference may stand among other details; the
                // same check serves the board and My posts.
                const auto showsLoad = [&] {
                    return !app.findAll([](const Journey::Control &c) {
                                   return c.name.contains(QLatin1String("JRN-0001"));
                               })
                                .isEmpty();
                };
                app.waitFor(showsLoad, "the new load on the board");
                app.step("on the board");

                // In My posts, where its status changes.
                app.click(app.find(t.myPosts(), QAccessible::PageTab));
                app.waitFor(showsLoad, "the new load in My posts");
                QCOMPARE(statusOf(app, QStringLiteral("JRN-0001")), t.statusOpen());
                app.step("in my posts");
                // Takes the topmost menu, so the new load must stand first in My posts. Were
                // another post changed instead, the wait for JRN-0001 on the server would run out.
                app.click(inOrder(app, t.postActions()).first());
                app.step("post actions");
                app.click(app.find(QStringLiteral("Mark reserved"), QAccessible::MenuItem));
                // Reads the server's own data rather than the screen. A missing load or a status
                // that is not a string gives an empty text, which keeps the wait below polling
                // instead of throwing.
                const auto statusOnServer = [&] {
                    for (const boost::json::value &v : app.server().collection("loads")) {
                        const boost::json::object &load = v.as_object();
                        const boost::json::value *ref = load.if_contains("reference_number");
                        if (ref && ref->is_string() && ref->get_string() == "JRN-0001") {
                            const boost::json::value *status = load.if_contains("status");
                            return status && status->is_string()
                                       ? QString::fromUtf8(status->get_string().c_str())
                                       : QString();
                        }
                    }
                    return QString();
                };
                // The server is checked before the card, so a failure tells a change that never
                // arrived from one the list did not show.
                app.waitFor([&] { return statusOnServer() == QLatin1String("reserved"); },
                            "the load reserved on the server");
                // The card reads its status out: reserved once the list has loaded again.
                app.waitFor(
                    [&] { return statusOf(app, QStringLiteral("JRN-0001")) == t.statusReserved(); },
                    "the load shown reserved");
                app.step("reserved");
            });
    }
};

VARNEL_TEST_MAIN(TstPostLoadJourney)

} // namespace tst_post_load_journey

#include "tst_post_load_journey.moc"
