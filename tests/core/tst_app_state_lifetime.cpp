// The store destroyed while its work waits on the server: every coroutine that resumes
// afterwards ends without touching it (run under AddressSanitizer to see a stray access).

#include "core/app_state_fixture.h"

#include <QTest>

namespace tst_app_state_lifetime {

using namespace StoreTest;
using TestSupport::await;
using TestSupport::failureOf;

namespace {

constexpr qint64 kArben = 1;
constexpr qint64 kChat = 401;
constexpr int kSlowMs = 150;

const char *const kSentMessage = R"({"data": {"id": 9700, "chat_room_id": 401,
    "sender": {"id": 1}, "body": "On my way"}})";

} // namespace

class TestAppStateLifetime : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void destroyedWhileRefreshAndSendRun();
    void destroyedWhileQrSignInStarts();

private:
    // Slows the given routes down, so that their requests are still open when the store goes.
    void slowDown(const QList<std::pair<QString, QString>> &routes);
    // Waits until every task has completed, and collects the failures' texts.
    static void finish(std::vector<QCoro::Task<void>> &tasks, QStringList &failures);

    std::unique_ptr<Fixture> f;
};

void TestAppStateLifetime::init()
{
    f = std::make_unique<Fixture>();
}

void TestAppStateLifetime::cleanup()
{
    f.reset();
}

void TestAppStateLifetime::slowDown(const QList<std::pair<QString, QString>> &routes)
{
    for (const auto &[method, path] : routes) {
        f->server.overrideRoute(method, path,
                                delayed(path.endsWith(QLatin1String("/messages"))
                                            ? jsonReply(QString::fromLatin1(kSentMessage), 201)
                                            : jsonReply(QStringLiteral(R"({"data": []})")),
                                        kSlowMs));
    }
}

void TestAppStateLifetime::finish(std::vector<QCoro::Task<void>> &tasks, QStringList &failures)
{
    for (QCoro::Task<void> &task : tasks) {
        QTRY_VERIFY_WITH_TIMEOUT(task.isReady(), 5000);
        const QString failure = failureOf(std::move(task));
        if (!failure.isEmpty()) {
            failures.append(failure);
        }
    }
}

void TestAppStateLifetime::destroyedWhileRefreshAndSendRun()
{
    // The board refresh of the event below is still waiting for its debounce at the end.
    f->timings.boardRefreshDebounce = std::chrono::seconds(30);
    f->makeState();
    f->startSignedIn(kArben);
    slowDown(
        {{"GET", "/api/chats"}, {"POST", "/api/chats/401/messages"}, {"PUT", "/api/preferences"}});

    std::vector<QCoro::Task<void>> tasks;
    tasks.push_back(f->state->refreshAll());
    tasks.push_back(f->state->sendMessage(kChat, QStringLiteral("On my way")));
    // Two saves: the second waits for the first in the chain of saves.
    tasks.push_back(f->state->setLanguage(QStringLiteral("de")));
    tasks.push_back(f->state->setLanguage(QStringLiteral("sq")));
    // A debounced refresh and a sync started by realtime events.
    f->realtime.deliver(QStringLiteral("diruzada.board.updated"));
    f->realtime.deliver(QStringLiteral("message.sent"),
                        TestSupport::object(R"({"conversation_id": 401})"));
    QTRY_COMPARE(f->count("GET", "/chats"), 1);
    QTRY_COMPARE(f->count("POST", "/chats/401/messages"), 1);
    QTRY_COMPARE(f->count("PUT", "/preferences"), 1);
    QTRY_COMPARE(f->count("GET", "/chats/401"), 1);
    for (const QCoro::Task<void> &task : tasks) {
        QVERIFY(!task.isReady());
    }

    f->state.reset();

    // Everything still open resumes against a store that has gone, and simply ends.
    QStringList failures;
    finish(tasks, failures);
    QCOMPARE(failures, QStringList());
    // The second save, which would have been sent before its task ended, never was.
    QCOMPARE(f->count("PUT", "/preferences"), 1);
}

void TestAppStateLifetime::destroyedWhileQrSignInStarts()
{
    // The sign-in waits in the full refresh when the store goes.
    slowDown({{"GET", "/api/chats"}});
    std::vector<QCoro::Task<void>> tasks;
    tasks.push_back(f->state->acceptQrSignIn(f->server.issueToken(kArben), false));
    QTRY_COMPARE(f->count("GET", "/chats"), 1);
    QVERIFY(!tasks.front().isReady());

    f->state.reset();

    QStringList failures;
    finish(tasks, failures);
    QCOMPARE(failures, QStringList());
    // It stopped where it was: the token is neither removed nor the realtime client connected.
    QVERIFY(f->secure.values.contains(QStringLiteral("jwt")));
    QVERIFY(!f->log.contains(QStringLiteral("realtime connect")));
}

VARNEL_TEST_MAIN(TestAppStateLifetime)

} // namespace tst_app_state_lifetime

#include "tst_app_state_lifetime.moc"
