// The conversation list at scale: 1,000 chats of 20 messages each in the store, the chat
// screen shown wide. Prints what a store notification that leaves the chats alone costs
// (it must rebuild nothing), the median time of a chip switch and of a search keystroke
// with the list it brings (re-filter and repaint), and of a scroll step, with the number of
// live tiles. Each figure is checked against its budget: chip switch and search 4 ms, scroll
// step 2 ms with fewer than 100 live tiles.

#include "bench_main.h"
#include "core/app_state_fixture.h"
#include "features/chat/chat_filter_chips.h"
#include "features/chat/chat_screen.h"
#include "features/chat/chat_search_field.h"
#include "features/chat/conversation_list.h"
#include "ui/chip.h"
#include "ui/kit_clock.h"
#include "ui/text_field.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace bench_chat_list {

namespace json = boost::json;

namespace {

constexpr int kChats = 1000;
constexpr int kMessagesPerChat = 20;
constexpr qint64 kMe = 1;
constexpr int kRounds = 60;

const char *const kCompanies[] = {"Donau Freight GmbH", "Adria Route S.r.l.", "Balkan Cargo d.o.o.",
                                  "Vistula Trans Sp. z o.o.", "Morava Logistik s.r.o."};
const char *const kPeople[] = {"Miriam Vogel", "Luca Bianchi", "Dragan Petrović", "Anna Kowalska",
                               "Jan Novák",    "Katrin Maier", "Elena Popescu"};
const char *const kCities[] = {"Munich", "Prishtina", "Trieste", "Belgrade",  "Vienna",
                               "Tirana", "Skopje",    "Verona",  "Ljubljana", "Poznań"};

QString timeAt(int minute)
{
    return QStringLiteral("2026-12-%1T%2:%3:00Z")
        .arg(1 + minute / 1440, 2, 10, QLatin1Char('0'))
        .arg(minute / 60 % 24, 2, 10, QLatin1Char('0'))
        .arg(minute % 60, 2, 10, QLatin1Char('0'));
}

json::object person(qint64 id, int variant)
{
    json::object company;
    company["id"] = 100 + variant % 5;
    company["company_name"] = id == kMe ? "Alpentrans Logistics" : kCompanies[variant % 5];
    json::object user;
    user["id"] = id;
    user["name"] = id == kMe ? "Arben Krasniqi" : kPeople[variant % 7];
    user["company"] = company;
    return user;
}

// Chats ordered by their last message, newest first; every third unread, every tenth
// pinned, every seventh started from an advertisement, every eleventh with a draft.
json::object chatList(int keepEvery = 1)
{
    json::array chats;
    qint64 nextMessage = 1;
    for (int c = 1; c <= kChats; ++c) {
        const int last = 20 * (kChats - c + 1) + 20;
        json::array messages;
        for (int i = 0; i < kMessagesPerChat; ++i) {
            json::object m;
            m["id"] = nextMessage++;
            m["chat_room_id"] = c;
            m["sender"] = person(i % 2 ? 1000 + c : kMe, c);
            const bool ad = c % 7 == 0 && i == 0;
            m["message_type"] = ad ? "ad_context" : "text";
            m["body"] = ad ? "Advertisement: weekly groupage"
                           : "Can you load on the 4th at 08:00? The address follows.";
            m["created_at"] = Json::fromQString(timeAt(last - kMessagesPerChat + i));
            messages.push_back(std::move(m));
        }
        if (c % keepEvery != 0) {
            continue;
        }
        json::object load;
        load["id"] = 5000 + c;
        load["origin_city"] = kCities[c % 10];
        load["destination_city"] = kCities[(c * 3 + 1) % 10];
        json::object chat;
        chat["id"] = c;
        chat["context_type"] = "load";
        chat["started_by"] = person(kMe, c);
        chat["participants"] = json::array{person(kMe, c), person(1000 + c, c)};
        chat["messages"] = std::move(messages);
        chat["unread_count"] = c % 3 == 0 ? c % 40 + 1 : 0;
        chat["is_pinned"] = c % 10 == 0;
        chat["is_muted"] = c % 13 == 0;
        chat["load"] = load;
        chat["last_message_at"] = Json::fromQString(timeAt(last));
        if (c % 11 == 0) {
            chat["draft"] = json::object{{"body", "Will confirm the slot tomorrow."}};
        }
        chats.push_back(std::move(chat));
    }
    return json::object{{"data", chats}};
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

int failures = 0;
void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "bench_chat_list: check failed: %s\n", what);
        ++failures;
    }
}

void budget(const char *label, double ms, double limit)
{
    std::printf("%-46s median %7.3f ms  (budget %.0f ms: %s)\n", label, ms, limit,
                ms <= limit ? "ok" : "OVER");
}

} // namespace

int runBench(int argc, char **argv)
{
    QApplication app(argc, argv);
    StoreTest::Fixture f;
    f.timings = Timings();
    f.makeState();
    f.startSignedIn(kMe);
    const json::object full = chatList();
    const json::object half = chatList(2);
    f.server.overrideRoute(QStringLiteral("GET"), QStringLiteral("/api/chats"),
                           DevReply::json(full));
    QElapsedTimer loading;
    loading.start();
    TestSupport::await(f.state->refreshChats(), 120000);
    std::printf("store: %lld chats of %d messages, loaded in %lld ms\n",
                qint64(f.state->chats().size()), kMessagesPerChat, loading.elapsed());
    check(f.state->chats().size() == kChats, "chat count");

    // The clock of the answers' measurement starts before the screen handles changed().
    QElapsedTimer answer;
    QObject::connect(f.state.get(), &AppState::changed, [&answer] { answer.start(); });

    // The search pause only passes when the benchmark says so: the keystrokes below must
    // not start searches of their own. (Declared first: it outlives the screen.)
    ManualKitClock pause;
    QWidget window;
    window.resize(1500, 900);
    auto *screen = new ChatScreen(*f.state, {}, false, nullptr, &window);
    screen->setKitClock(&pause);
    screen->resize(window.size());
    window.show();
    QCoreApplication::processEvents();
    ConversationList *list = screen->wideList();
    check(screen->filteredChats().size() == kChats, "all chats listed");
    // What a change repaints: the list column (header, search field, chips, list); the
    // conversation beside it does not change.
    QWidget *column = screen->findChild<QWidget *>(QStringLiteral("chat-list-column"));
    check(column, "list column");

    std::vector<double> answers;
    bool measuring = false;
    QObject::connect(f.state.get(), &AppState::changed, [&] {
        if (measuring) {
            column->repaint();
            answers.push_back(answer.nsecsElapsed() / 1e6);
        }
    });

    // A notification that leaves the chats alone: nothing is filtered, reloaded or bound.
    {
        const int reloads = screen->listReloads();
        const int runs = screen->filterRuns();
        const quint64 binds = list->bindCount();
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < 20; ++i) {
            TestSupport::await(f.state->refreshInbox());
            QCoreApplication::processEvents();
        }
        check(screen->listReloads() == reloads, "no list reload on an unrelated notification");
        check(screen->filterRuns() == runs, "no re-filter on an unrelated notification");
        check(list->bindCount() == binds, "no tile bound on an unrelated notification");
        std::printf("%-46s rebuilds %d  re-filters %d  tiles bound %llu\n",
                    "20 notifications without a chats change:", screen->listReloads() - reloads,
                    screen->filterRuns() - runs,
                    static_cast<unsigned long long>(list->bindCount() - binds));
    }

    // Chip switches: filter, reload the list and repaint the window.
    {
        const QStringList keys = {"unread", "all", "favorite", "ads", "all"};
        std::vector<double> times;
        for (int i = 0; i < kRounds; ++i) {
            Chip *chip = screen->wideChips()->chip(keys.at(i % keys.size()));
            QElapsedTimer t;
            t.start();
            chip->click();
            column->repaint();
            times.push_back(t.nsecsElapsed() / 1e6);
        }
        check(screen->chatFilter() == keys.at((kRounds - 1) % keys.size()), "chip chosen");
        // The two halves of a switch, on their own.
        std::vector<double> update, paint;
        for (int i = 0; i < kRounds; ++i) {
            Chip *chip = screen->wideChips()->chip(keys.at(i % keys.size()));
            QElapsedTimer t;
            t.start();
            chip->click();
            update.push_back(t.nsecsElapsed() / 1e6);
            t.start();
            column->repaint();
            paint.push_back(t.nsecsElapsed() / 1e6);
        }
        std::printf("%-46s median %7.3f ms, repaint %7.3f ms\n",
                    "  of which filter + reload + bind:", median(update), median(paint));
        budget("chip switch (filter + reload + repaint):", median(times), 4);
    }

    // Search: a keystroke (restarts the pause), then the list the search brings back.
    {
        QLineEdit *input = screen->searchField()->field()->lineEdit();
        std::vector<double> keys;
        for (int i = 0; i < kRounds; ++i) {
            QElapsedTimer t;
            t.start();
            QTest::keyClick(input, i % 2 ? Qt::Key_Backspace : Qt::Key_A);
            column->repaint();
            keys.push_back(t.nsecsElapsed() / 1e6);
        }
        budget("search keystroke (field + repaint):", median(keys), 4);
        measuring = true;
        for (int i = 0; i < kRounds / 3; ++i) {
            f.server.overrideRoute(QStringLiteral("GET"), QStringLiteral("/api/chats"),
                                   DevReply::json(i % 2 ? full : half));
            const std::size_t before = answers.size();
            TestSupport::await(f.state->refreshChats(QStringLiteral("load %1").arg(i)), 120000);
            QCoreApplication::processEvents();
            check(answers.size() > before, "the answer was shown");
        }
        measuring = false;
        check(screen->headerSubtitle().endsWith(QStringLiteral(" matching conversations")),
              "search applied");
        budget("search answer (re-filter + reload + repaint):", median(answers), 4);
    }

    // Scrolling the full list one step at a time.
    {
        f.server.overrideRoute(QStringLiteral("GET"), QStringLiteral("/api/chats"),
                               DevReply::json(full));
        TestSupport::await(f.state->refreshChats(QString()), 120000);
        screen->selectChatFilter(QStringLiteral("all"));
        QCoreApplication::processEvents();
        VirtualList *rows = list->list();
        std::vector<double> times;
        int most = 0;
        for (int i = 0; i < 400; ++i) {
            QElapsedTimer t;
            t.start();
            rows->scrollBy(i < 300 ? 48 : -48);
            rows->repaint();
            times.push_back(t.nsecsElapsed() / 1e6);
            most = std::max(most, rows->liveRowWidgetCount());
        }
        check(rows->scrollOffset() > 0, "scrolled");
        check(most < 100, "fewer than 100 live tiles");
        budget("scroll step of 48 px (layout + repaint):", median(times), 2);
        std::printf("%-46s %d (of %lld rows)\n", "most live tiles while scrolling:", most,
                    qint64(rows->rowCount()));
    }
    return failures == 0 ? 0 : 1;
}

VARNEL_BENCH_MAIN(runBench)

} // namespace bench_chat_list
