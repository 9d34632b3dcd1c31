// The reading rules every record uses, as one table of rule x input.
#include "base/json.h"
#include "support/test_support.h"

#include <QTest>
#include <bit>
#include <cmath>

namespace tst_json_rules {

namespace {

// A record with one exact-integer key, to see what the nested rules hand on.
struct Probe
{
    // A table result of probe:-1 therefore means that a record was built but had no id.
    qint64 id = -1;
    static Probe fromJson(const Json::Object &o)
    {
        Probe p;
        // The fallback covers an absent or null id only. An id of another kind, such as the text
        // "5", makes exactInt throw, and the error passes through fromJson.
        p.id = Json::exactInt(o, "id").value_or(-1);
        return p;
    }
};

// Brings results of different types to one text form, so that a single expected column serves all
// rules. The forms stay distinct: 12 is an integer, d:12.0 a double, "12" a text, and none without
// quotes is no value.
template <class T> QString show(const std::optional<T> &v)
{
    if (!v) {
        return QStringLiteral("none");
    }
    if constexpr (std::is_same_v<T, QString>) {
        // The quotes make empty text and outer spaces visible in a failure message.
        return QLatin1Char('"') + *v + QLatin1Char('"');
    } else if constexpr (std::is_same_v<T, double>) {
        return QStringLiteral("d:") + Json::decimalText(*v);
    } else if constexpr (std::is_same_v<T, Probe>) {
        return QStringLiteral("probe:%1").arg(v->id);
    } else {
        return QString::number(*v);
    }
}

// Runs the rule of that name on the key "k" and returns its result as text, with a refused input
// shown as fail. A new rule needs a branch here as well as a row in rules_data.
QString apply(const QString &rule, const Json::Object &o)
{
    try {
        if (rule == "exactInt")
            return show(Json::exactInt(o, "k"));
        if (rule == "exactText")
            return show(Json::exactText(o, "k"));
        if (rule == "textForm")
            return show(Json::textForm(o, "k"));
        if (rule == "textOf")
            return QLatin1Char('"') + Json::textOf(o, "k") + QLatin1Char('"');
        if (rule == "parsedInt")
            return show(Json::parsedInt(o, "k"));
        if (rule == "parsedDecimal")
            return show(Json::parsedDecimal(o, "k"));
        if (rule == "trueOnly")
            return Json::trueOnly(o, "k") ? "true" : "false";
        if (rule == "falseOnly")
            return Json::falseOnly(o, "k") ? "true" : "false";
        if (rule == "presentFlag")
            return Json::presentFlag(o, "k") ? "true" : "false";
        // record returns a plain Probe, wrapped here only to suit show, so this rule cannot print
        // none.
        if (rule == "record")
            return show(std::optional<Probe>(Json::record<Probe>(o, "k")));
        if (rule == "optionalRecord")
            return show(Json::optionalRecord<Probe>(o, "k"));
        if (rule == "personOrNone")
            return show(Json::personOrNone<Probe>(o, "k"));
        if (rule == "recordList") {
            // Shows only the number of records; what went wrong inside an element appears as fail.
            return QStringLiteral("list:%1").arg(Json::recordList<Probe>(o, "k").size());
        }
    } catch (const TypeError &) {
        // Only a TypeError counts as the rule refusing its input. Other exceptions leave this
        // function and are not reported as fail.
        return QStringLiteral("fail");
    }
    // No row expects this text, so a misspelt rule name in the table fails its row.
    return QStringLiteral("unknown rule");
}

} // namespace

// Qt Test pairs a test method with the _data method of the same name and runs it once per row. The
// two methods without one run once.
class TestJsonRules : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void rules_data();
    void rules();
    void textFormOfNumbers_data();
    void textFormOfNumbers();
    void plainNotationEndsAt1e21();
    void decimalsBeyondTheDoubleRange_data();
    void decimalsBeyondTheDoubleRange();
    void parseRejectsNonJson();
};

// Crosses 13 rules with 11 inputs, which makes 143 rows, and then adds single rows for inputs
// outside that grid.
void TestJsonRules::rules_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("input"); // JSON text of the value under "k"; empty: absent
    QTest::addColumn<QString>("expected");

    // Inputs: absent, null, 12, 12.0, "12", "12.0", 1e3, true, "true", {}, []
    const QStringList inputs = {"",    "null", "12",       "12.0", "\"12\"", "\"12.0\"",
                                "1e3", "true", "\"true\"", "{}",   "[]"};
    // Each list answers the inputs by position: for parsedInt the third entry, 12, belongs to the
    // number 12 and the fourth, none, to 12.0. A new input needs an entry at the same place in
    // every list. falseOnly is true throughout because only the JSON value false makes it false,
    // and that is not among the inputs.
    const QHash<QString, QStringList> expected = {
        {"exactInt",
         {"none", "none", "12", "fail", "fail", "fail", "fail", "fail", "fail", "fail", "fail"}},
        {"exactText",
         {"none", "none", "fail", "fail", "\"12\"", "\"12.0\"", "fail", "fail", "\"true\"", "fail",
          "fail"}},
        {"textForm",
         {"none", "none", "\"12\"", "\"12.0\"", "\"12\"", "\"12.0\"", "\"1000.0\"", "\"true\"",
          "\"true\"", "\"{}\"", "\"[]\""}},
        // A screen's text: absent and null read as the empty text, never as none.
        {"textOf",
         {"\"\"", "\"\"", "\"12\"", "\"12.0\"", "\"12\"", "\"12.0\"", "\"1000.0\"", "\"true\"",
          "\"true\"", "\"{}\"", "\"[]\""}},
        {"parsedInt",
         {"none", "none", "12", "none", "12", "none", "none", "none", "none", "none", "none"}},
        {"parsedDecimal",
         {"none", "none", "d:12.0", "d:12.0", "d:12.0", "d:12.0", "d:1000.0", "none", "none",
          "none", "none"}},
        {"trueOnly",
         {"false", "false", "false", "false", "false", "false", "false", "true", "false", "false",
          "false"}},
        {"falseOnly",
         {"true", "true", "true", "true", "true", "true", "true", "true", "true", "true", "true"}},
        {"presentFlag",
         {"true", "false", "false", "false", "false", "false", "false", "true", "false", "false",
          "false"}},
        {"record",
         {"probe:-1", "probe:-1", "fail", "fail", "fail", "fail", "fail", "fail", "fail",
          "probe:-1", "fail"}},
        {"optionalRecord",
         {"none", "none", "fail", "fail", "fail", "fail", "fail", "fail", "fail", "probe:-1",
          "fail"}},
        {"personOrNone",
         {"none", "none", "none", "none", "none", "none", "none", "none", "none", "none", "none"}},
        {"recordList",
         {"list:0", "list:0", "fail", "fail", "fail", "fail", "fail", "fail", "fail", "fail",
          "list:0"}},
    };
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        for (int i = 0; i < inputs.size(); ++i) {
            // An absent input has no JSON text of its own, so the row name spells it out, as in
            // "exactInt <- absent".
            const QString name = it.key() + " <- " + (inputs[i].isEmpty() ? "absent" : inputs[i]);
            // at(i) needs every expected list to be as long as inputs; a shorter one would be read
            // past its end.
            QTest::newRow(qPrintable(name)) << it.key() << inputs[i] << it.value().at(i);
        }
    }
    // The cases the table above cannot show.
    QTest::newRow("falseOnly <- false") << "falseOnly"
                                        << "false"
                                        << "false";
    // The number 1 does not count as true, just as the text "true" does not in the table.
    QTest::newRow("trueOnly <- 1") << "trueOnly"
                                   << "1"
                                   << "false";
    // An absent key gives true in the table, but a key that is present has to hold true itself;
    // null and false both give false.
    QTest::newRow("presentFlag <- false") << "presentFlag"
                                          << "false"
                                          << "false";
    // Spaces around the number are ignored and a minus sign is accepted.
    QTest::newRow("parsedInt <- ' -7 '") << "parsedInt"
                                         << "\" -7 \""
                                         << "-7";
    QTest::newRow("parsedInt <- '+7'") << "parsedInt"
                                       << "\"+7\""
                                       << "7";
    // A fraction gives none instead of being cut to 12. The table shows the same for "12.0",
    // although its fraction is zero.
    QTest::newRow("parsedInt <- '12.5'") << "parsedInt"
                                         << "\"12.5\""
                                         << "none";
    // Unreadable text gives none here, where exactInt fails for any text at all.
    QTest::newRow("parsedInt <- 'abc'") << "parsedInt"
                                        << "\"abc\""
                                        << "none";
    // Twenty digits are more than a qint64 can hold, its maximum being 9223372036854775807. The
    // rule gives none and neither wraps nor clamps.
    QTest::newRow("parsedInt <- 99999999999999999999") << "parsedInt"
                                                       << "99999999999999999999"
                                                       << "none";
    QTest::newRow("parsedDecimal <- ' 2.5e1 '") << "parsedDecimal"
                                                << "\" 2.5e1 \""
                                                << "d:25.0";
    // The word is refused even though a number too large for a double does parse to infinity, as
    // decimalsBeyondTheDoubleRange shows.
    QTest::newRow("parsedDecimal <- 'inf'") << "parsedDecimal"
                                            << "\"inf\""
                                            << "none";
    // Hexadecimal text is refused rather than read as 16 or as a leading 0.
    QTest::newRow("parsedDecimal <- '0x10'") << "parsedDecimal"
                                             << "\"0x10\""
                                             << "none";
    QTest::newRow("exactInt <- -3") << "exactInt"
                                    << "-3"
                                    << "-3";
    // The 5 shows that the nested object reaches Probe::fromJson; the table's {} can only show the
    // fallback of -1.
    QTest::newRow("record <- {id:5}") << "record"
                                      << "{\"id\":5}"
                                      << "probe:5";
    // An error inside the nested record comes out of the outer rule and does not turn into an
    // empty record.
    QTest::newRow("record <- {id:'5'} fails") << "record"
                                              << "{\"id\":\"5\"}"
                                              << "fail";
    // In the table this rule gives none for {} and for values that are no object, where
    // optionalRecord gives probe:-1 or fails. An object with content is read as a record.
    QTest::newRow("personOrNone <- {id:5}") << "personOrNone"
                                            << "{\"id\":5}"
                                            << "probe:5";
    // Being lenient about the outer value does not extend to the fields: a wrong id still fails.
    QTest::newRow("personOrNone <- {id:'x'} fails") << "personOrNone"
                                                    << "{\"id\":\"x\"}"
                                                    << "fail";
    // Empty objects count as records, so the list has two elements.
    QTest::newRow("recordList <- [{},{}]") << "recordList"
                                           << "[{},{}]"
                                           << "list:2";
    // One element that is no object fails the whole list; it is not dropped to leave a list of 1.
    QTest::newRow("recordList <- [{},1] fails") << "recordList"
                                                << "[{},1]"
                                                << "fail";
    QTest::newRow("recordList <- [{id:'x'}] fails") << "recordList"
                                                    << "[{\"id\":\"x\"}]"
                                                    << "fail";
    QTest::newRow("textForm <- 0.1") << "textForm"
                                     << "0.1"
                                     << "\"0.1\"";
    QTest::newRow("textForm <- false") << "textForm"
                                       << "false"
                                       << "\"false\"";
    // Empty text gives the same result as an absent key, so the two cannot be told apart after
    // this rule.
    QTest::newRow("textOf <- ''") << "textOf"
                                  << "\"\""
                                  << "\"\"";
    // Outer spaces are kept, unlike in the number rules above.
    QTest::newRow("textOf <- ' a '") << "textOf"
                                     << "\" a \""
                                     << "\" a \"";
}

void TestJsonRules::rules()
{
    QFETCH(QString, rule);
    QFETCH(QString, input);
    QFETCH(QString, expected);
    // The input is pasted in as raw JSON, so "12" with its quotes arrives as text and 12 as a
    // number. An empty input leaves the key out altogether.
    const QString json = input.isEmpty() ? QStringLiteral("{}") : "{\"k\":" + input + "}";
    const Json::Object object = TestSupport::object(json.toStdString());
    QCOMPARE(apply(rule, object), expected);
}

void TestJsonRules::textFormOfNumbers_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    // The .0 keeps a decimal recognisable as one; without it the text would read back as an
    // integer.
    QTest::newRow("whole decimal keeps its fraction") << "24000.0"
                                                      << "24000.0";
    // This is the double that 0.1 + 0.2 gives. It needs all 17 digits, since 0.3 reads back as a
    // different double.
    QTest::newRow("shortest round trip") << "0.30000000000000004"
                                         << "0.30000000000000004";
    QTest::newRow("negative") << "-1.5"
                              << "-1.5";
    // This is 2^53 + 1, which no double can hold, so the row passes only if the number stays an
    // integer throughout.
    QTest::newRow("large integer") << "9007199254740993"
                                   << "9007199254740993";
    // Exponent notation writes a fraction even for a whole mantissa, and a plus sign before a
    // positive exponent.
    QTest::newRow("exponent form keeps a fraction") << "1e300"
                                                    << "1.0e+300";
    // Plain notation from 1e-6 up to below 1e21, exponent notation outside.
    QTest::newRow("1e-7") << "1e-7"
                          << "1.0e-7";
    QTest::newRow("1.5e-7") << "1.5e-7"
                            << "1.5e-7";
    // The smallest power of ten still written in plain notation; 1e-7 above already uses the
    // exponent.
    QTest::newRow("1e-6") << "1e-6"
                          << "0.000001";
    QTest::newRow("1.25e-5") << "1.25e-5"
                             << "0.0000125";
    QTest::newRow("1e-4") << "1e-4"
                          << "0.0001";
    QTest::newRow("0.001") << "0.001"
                           << "0.001";
    QTest::newRow("0.0") << "0.0"
                         << "0.0";
    // The sign of a negative zero has to survive, both in the text and when it is read back.
    QTest::newRow("-0.0") << "-0.0"
                          << "-0.0";
    QTest::newRow("1e1") << "1e1"
                         << "10.0";
    QTest::newRow("1e2") << "1e2"
                         << "100.0";
    QTest::newRow("1e4") << "1e4"
                         << "10000.0";
    QTest::newRow("1e5") << "100000.0"
                         << "100000.0";
    QTest::newRow("1e6") << "1000000.0"
                         << "1000000.0";
    QTest::newRow("-2.5e6") << "-2.5e6"
                            << "-2500000.0";
    QTest::newRow("1.5e7") << "1.5E7"
                           << "15000000.0";
    QTest::newRow("1e15") << "1e15"
                          << "1000000000000000.0";
    // Doubles are 2 apart from 2^53 on, so this is the next one after 2^53 and its last digit is
    // exact.
    QTest::newRow("2^53 + 2") << "9007199254740994.0"
                              << "9007199254740994.0";
    // Larger than any qint64, so the plain form cannot be made by way of a 64-bit integer.
    QTest::newRow("1e20") << "1e20"
                          << "100000000000000000000.0";
    // The places after the 17 significant digits are filled with zeros, not with further digits of
    // the double's exact value.
    QTest::newRow("1.2345678901234568e20") << "1.2345678901234568e20"
                                           << "123456789012345680000.0";
    // The first value to use the exponent at the upper end; 1e20 above is still plain.
    QTest::newRow("1e21") << "1e21"
                          << "1.0e+21";
    QTest::newRow("1.5e21") << "1.5e21"
                            << "1.5e+21";
    QTest::newRow("1e22") << "1e22"
                          << "1.0e+22";
    QTest::newRow("-1e22") << "-1e22"
                           << "-1.0e+22";
}

// Checks each text in every direction: as formatted from the parsed value, as serialized inside an
// object, and as read back by both the decimal parser and the JSON parser.
void TestJsonRules::textFormOfNumbers()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    const Json::Value value = TestSupport::value(input.toStdString());
    QCOMPARE(Json::textFormOf(value), expected);
    // Integer inputs end here, because get_double and the decimal checks below apply to doubles
    // only.
    if (!value.is_double()) {
        return;
    }
    // The same text on screen and in request bodies, and it reads back to the same number.
    QCOMPARE(Json::decimalText(value.get_double()), expected);
    QCOMPARE(QString::fromStdString(Json::serialize(Json::Object{{"k", value}})),
             "{\"k\":" + expected + "}");
    const std::optional<double> back = Json::parseDecimal(expected);
    QVERIFY(back);
    // Compares bits because QCOMPARE accepts doubles that are merely close, and because 0.0 equals
    // -0.0 as a number, which would hide a lost sign.
    QCOMPARE(std::bit_cast<quint64>(*back), std::bit_cast<quint64>(value.get_double()));
    QCOMPARE(Json::parse(expected.toStdString()).to_number<double>(), value.get_double());
}

void TestJsonRules::plainNotationEndsAt1e21()
{
    // The nearest double below 1e21 is 131072 less. Its shortest form has sixteen nines, and zeros
    // fill the remaining five places.
    QCOMPARE(Json::decimalText(std::nextafter(1e21, 0.0)),
             QStringLiteral("999999999999999900000.0"));
    // The nearest double below 1e-6 already takes the exponent, so the lower limit itself belongs
    // to plain notation.
    QCOMPARE(Json::decimalText(std::nextafter(1e-6, 0.0)), QStringLiteral("9.999999999999997e-7"));
}

// Numbers too small or too large for a double still count as parsed and become zero or infinity,
// not none.
void TestJsonRules::decimalsBeyondTheDoubleRange_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("1E-400") << "1E-400"
                            << "0.0";
    QTest::newRow("1e-400") << "1e-400"
                            << "0.0";
    // The sign is kept even when the number itself shrinks to zero.
    QTest::newRow("-1E-400") << "-1E-400"
                             << "-0.0";
    QTest::newRow("1E+400") << "1E+400"
                            << "Infinity";
    QTest::newRow("-1e400") << "-1e400"
                            << "-Infinity";
    // No exponent is written here, yet the 400 zeros make the value 1e-401, so the size has to be
    // judged from the digits too.
    QTest::newRow("many zeros after the point") << "0." + QString(400, '0') + "1"
                                                << "0.0";
    QTest::newRow("many digits before the point") << "1" + QString(400, '0') << "Infinity";
    // The digits alone make 1e400 and would overflow, but together with the exponent the value is
    // 1e-400. Judging either part by itself would give the wrong end of the range.
    QTest::newRow("large mantissa, small exponent") << "1" + QString(400, '0') + "e-800"
                                                    << "0.0";
    // The mantissa takes off only five places, which leaves 1e395, still far above the largest
    // double of about 1.8e308.
    QTest::newRow("small mantissa, large exponent") << "0.00001e+400"
                                                    << "Infinity";
}

void TestJsonRules::decimalsBeyondTheDoubleRange()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const std::optional<double> value = Json::parseDecimal(text);
    // QVERIFY returns from the test when it fails, so the dereference below is reached only with a
    // value.
    QVERIFY(value);
    QCOMPARE(Json::decimalText(*value), expected);
}

void TestJsonRules::parseRejectsNonJson()
{
    QVERIFY_THROWS_EXCEPTION(FormatError, Json::parse("<html>"));
    // The structure is valid JSON, but the byte 0xFF cannot occur in UTF-8, so the text inside the
    // string has to be checked as well.
    QVERIFY_THROWS_EXCEPTION(FormatError, Json::parse("{\"a\":\"\xff\"}"));
    // A valid document as the counterpart: a parser that threw on everything would pass the two
    // checks above but not this one.
    QCOMPARE(Json::parse("[1]").as_array().size(), size_t(1));
}

VARNEL_TEST_MAIN(TestJsonRules)

} // namespace tst_json_rules

#include "tst_json_rules.moc"
