/*
 * Tests the binary format in which StandardMessageCodec writes values and StandardMethodCodec
 * writes calls and replies on top of them. Round trips show that nothing is lost, fixed byte
 * strings pin the layout, and malformed input must give an empty optional, not a partial value. A
 * value is one byte for its kind followed by its content; texts, byte arrays, lists and maps put a
 * length or count in front. A method call is a name and an argument, while a reply begins with a
 * byte for success or error, or is empty for "not implemented".
 */
#include "support/test_support.h"

#include "support/standard_value_testing.h"

#include "messaging/standard_message_codec.h"
#include "messaging/standard_method_codec.h"

#include <QTest>
#include <cmath>
#include <limits>

// Needed for the kind column of roundTrip; has to stand outside any namespace.
Q_DECLARE_METATYPE(StandardValue::Kind)

namespace tst_standard_codec {

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// Puts a number inside depth lists, one in the other: nested(2) is [[2]], and nested(0) is the
// bare number 0.
StandardValue nested(int depth)
{
    StandardValue value = StandardValue(qint32(depth));
    for (int i = 0; i < depth; ++i) {
        value = StandardValue(StandardList{value});
    }
    return value;
}

} // namespace

class TestStandardCodec : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data()
    {
        QTest::addColumn<StandardValue>("value");
        QTest::addColumn<StandardValue::Kind>("kind");
        using K = StandardValue::Kind;
        const double inf = std::numeric_limits<double>::infinity();

        QTest::newRow("null") << StandardValue() << K::Null;
        QTest::newRow("true") << StandardValue(true) << K::Bool;
        QTest::newRow("false") << StandardValue(false) << K::Bool;
        QTest::newRow("int32 zero") << StandardValue(0) << K::Int32;
        QTest::newRow("int32 min") << StandardValue(std::numeric_limits<qint32>::min()) << K::Int32;
        QTest::newRow("int32 max") << StandardValue(std::numeric_limits<qint32>::max()) << K::Int32;
        // The kind follows the C++ type, not the size of the number: a small qint64 is not
        // narrowed to Int32.
        QTest::newRow("int64 small stays int64") << StandardValue(qint64(1)) << K::Int64;
        QTest::newRow("int64 min") << StandardValue(std::numeric_limits<qint64>::min()) << K::Int64;
        QTest::newRow("int64 max") << StandardValue(std::numeric_limits<qint64>::max()) << K::Int64;
        QTest::newRow("double whole") << StandardValue(12.0) << K::Double;
        // -0.0 == 0.0 holds, so comparing values would miss a sign lost in decoding. The
        // comparison of the re-encoded bytes in roundTrip notices it.
        QTest::newRow("double negative zero") << StandardValue(-0.0) << K::Double;
        QTest::newRow("double pi") << StandardValue(3.141592653589793) << K::Double;
        QTest::newRow("double denormal")
            << StandardValue(std::numeric_limits<double>::denorm_min()) << K::Double;
        QTest::newRow("double infinity") << StandardValue(-inf) << K::Double;
        // A NaN is not equal to itself as a plain double, so this row passes only if comparing two
        // StandardValues counts NaNs as equal.
        QTest::newRow("double NaN") << StandardValue(std::nan("")) << K::Double;
        QTest::newRow("text empty") << StandardValue(QString()) << K::String;
        QTest::newRow("text ascii") << StandardValue("setUnreadBadge") << K::String;
        QTest::newRow("text non-ascii")
            << StandardValue(QStringLiteral("Grüße, Tiranë 🚚 — Spedition")) << K::String;
        // The length is written in front, so a NUL inside the text doesn't end it.
        QTest::newRow("text with NUL")
            << StandardValue(QString(QChar(0)) + QStringLiteral("x")) << K::String;
        // Lengths take seven bits per byte. Two bytes reach up to 16383, so 70000 needs three.
        QTest::newRow("text long (multi-byte length)")
            << StandardValue(QString(70000, QLatin1Char('a'))) << K::String;
        QTest::newRow("bytes empty") << StandardValue(QByteArray()) << K::Bytes;
        QByteArray everyByte;
        for (int i = 0; i < 256; ++i) {
            everyByte.append(char(i));
        }
        QTest::newRow("bytes every value") << StandardValue(everyByte) << K::Bytes;
        QTest::newRow("int32 list")
            << StandardValue(QList<qint32>{0, -1, std::numeric_limits<qint32>::min(), 7})
            << K::Int32List;
        QTest::newRow("int64 list")
            << StandardValue(QList<qint64>{std::numeric_limits<qint64>::max(), -2}) << K::Int64List;
        QTest::newRow("float32 list")
            << StandardValue(QList<float>{1.5f, -0.0f, std::numeric_limits<float>::max()})
            << K::Float32List;
        QTest::newRow("float64 list")
            << StandardValue(QList<double>{0.1, inf, -1e300}) << K::Float64List;
        // An empty typed list keeps its kind and doesn't turn into a general List.
        QTest::newRow("empty number list") << StandardValue(QList<double>{}) << K::Float64List;
        QTest::newRow("list empty") << StandardValue(StandardList{}) << K::List;
        QTest::newRow("list mixed")
            << StandardValue(StandardList{nullptr, true, 5, qint64(6), 2.5, "x",
                                          StandardValue(QByteArray("\x01\x02", 2)),
                                          StandardList{StandardList{}}})
            << K::List;
        QTest::newRow("map text keys")
            << StandardValue(StandardMap{{"title", "Anna"},
                                         {"body", "Hallo"},
                                         {"sound", false},
                                         {"image_url", "https://x.test/a.png"}})
            << K::Map;
        // Keys may be of any kind, even lists. The Int32 key 1 and the Int64 key 1 are two
        // separate entries here.
        QTest::newRow("map other keys")
            << StandardValue(StandardMap{{1, "one"},
                                         {qint64(1), "one wide"},
                                         {nullptr, true},
                                         {StandardList{1, 2}, StandardMap{{"k", 2.0}}}})
            << K::Map;
        QTest::newRow("map empty") << StandardValue(StandardMap{}) << K::Map;
        // The deepest nesting that must still decode; malformed_data holds the counterpart with
        // one level more.
        QTest::newRow("nesting at the limit") << nested(StandardMessageCodec::kMaxDepth) << K::List;
    }

    void roundTrip()
    {
        QFETCH(StandardValue, value);
        QFETCH(StandardValue::Kind, kind);
        QCOMPARE(value.kind(), kind);
        const QByteArray bytes = StandardMessageCodec::encode(value);
        const std::optional<StandardValue> decoded = StandardMessageCodec::decode(bytes);
        QVERIFY(decoded);
        QCOMPARE(decoded->kind(), kind);
        QCOMPARE(*decoded, value);
        // Encoding the decoded value again must give the same bytes, which catches differences
        // that the comparison of values lets through.
        QCOMPARE(StandardMessageCodec::encode(*decoded), bytes);
    }

    // Pins the byte layout; a round trip alone would not catch a mistake made the same way
    // on both sides (byte order, length form).
    void layout_data()
    {
        QTest::addColumn<StandardValue>("value");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("null") << StandardValue() << hex("00");
        // 0c is a list and 02 its count; the items 01 and 02 are the two booleans, each a kind
        // without further content.
        QTest::newRow("false, true") << StandardValue(StandardList{false, true}) << hex("0c020102");
        QTest::newRow("int32 little-endian") << StandardValue(0x01020304) << hex("0304030201");
        QTest::newRow("int64 -2") << StandardValue(qint64(-2)) << hex("04feffffffffffffff");
        // The eight bytes follow the kind directly, with no padding for alignment.
        QTest::newRow("double 1.0") << StandardValue(1.0) << hex("05000000000000f03f");
        // The length counts UTF-8 bytes, not characters: one letter, length 2.
        QTest::newRow("text UTF-8") << StandardValue(QStringLiteral("é")) << hex("0602c3a9");
        // The low seven bits come first, and the top bit says that another byte follows. 300 is 2
        // * 128 + 44, so the first byte is 44 + 128 = ac and the second is 02.
        QTest::newRow("length 300 in two bytes")
            << StandardValue(QByteArray(300, 'z')) << hex("07ac02") + QByteArray(300, 'z');
        // Entries are written in the order of insertion, "b" before "a", not sorted by key.
        QTest::newRow("map keeps order")
            << StandardValue(StandardMap{{"b", 1}, {"a", 2}})
            << hex("0d02") + hex("060162") + hex("0301000000") + hex("060161") + hex("0302000000");
        QTest::newRow("float32 list") << StandardValue(QList<float>{1.0f}) << hex("0a010000803f");
    }

    void layout()
    {
        QFETCH(StandardValue, value);
        QFETCH(QByteArray, bytes);
        // Compared as hex so that a failure prints readable bytes.
        QCOMPARE(StandardMessageCodec::encode(value).toHex(), bytes.toHex());
    }

    void malformed_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("unknown kind") << hex("0e");
        QTest::newRow("int32 cut short") << hex("030102");
        QTest::newRow("int64 cut short") << hex("0401020304");
        QTest::newRow("double cut short") << hex("05000000");
        // Announces five bytes of text, but one follows.
        QTest::newRow("text longer than the message") << hex("060561");
        // The top bit of ff promises another length byte, and the message ends there.
        QTest::newRow("length without end") << hex("06ff");
        // Nine length bytes give 2^63 - 1, the largest qint64. Adding that to a read position
        // would overflow, so a length has to be compared with the number of bytes left.
        QTest::newRow("huge length") << hex("06ffffffffffffffff7f");
        // Ten bytes of seven bits already exceed 64 bits, so reading the length has to stop by
        // itself and not run on with the top bits.
        QTest::newRow("length of eleven bytes") << hex("06ffffffffffffffffffff01");
        QTest::newRow("list count beyond the message") << hex("0c0500");
        QTest::newRow("list item missing") << hex("0c0200");
        QTest::newRow("map value missing") << hex("0d0100");
        QTest::newRow("int32 list cut short") << hex("080201000000");
        // The count is 4294967295, which at eight bytes each would be about 34 GB. It must be
        // refused before memory is set aside for it.
        QTest::newRow("float64 list huge count") << hex("0bffffffff0f");
        // A complete null followed by one more byte: a message holds exactly one value, and
        // leftovers make it invalid.
        QTest::newRow("bytes left over") << hex("0000");
        QByteArray deep;
        // The loop includes kMaxDepth and so writes one list more than the limit. The null added
        // after it completes the message, which leaves the depth as the sole reason to refuse it.
        for (int i = 0; i <= StandardMessageCodec::kMaxDepth; ++i) {
            deep.append(hex("0c01"));
        }
        deep.append(hex("00"));
        QTest::newRow("nesting beyond the limit") << deep;
        QByteArray bomb;
        // Each 0d01 opens a map with one entry whose key is the next map, 200000 levels in all.
        // Without a depth limit a recursive decoder could use up the stack before it noticed that
        // the message ends too early.
        for (int i = 0; i < 200000; ++i) {
            bomb.append(hex("0d01"));
        }
        QTest::newRow("nesting bomb") << bomb;
    }

    void malformed()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(!StandardMessageCodec::decode(bytes));
    }

    void mapLookup()
    {
        StandardMap map{{"title", "a"}, {1, "int32 key"}};
        // Inserting an existing key replaces its value, so the size stays at 2.
        map.insert("title", "b");
        QCOMPARE(map.size(), 2);
        QCOMPARE(*map.find("title"), StandardValue("b"));
        // Keys of different kinds are different keys, even with the same number.
        QCOMPARE(*map.find(1), StandardValue("int32 key"));
        QVERIFY(!map.find(qint64(1)));
        QVERIFY(!map.find("missing"));
    }

    void methodCall_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<StandardValue>("arguments");
        QTest::newRow("no argument") << QStringLiteral("getLaunchAtStartup") << StandardValue();
        QTest::newRow("bool") << QStringLiteral("setLaunchAtStartup") << StandardValue(true);
        QTest::newRow("map") << QStringLiteral("showNotification")
                             << StandardValue(StandardMap{{"title", "T"}, {"sound", false}});
        // An empty method name is a valid call; the codec leaves it to the handler to judge names.
        QTest::newRow("empty name") << QString() << StandardValue(qint64(3));
    }

    void methodCall()
    {
        QFETCH(QString, method);
        QFETCH(StandardValue, arguments);
        const QByteArray message = StandardMethodCodec::encodeMethodCall({method, arguments});
        const std::optional<MethodCall> call = StandardMethodCodec::decodeMethodCall(message);
        QVERIFY(call);
        QCOMPARE(call->method, method);
        QCOMPARE(call->arguments, arguments);
    }

    void notAMethodCall_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("empty") << QByteArray();
        // An Int32 stands where the name should be. The null after it would be a valid argument,
        // so the name alone is at fault.
        QTest::newRow("name is no text") << hex("030100000000");
        // The name "x" and nothing more. A call without an argument must still carry a null, the
        // single byte 00.
        QTest::newRow("argument missing") << hex("060178");
        QTest::newRow("bytes left over") << hex("0601780000");
        QTest::newRow("garbage") << QByteArray("hello");
    }

    void notAMethodCall()
    {
        QFETCH(QByteArray, message);
        QVERIFY(!StandardMethodCodec::decodeMethodCall(message));
    }

    void envelopes()
    {
        const StandardValue details(StandardMap{{"field", "count"}});
        std::optional<MethodResult> success = StandardMethodCodec::decodeEnvelope(
            StandardMethodCodec::encodeSuccessEnvelope(StandardValue(true)));
        QVERIFY(success && success->isSuccess());
        QCOMPARE(success->value, StandardValue(true));

        std::optional<MethodResult> error =
            StandardMethodCodec::decodeEnvelope(StandardMethodCodec::encodeErrorEnvelope(
                "invalid_arguments", "Expected an integer unread count.", details));
        QVERIFY(error && error->isError());
        QCOMPARE(error->errorCode, QStringLiteral("invalid_arguments"));
        QCOMPARE(error->errorMessage, QStringLiteral("Expected an integer unread count."));
        QCOMPARE(error->errorDetails, details);

        std::optional<MethodResult> noDetails = StandardMethodCodec::decodeEnvelope(
            StandardMethodCodec::encodeErrorEnvelope("code", "message"));
        QVERIFY(noDetails && noDetails->isError());
        // Details left out by the caller arrive as null, because the envelope always has a place
        // for them.
        QVERIFY(noDetails->errorDetails.isNull());

        // No bytes at all is a valid reply meaning "not implemented", whereas the same input is
        // malformed as a value or a method call.
        std::optional<MethodResult> empty = StandardMethodCodec::decodeEnvelope(QByteArray());
        QVERIFY(empty && empty->isNotImplemented());
        QVERIFY(StandardMethodCodec::encodeResult(MethodResult::notImplemented()).isEmpty());

        // A sender without a message may write null in its place.
        std::optional<MethodResult> nullMessage =
            StandardMethodCodec::decodeEnvelope(hex("01") + hex("060163") + hex("00") + hex("00"));
        QVERIFY(nullMessage && nullMessage->isError());
        // The bytes are 01 for an error, the text "c" as its code, then null for the message and
        // null for the details. The null message is read as an empty string.
        QCOMPARE(nullMessage->errorCode, QStringLiteral("c"));
        QVERIFY(nullMessage->errorMessage.isEmpty());
    }

    void malformedEnvelope_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("unknown envelope") << hex("0200");
        // The byte 00 announces success, but the value is required even if it is null.
        QTest::newRow("success without value") << hex("00");
        QTest::newRow("success with bytes left over") << hex("000000");
        // Null is accepted in place of the message but not in place of the code.
        QTest::newRow("error code no text") << hex("01000000");
        QTest::newRow("error message no text") << hex("0106016303010000000000");
        // Code "c" and message "m" are complete, but the details are missing; a sender without
        // details has to write a null.
        QTest::newRow("error without details") << hex("0106016306016d");
    }

    void malformedEnvelope()
    {
        QFETCH(QByteArray, reply);
        QVERIFY(!StandardMethodCodec::decodeEnvelope(reply));
    }
};

VARNEL_TEST_MAIN(TestStandardCodec)

} // namespace tst_standard_codec

#include "tst_standard_codec.moc"
