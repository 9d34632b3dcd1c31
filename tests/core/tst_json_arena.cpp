// The reused parse arena: records read from it keep nothing that points into it, since the
// next parse overwrites it, and it parses and fails as Json::parse does.
#include "core/models/board_models.h"
#include "core/perf/json_arena.h"
#include "support/test_support.h"

#include <QTest>
#include <thread>

namespace tst_json_arena {

class TestJsonArena : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void recordsOutliveTheArena();
    void failsAsParseDoes_data();
    void failsAsParseDoes();
    void concurrentParsesUseTheirOwnArenas();
};

namespace {

// Long texts, so that none of them is a short shared one or fits a value's own storage.
std::string filterReply(const std::string &tag)
{
    return R"({"data":{"id":3,"name":"Filter )" + tag + R"( with a long name to copy out",)" +
           R"("filters":{"origin":"City )" + tag + R"( far away from everywhere","n":[1,2]}}})";
}

} // namespace

void TestJsonArena::recordsOutliveTheArena()
{
    std::optional<SavedLoadFilter> kept;
    {
        Json::ParseArena arena;
        const Json::Value &reply = arena.parse(filterReply("A"));
        kept = SavedLoadFilter::fromJson(reply.at("data").as_object());
    }
    // The same arena again, with other content over the first reply's memory.
    for (int i = 0; i < 3; ++i) {
        Json::ParseArena arena;
        const Json::Value &reply = arena.parse(filterReply("B"));
        QCOMPARE(reply.at("data").at("filters").at("origin").as_string(),
                 "City B far away from everywhere");
    }
    QCOMPARE(kept->name, QStringLiteral("Filter A with a long name to copy out"));
    QCOMPARE(QString::fromStdString(Json::serialize(kept->filters)),
             QStringLiteral(R"({"origin":"City A far away from everywhere","n":[1,2]})"));
    // The copy is on the heap, not in the arena, so it can still grow.
    kept->filters["more"] = "x";
    QCOMPARE(kept->filters.size(), std::size_t(3));
}

void TestJsonArena::failsAsParseDoes_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("object") << QByteArray(R"({"a":[1,2.5,"x"]})");
    QTest::newRow("truncated") << QByteArray(R"({"a":[1,)");
    QTest::newRow("trailing text") << QByteArray(R"({} x)");
    QTest::newRow("too deep") << QByteArray(40, '[') + QByteArray(40, ']');
    QTest::newRow("invalid utf-8") << QByteArray("\"\xff\"");
}

void TestJsonArena::failsAsParseDoes()
{
    QFETCH(QByteArray, text);
    const std::string_view view(text.constData(), size_t(text.size()));
    QString expected;
    try {
        expected = QString::fromStdString(Json::serialize(Json::parse(view)));
    } catch (const FormatError &error) {
        expected = "FormatError: " + error.description();
    }
    QString actual;
    try {
        Json::ParseArena arena;
        actual = QString::fromStdString(Json::serialize(arena.parse(view)));
    } catch (const FormatError &error) {
        actual = "FormatError: " + error.description();
    }
    QCOMPARE(actual, expected);
}

void TestJsonArena::concurrentParsesUseTheirOwnArenas()
{
    std::atomic<int> wrong = 0;
    auto parseMany = [&wrong](const std::string &tag) {
        for (int i = 0; i < 200; ++i) {
            const QString name = Json::readParsed(filterReply(tag), [](const Json::Value &reply) {
                return SavedLoadFilter::fromJson(reply.at("data").as_object()).name;
            });
            wrong +=
                name == QString::fromStdString("Filter " + tag + " with a long name to copy out")
                    ? 0
                    : 1;
        }
    };
    std::thread a(parseMany, "A");
    std::thread b(parseMany, "B");
    std::thread c(parseMany, "C");
    a.join();
    b.join();
    c.join();
    QCOMPARE(wrong.load(), 0);
}

VARNEL_TEST_MAIN(TestJsonArena)

} // namespace tst_json_arena

#include "tst_json_arena.moc"
