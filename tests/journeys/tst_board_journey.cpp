// The board: a search, a filter, the loads sorted by price with the highest first, and a
// filter saved and applied again.
#include "core/models/board_models.h"
#include "core/state/app_state.h"
#include "devserver/dev_server.h"
#include "journeys/journey.h"
#include "root/varnel_app.h"
#include "support/test_support.h"
#include "ui/kit_texts.h"

#include <QRegularExpression>
#include <QTest>

namespace tst_board_journey {

namespace {
// The number of loads the board says it shows: "12 of 247 shown" wide, "Available loads ·
// 12/247" narrow (in any language).
int shownLoads(Journey::App &app)
{
    static const QRegularExpression wide(QStringLiteral("^(\\d+) \\S+ (\\d+) \\S+$"));
    static const QRegularExpression narrow(QStringLiteral(" · (\\d+)/(\\d+)$"));
    for (const Journey::Control &c : app.findAll({})) {
        if (c.role != QAccessible::StaticText) {
            continue;
        }
        QRegularExpressionMatch m = narrow.match(c.name);
        if (!m.hasMatch()) {
            m = wide.match(c.name);
        }
        if (m.hasMatch()) {
            return m.captured(1).toInt();
        }
    }
    app.fail(QStringLiteral("the board shows no count of its loads"));
}

QList<double> shownPrices(Journey::App &app)
{
    static const QRegularExpression price(QStringLiteral("^(\\d+(?:\\.\\d+)?) EUR$"));
    // Top to bottom as the user reads them (a list recycles its row widgets in any order).
    QList<Journey::Control> cards =
        app.findAll([](const Journey::Control &c) { return price.match(c.name).hasMatch(); });
    std::stable_sort(cards.begin(), cards.end(), [](const auto &a, const auto &b) {
        return a.screenRect.top() < b.screenRect.top();
    });
    QList<double> out;
    for (const Journey::Control &c : cards) {
        out.append(price.match(c.name).captured(1).toDouble());
    }
    return out;
}

double firstPrice(Journey::App &app)
{
    const QList<double> prices = shownPrices(app);
    return prices.isEmpty() ? -1 : prices.first();
}
} // namespace

class TstBoardJourney : public QObject
{
    Q_OBJECT
private slots:
    void searchFilterSortAndSave_data() { Journey::addRows(); }
    void searchFilterSortAndSave()
    {
        Journey::runSignedIn(
            QStringLiteral("board"), 1, [&](Journey::App &app, const Journey::Row &) {
                const AppLocalizations &t = app.l10n();
                const int total = shownLoads(app);
                QVERIFY(total > 20);
                app.step("board");

                // A search narrows the board to the loads that name the city.
                // The narrow board keeps its search field behind a button.
                const auto search = [&](const QString &text) {
                    if (!app.isShown(t.searchLoadsHint())) {
                        app.click(KitTexts::search());
                    }
                    app.type(t.searchLoadsHint(), text);
                };
                search(QStringLiteral("Munich"));
                app.waitFor([&] { return shownLoads(app) < total; },
                            "fewer loads after the search");
                const int found = shownLoads(app);
                QVERIFY(found > 0);
                app.find(QStringLiteral("Munich, Germany"));
                app.step("searched for Munich");

                // A filter: reefers only.
                app.click(QStringLiteral("Show filters"));
                app.click(app.find(t.equipment(), QAccessible::ComboBox));
                app.step("equipment menu");
                app.click(app.find(QStringLiteral("Reefer"), QAccessible::MenuItem));
                app.waitFor([&] { return shownLoads(app) < found; },
                            "fewer loads with reefers only");
                const int reefers = shownLoads(app);
                QVERIFY(reefers > 1);
                app.step("reefers only");

                // Sorted by price, the highest first: the first card's price is the highest of
                // every reefer the search finds.
                app.click(app.find(t.sort(), QAccessible::ComboBox));
                app.click(app.find(t.highestRate(), QAccessible::MenuItem));
                double highest = 0;
                for (const FreightLoad &load : app.state().loads()) {
                    const bool named = load.originCity.contains(QStringLiteral("Munich")) ||
                                       load.destinationCity.contains(QStringLiteral("Munich"));
                    if (named &&
                        load.equipmentType.compare(QLatin1String("reefer"), Qt::CaseInsensitive) ==
                            0 &&
                        load.rate) {
                        highest = std::max(highest, *load.rate);
                    }
                }
                QVERIFY(highest > 0);
                app.waitFor([&] { return firstPrice(app) == highest; },
                            QStringLiteral("the first card to cost %1").arg(highest));
                const QList<double> prices = shownPrices(app);
                QVERIFY2(std::is_sorted(prices.rbegin(), prices.rend()),
                         "prices fall down the board");
                app.step("highest rate first");

                // Saved under a name, cleared, and applied again from the saved filters.
                const qsizetype savedBefore = app.state().savedLoadFilters().size();
                app.click(t.saveFilter());
                app.type(t.filterName(), QStringLiteral("Munich reefers"));
                app.step("naming the filter");
                app.click(app.find(t.save(), QAccessible::PushButton));
                const bool sent = QTest::qWaitFor(
                    [&] {
                        return !app.server()
                                    .requestsTo("POST", "/api/saved-load-filters")
                                    .isEmpty();
                    },
                    10000);
                QVERIFY2(sent, app.shown(t.save()) ? "no save request; the dialog is still open"
                                                   : "the dialog closed without a save request");
                app.waitFor(
                    [&] { return app.state().savedLoadFilters().size() == savedBefore + 1; },
                    "the filter saved");
                QCOMPARE(app.server().requestsTo("POST", "/api/saved-load-filters").size(), 1);
                app.step("filter saved");

                app.click(t.clear());
                search(QString());
                app.waitFor([&] { return shownLoads(app) == total; }, "every load again");
                app.step("cleared");

                // The saved filter brings back the reefers, highest rate first; the search for
                // the city is the user's to type again.
                app.click(t.savedCount(savedBefore + 1));
                app.click(app.find(QStringLiteral("Munich reefers"), QAccessible::MenuItem));
                app.waitFor([&] { return shownLoads(app) < total; }, "the saved filter applied");
                search(QStringLiteral("Munich"));
                app.waitFor([&] { return shownLoads(app) == reefers; },
                            QStringLiteral("the %1 Munich reefers again").arg(reefers));
                app.waitFor([&] { return firstPrice(app) == highest; },
                            "the highest rate first again");
                app.step("saved filter applied");
            });
    }
};

VARNEL_TEST_MAIN(TstBoardJourney)

} // namespace tst_board_journey

#include "tst_board_journey.moc"
