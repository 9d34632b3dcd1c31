// The console's users tab with 5,000 members: a search keystroke (the local filter over all
// rows, the list's reload and the repaint of the cards in view) and scroll steps of the card
// list with the live card widgets they need. Fails when a figure misses its goal by far
// (twice the goal), so a slow machine does not fail it.

#include "bench_main.h"
#include "core/app_state_fixture.h"
#include "features/admin/admin_list_tab.h"
#include "features/admin/admin_screen.h"
#include "support/widget_lookup.h"
#include "ui/kit.h"
#include "ui/text_field.h"
#include "ui/virtual_list.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace bench_admin_users {

using namespace StoreTest;
using Bench::percentile;
using TestSupport::pump;

namespace {

QByteArray fiveThousandUsers()
{
    const char *first[] = {"Arta", "Besnik", "Clara", "Dren", "Elena", "Florian", "Gent", "Hana"};
    const char *last[] = {"Berisha", "Gashi", "Weber", "Hoxha", "Novak", "Rama", "Leka"};
    boost::json::array users;
    // Each field follows from the index, so every run gets the same members. Member 9, for
    // example, is first[1] and last[1], "Besnik Gashi 9". The 56 pairs of names repeat, and the
    // index at the end keeps each name unique.
    for (int i = 0; i < 5000; ++i) {
        boost::json::object u;
        u["id"] = 100000 + i;
        const std::string name =
            std::string(first[i % 8]) + " " + last[(i / 8) % 7] + " " + std::to_string(i);
        u["name"] = name;
        u["email"] = "member" + std::to_string(i) + "@example.net";
        u["phone"] = "+383 44 " + std::to_string(100000 + i);
        u["user_type"] = i % 3 ? "carrier" : "shipper";
        boost::json::object c;
        // The members share 400 companies, with ids 5000 to 5399: members 0, 400, 800 and so on
        // belong to the same one, which gives each company 12 or 13 members.
        c["id"] = 5000 + i % 400;
        c["company_name"] = "Company " + std::to_string(i % 400);
        c["verification_level"] = "silver";
        c["verification_status"] = "verified";
        u["company"] = c;
        // Members 0, 50, 100 and so on to 4950 carry a ban date, 100 in all; the others lack the
        // field altogether.
        if (i % 50 == 0) {
            u["banned_until"] = "2027-01-01T00:00:00Z";
        }
        users.push_back(std::move(u));
    }
    boost::json::object reply;
    reply["data"] = users;
    const std::string text = boost::json::serialize(reply);
    // Copies the bytes, since the string they come from ends with this function.
    return QByteArray(text.data(), qsizetype(text.size()));
}

} // namespace

int runBench(int argc, char **argv)
{
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    Kit::initialise();
    Fixture fx;
    DevReply users;
    users.body = fiveThousandUsers();
    // Set before signing in and before the screen exists, so the tab's first load already gets the
    // 5,000 members.
    fx.server.overrideRoute(QStringLiteral("GET"), QStringLiteral("/api/admin/users"), users);
    fx.startSignedIn(3);

    AdminScreen screen(*fx.state);
    screen.resize(1500, 900);
    screen.show();
    QTRY_LOOP_IMPL_PUBLIC(!screen.isLoading(), 30000);
    screen.selectTab(AdminScreen::usersTab);
    QTRY_LOOP_IMPL_PUBLIC(screen.tabPage(AdminScreen::usersTab), 5000);
    pump();
    auto *tab = qobject_cast<AdminListTab *>(screen.tabPage(AdminScreen::usersTab));
    // The cast gives null for a missing page or one of another type. The exact count matters
    // because the figures are meant for a filter over all 5,000 rows.
    if (!tab || tab->rows().size() != 5000) {
        std::fprintf(stderr, "bench_admin_users: the users tab did not show 5,000 rows\n");
        return 1;
    }
    QLineEdit *search = tab->searchField()->lineEdit();
    search->setFocus();

    // Keystrokes that narrow and widen the list in turn.
    const QStringList words{
        QStringLiteral("a"),      QStringLiteral("ar"),        QStringLiteral("art"),
        QStringLiteral("arta b"), QStringLiteral("e"),         QStringLiteral("1"),
        QStringLiteral("12"),     QStringLiteral("company 3"), QString()};
    std::vector<double> keystroke;
    for (int round = 0; round < 6; ++round) {
        for (const QString &word : words) {
            search->setText(word);
            // Whatever the change of text sets off by itself gets its turn here, before the clock
            // starts; the figure covers the explicit applySearch and the repaint. Six rounds of
            // nine words give 54 samples.
            pump();
            QElapsedTimer timer;
            timer.start();
            tab->applySearch();
            screen.repaint();
            keystroke.push_back(double(timer.nsecsElapsed()) / 1e6);
            pump();
        }
    }

    search->setText(QString());
    // Scrolling is measured on the unfiltered list, so the search is emptied and applied first.
    tab->applySearch();
    pump();
    std::vector<double> scroll;
    int maxLive = 0;
    for (int step = 0; step < 400; ++step) {
        QElapsedTimer timer;
        timer.start();
        tab->list()->scrollBy(120);
        screen.repaint();
        scroll.push_back(double(timer.nsecsElapsed()) / 1e6);
        // Read after the time is taken, so the count adds nothing to the figure. The peak over all
        // steps is kept, which also catches cards that pile up as the list moves.
        maxLive = std::max(maxLive, tab->list()->liveRowWidgetCount());
        pump();
    }

    const double keyP50 = percentile(keystroke, 0.5);
    const double keyP95 = percentile(keystroke, 0.95);
    const double scrollP50 = percentile(scroll, 0.5);
    const double scrollP95 = percentile(scroll, 0.95);
    std::printf("admin users (5000 rows): search keystroke + repaint p50 %.2f ms, p95 %.2f ms "
                "(goal 8 ms)\n",
                keyP50, keyP95);
    std::printf("admin users: scroll step + repaint p50 %.2f ms, p95 %.2f ms (goal 2 ms), "
                "at most %d live cards (goal < 100)\n",
                scrollP50, scrollP95, maxLive);
    // The times may reach twice their goals of 8 and 2 ms, while the limit on live cards is not
    // doubled, as it does not depend on the machine's speed. The 95th percentiles are only
    // printed.
    const bool ok = keyP50 <= 16 && scrollP50 <= 4 && maxLive < 100;
    return ok ? 0 : 1;
}

VARNEL_BENCH_MAIN(runBench)

} // namespace bench_admin_users
