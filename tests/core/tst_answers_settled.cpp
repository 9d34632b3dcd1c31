// Waiting for the client's answers: an answer read on a worker thread, or one waiting behind
// it to complete in its turn, leaves its reply finished long before its caller has it.
#include "core/api/api_client.h"
#include "devserver/dev_server.h"
#include "platform/secure_store.h"
#include "support/replies_settled.h"
#include "support/test_support.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTest>

namespace tst_answers_settled {

class TestAnswersSettled : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void waitsForAnswersStillBeingRead_data();
    void waitsForAnswersStillBeingRead();
    void waitGivesUpOnlyWhenNothingComes_data();
    void waitGivesUpOnlyWhenNothingComes();
};

void TestAnswersSettled::waitsForAnswersStillBeingRead_data()
{
    QTest::addColumn<bool>("behind");
    QTest::newRow("the answer is read on a worker") << false;
    QTest::newRow("a small answer waits behind one read on a worker") << true;
}

void TestAnswersSettled::waitsForAnswersStillBeingRead()
{
    QFETCH(bool, behind);
    DevServer server;
    QVERIFY(server.start(0) != 0);
    MemorySecureStore store;
    ApiClient api(server.baseUrl(), &store);
    server.overrideRoute(
        "GET", "/api/large",
        DevReply::json(Json::Object{{"n", 1}, {"padding", std::string(200, 'x')}}));
    server.overrideRoute("GET", "/api/small", DevReply::json(Json::Object{{"n", 2}}));
    api.setWorkerAnswerBytes(100);

    // The worker is held in the large answer's reader until the test lets it go.
    QSemaphore release;
    auto reader = [&release](const Json::Object &answer) {
        release.acquire();
        return Json::detachedCopy(answer);
    };
    // Never left held: the client waits for its workers when it goes.
    const auto letGo = qScopeGuard([&release] { release.release(); });
    QCoro::Task<Decoded<Json::Object>> large = api.getDecoded("/large", std::nullopt, reader);
    QTRY_COMPARE(server.requestsTo("GET", "/api/large").size(), 1);
    std::optional<QCoro::Task<Json::Object>> small;
    if (behind) {
        small = api.get("/small");
        QTRY_COMPARE(server.requestsTo("GET", "/api/small").size(), 1);
    }
    QTRY_VERIFY(TestSupport::repliesSettled(api.client()));
    QVERIFY(!large.isReady());
    QVERIFY(!small || !small->isReady());
    QVERIFY(!TestSupport::answersSettled(api));

    release.release();
    QTRY_VERIFY(TestSupport::answersSettled(api));
    QVERIFY(large.isReady());
    QVERIFY(!small || small->isReady());
}

// A step whose answers keep coming one after another is waited for however long they take
// together; a wait in which no answer comes for the quiet time gives up.
void TestAnswersSettled::waitGivesUpOnlyWhenNothingComes_data()
{
    QTest::addColumn<int>("steps");
    QTest::addColumn<int>("stepMs");
    QTest::addColumn<bool>("settles");
    // The quiet time is 500 ms.
    QTest::newRow("eight answers 200 ms apart") << 8 << 200 << true;
    QTest::newRow("one answer after 3 s") << 1 << 3000 << false;
}

void TestAnswersSettled::waitGivesUpOnlyWhenNothingComes()
{
    QFETCH(int, steps);
    QFETCH(int, stepMs);
    QFETCH(bool, settles);
    DevServer server;
    QVERIFY(server.start(0) != 0);
    MemorySecureStore store;
    ApiClient api(server.baseUrl(), &store);
    DevReply slow = DevReply::json(Json::Object{{"ok", true}});
    slow.delayMs = stepMs;
    server.overrideRoute("GET", "/api/step", slow);
    // Each answer asks for the next, as a page does that loads in turns.
    int answered = 0;
    auto loadInTurns = [&]() -> QCoro::Task<void> {
        for (int i = 0; i < steps; ++i) {
            co_await api.get("/step");
            ++answered;
        }
    };
    QCoro::Task<void> loading = loadInTurns();
    QTRY_COMPARE(server.requestsTo("GET", "/api/step").size(), 1);
    QElapsedTimer waited;
    waited.start();
    const bool settled = TestSupport::waitForAnswers(
        api, [] { return true; }, 500);
    QCOMPARE(settled, settles);
    if (settles) {
        QCOMPARE(answered, steps);
    } else {
        QCOMPARE(answered, 0);
        QVERIFY(waited.elapsed() < stepMs);
    }
}

VARNEL_TEST_MAIN(TestAnswersSettled)

} // namespace tst_answers_settled

#include "tst_answers_settled.moc"
