// The country rules of the phone fields: the flag, the search, the look-ups, detection
// from a typed number, the dial code put into a field, the device region and the reading
// of the server's list.

#include "base/errors.h"
#include "features/auth/dial_country.h"
#include "support/test_support.h"

#include <QTest>

namespace tst_dial_country {

namespace {

// Checks the country functions with Qt Test tables: a slot whose name ends in _data adds the rows,
// and Qt Test then calls the slot of the same name without that ending once for each row. The test
// slot fetches its columns by name, calls one function and compares the outcome. Search, code
// look-up and dial code replacement run on the built-in list, while detection runs on a list made
// here with overlapping dial codes. Countries are compared by their iso2 code, and an absent
// result becomes a plain string so that a row can state it. No state passes between rows.
DialCountry country(const char *iso2, const char *name, const char *dialCode)
{
    return {QString::fromLatin1(iso2), QString::fromUtf8(name), QString::fromLatin1(dialCode)};
}

// The built-ins with a few countries whose dial codes share digits, sorted by name as the
// loaded list is.
QList<DialCountry> sharedCodes()
{
    // Canada and the United States have the same code, and Anguilla's +1264 extends it; +381 and
    // +383 differ only in their last digit. Canada must stay ahead of the United States, since the
    // detection rows expect the first of two equal matches.
    return {country("AI", "Anguilla", "+1264"), country("AT", "Austria", "+43"),
            country("CA", "Canada", "+1"),      country("DE", "Germany", "+49"),
            country("HU", "Hungary", "+36"),    country("XK", "Kosovo", "+383"),
            country("RS", "Serbia", "+381"),    country("US", "United States", "+1")};
}

// Reduces a list to its iso2 codes and keeps the order, so a comparison with the result checks the
// order of the countries as well as which ones are there.
QStringList codesOf(const QList<DialCountry> &countries)
{
    QStringList codes;
    for (const DialCountry &c : countries) {
        codes.append(c.iso2);
    }
    return codes;
}

} // namespace

// The slots are private so that Qt Test finds them through the meta-object. A _data slot is not
// run as a test of its own, and it must keep the exact name of its test plus the ending, or the
// test loses its rows.
class TestDialCountry : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void flagEmoji_data();
    void flagEmoji();
    void search_data();
    void search();
    void forIso2_data();
    void forIso2();
    void detectFromPhone_data();
    void detectFromPhone();
    void phoneHasCountryCode_data();
    void phoneHasCountryCode();
    void applyDialCode_data();
    void applyDialCode();
    void deviceRegion_data();
    void deviceRegion();
    void serverList_data();
    void serverList();
};

void TestDialCountry::flagEmoji_data()
{
    QTest::addColumn<QString>("iso2");
    QTest::addColumn<QString>("flag");
    // Each letter maps to a regional indicator symbol counted from U+1F1E6 for A: H is 7 further,
    // giving U+1F1ED, and U is 20 further, giving U+1F1FA.
    QTest::newRow("upper case") << "HU" << QStringLiteral("\U0001F1ED\U0001F1FA");
    QTest::newRow("lower case") << "xk" << QStringLiteral("\U0001F1FD\U0001F1F0");
    // From here on the code is not exactly two letters from A to Z, and the expected flag is empty
    // rather than a partial one.
    QTest::newRow("one letter") << "H" << QString();
    QTest::newRow("three letters") << "HUN" << QString();
    QTest::newRow("digit") << "H1" << QString();
    // Two characters long and both are letters, so a check of length and of being a letter in the
    // Unicode sense would let it through; the range has to end at Z.
    QTest::newRow("letter beyond Z") << QStringLiteral("HÜ") << QString();
    QTest::newRow("empty") << "" << QString();
}

void TestDialCountry::flagEmoji()
{
    QFETCH(QString, iso2);
    QFETCH(QString, flag);
    // The name and dial code are fillers, as the expected flag depends on the iso2 code alone.
    const DialCountry country{iso2, QStringLiteral("x"), QStringLiteral("+1")};
    QCOMPARE(country.flagEmoji(), flag);
}

void TestDialCountry::search_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("found");
    // The digits match from the start of the dial code: 38 begins 383, but not Hungary's 36.
    QTest::newRow("38 finds Kosovo by its dial code") << "38" << QStringList{"XK"};
    QTest::newRow("ger finds Germany by its name") << "ger" << QStringList{"DE"};
    QTest::newRow("xk finds Kosovo by its code") << "xk" << QStringList{"XK"};
    // The results come in the order of the list searched, here the built-in one, which is not
    // sorted by name.
    QTest::newRow("any case, trimmed") << "  UNITED " << QStringList{"GB", "US"};
    QTest::newRow("a plus and digits") << "+4" << QStringList{"AT", "DE", "CH", "GB"};
    // The digits are taken out of the query before they are compared with the dial codes, so (41)
    // counts as 41.
    QTest::newRow("digits among other text") << "(41)" << QStringList{"CH"};
    QTest::newRow("inside the name") << "ia" << QStringList{"AT"};
    QTest::newRow("empty finds all") << "" << QStringList{"HU", "AT", "DE", "CH", "GB", "US", "XK"};
    // Blanks are trimmed first, which makes this the same as an empty query: the whole list in its
    // own order.
    QTest::newRow("blank finds all")
        << "   " << QStringList{"HU", "AT", "DE", "CH", "GB", "US", "XK"};
    QTest::newRow("nothing") << "zzz" << QStringList{};
    QTest::newRow("digits that start no dial code") << "5" << QStringList{};
}

void TestDialCountry::search()
{
    QFETCH(QString, query);
    QFETCH(QStringList, found);
    QCOMPARE(codesOf(DialCountries::search(DialCountries::builtIn(), query)), found);
}

void TestDialCountry::forIso2_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("found");
    QTest::newRow("exact") << "AT"
                           << "AT";
    QTest::newRow("trimmed, any case") << " at "
                                       << "AT";
    // A must not match as the beginning of AT; the same goes for the longer AUT below, since only
    // a full two-letter code counts.
    QTest::newRow("one letter") << "A"
                                << "";
    QTest::newRow("three letters") << "AUT"
                                   << "";
    QTest::newRow("not listed") << "FR"
                                << "";
}

void TestDialCountry::forIso2()
{
    QFETCH(QString, code);
    QFETCH(QString, found);
    const std::optional<DialCountry> match = DialCountries::forIso2(DialCountries::builtIn(), code);
    // No match becomes a null QString, which compares equal to the empty string in the row.
    QCOMPARE(match ? match->iso2 : QString(), found);
}

void TestDialCountry::detectFromPhone_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("found");
    QTest::newRow("dial code with a number") << "+36 30 123 4567"
                                             << ""
                                             << "HU";
    // All of +383 must win here, although the text shares its first two digits with Serbia's +381.
    QTest::newRow("longest prefix wins") << "+383 44 123"
                                         << ""
                                         << "XK";
    // The selected country only settles ties. The digits 1264555 start with both 1 and 1264, and
    // the longer code wins even though the United States is selected.
    QTest::newRow("longest prefix over the selected one") << "+1264 555"
                                                          << "US"
                                                          << "AI";
    // Two countries match with equal length, so the one already selected stays; otherwise the
    // choice would jump to Canada while the user types.
    QTest::newRow("+1 keeps the selected United States") << "+1 555"
                                                         << "US"
                                                         << "US";
    QTest::newRow("+1 keeps the selected Canada") << "+1 555"
                                                  << "CA"
                                                  << "CA";
    QTest::newRow("+1 takes the first by name") << "+1 555"
                                                << ""
                                                << "CA";
    // Hungary's 36 does not match the digit 1, so the selection has no say and the first match in
    // list order is taken.
    QTest::newRow("+1 with another selected takes the first") << "+1"
                                                              << "HU"
                                                              << "CA";
    // Without a leading plus nothing is detected, and the international prefix 00 is not read as
    // one.
    QTest::newRow("digits without a plus") << "0049 89"
                                           << ""
                                           << "";
    // Blanks are dropped even between the plus and the digits, so this reads as +49.
    QTest::newRow("blank separators") << " + 4 9 "
                                      << ""
                                      << "DE";
    // The typed digits must contain a whole dial code. The 3 only begins 36, 381 and 383, so there
    // is no match, and the selected Hungary is not returned as a fallback.
    QTest::newRow("a code that matches nothing") << "+3"
                                                 << "HU"
                                                 << "";
    QTest::newRow("no digits") << "+"
                               << "HU"
                               << "";
    QTest::newRow("empty") << ""
                           << ""
                           << "";
}

void TestDialCountry::detectFromPhone()
{
    QFETCH(QString, text);
    QFETCH(QString, selected);
    QFETCH(QString, found);
    const QList<DialCountry> list = sharedCodes();
    // An empty code finds no country, which is how a row says that nothing is selected.
    const std::optional<DialCountry> chosen = DialCountries::forIso2(list, selected);
    const std::optional<DialCountry> match = DialCountries::detectFromPhone(list, text, chosen);
    QCOMPARE(match ? match->iso2 : QString(), found);
}

void TestDialCountry::phoneHasCountryCode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("hasCode");
    QTest::newRow("plus and a digit") << "+3" << true;
    // Only the shape is checked, not whether a country has this code: after trimming, the text
    // needs a plus or a digit followed by a digit.
    QTest::newRow("local number starting 0 and a digit") << "06" << true;
    QTest::newRow("a single digit") << "0" << false;
    QTest::newRow("a lone plus") << "+" << false;
    QTest::newRow("blank around") << "  44 " << true;
    QTest::newRow("a letter first") << "a12" << false;
    // Blanks are trimmed at the ends only, so the second character here is a blank and not a
    // digit. Detection differs, as it ignores blanks inside the text.
    QTest::newRow("a digit, then a blank") << "4 4" << false;
    QTest::newRow("empty") << "" << false;
}

void TestDialCountry::phoneHasCountryCode()
{
    QFETCH(QString, text);
    QFETCH(bool, hasCode);
    QCOMPARE(DialCountries::phoneHasCountryCode(text), hasCode);
}

void TestDialCountry::applyDialCode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("previous");
    QTest::addColumn<QString>("next");
    // The marker cannot be mistaken for a real result, because the dial codes put into the field
    // start with a plus.
    QTest::addColumn<QString>("result"); // "-" when the text stays
    QTest::newRow("empty field") << ""
                                 << "HU"
                                 << "AT"
                                 << "+43";
    QTest::newRow("a lone plus") << "+"
                                 << "HU"
                                 << "AT"
                                 << "+43";
    QTest::newRow("the previous dial code") << "+36"
                                            << "HU"
                                            << "AT"
                                            << "+43";
    QTest::newRow("the previous dial code, blanks around") << " +36 "
                                                           << "HU"
                                                           << "AT"
                                                           << "+43";
    // The text counts as the previous dial code even without its plus, so it is replaced as a
    // whole and not extended.
    QTest::newRow("the previous dial code's digits") << "36"
                                                     << "HU"
                                                     << "AT"
                                                     << "+43";
    // Once there is more than the previous dial code, the text belongs to the user and a change of
    // country must not overwrite it.
    QTest::newRow("a number typed further") << "+36 1"
                                            << "HU"
                                            << "AT"
                                            << "-";
    QTest::newRow("another country's code") << "+49"
                                            << "HU"
                                            << "AT"
                                            << "-";
    // The same text is replaced when Hungary is the previous country. Without one, nothing shows
    // that +36 was put there by a selection, so it stays.
    QTest::newRow("no previous country") << "+36"
                                         << ""
                                         << "AT"
                                         << "-";
    QTest::newRow("no previous, empty field") << ""
                                              << ""
                                              << "AT"
                                              << "+43";
    // An empty field could be filled, but there is no dial code to fill it with.
    QTest::newRow("no next country") << ""
                                     << "HU"
                                     << ""
                                     << "-";
}

void TestDialCountry::applyDialCode()
{
    QFETCH(QString, text);
    QFETCH(QString, previous);
    QFETCH(QString, next);
    QFETCH(QString, result);
    const QList<DialCountry> list = DialCountries::builtIn();
    // The next country goes in before the previous one, the reverse of the column order. Both are
    // optionals of the same type, so swapping them would still compile.
    const std::optional<QString> applied = DialCountries::applyDialCode(
        text, DialCountries::forIso2(list, next), DialCountries::forIso2(list, previous));
    QCOMPARE(applied.value_or(QStringLiteral("-")), result);
}

void TestDialCountry::deviceRegion_data()
{
    QTest::addColumn<QStringList>("preferred");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("region");
    // This and the next five rows map withdrawn region codes to their present ones. The current
    // locale C carries no region, so the answer can only come from the preferred list.
    QTest::newRow("ZR is CD") << QStringList{"fr-ZR"} << "C"
                              << "CD";
    QTest::newRow("BU is MM") << QStringList{"my-BU"} << "C"
                              << "MM";
    QTest::newRow("DD is DE") << QStringList{"de-DD"} << "C"
                              << "DE";
    // An underscore separates the region here, while the rows around it use a hyphen; both forms
    // have to be read.
    QTest::newRow("FX is FR") << QStringList{"fr_FX"} << "C"
                              << "FR";
    QTest::newRow("TP is TL") << QStringList{"pt-TP"} << "C"
                              << "TL";
    QTest::newRow("YD is YE") << QStringList{"ar-YD"} << "C"
                              << "YE";
    QTest::newRow("lower-case region") << QStringList{"de-at"} << "C"
                                       << "AT";
    // The region 419 is not a two-letter country code, so the search moves on to the next
    // preferred locale instead of giving up.
    QTest::newRow("a numeric region is skipped") << QStringList{"es-419", "en-IE"} << "C"
                                                 << "IE";
    // The preferred en has no region, so the current locale is asked; it is only a fallback after
    // the whole preferred list.
    QTest::newRow("current locale last") << QStringList{"en"} << "sq_XK"
                                         << "XK";
}

void TestDialCountry::deviceRegion()
{
    QFETCH(QStringList, preferred);
    QFETCH(QString, current);
    QFETCH(QString, region);
    QCOMPARE(DialCountries::deviceRegion(preferred, current).value_or(QString()), region);
}

void TestDialCountry::serverList_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QStringList>("codes"); // "fails" when the reply is refused
    QTest::addColumn<QString>("defaultIso2");
    // Capitals sort before small letters, so aland comes after Zambia; ignoring case would put it
    // first. Items with a missing or an empty dial code are dropped without failing the reply, and
    // the default code keeps the case it was sent in.
    QTest::newRow("sorted by character code, without dial-less items")
        << R"({"data": [{"iso2": "ZM", "name": "Zambia", "dial_code": "+260"},
                       {"iso2": "AX", "name": "aland", "dial_code": "+358"},
                       {"iso2": "ZZ", "name": "Nowhere"},
                       {"iso2": "ZY", "name": "Empty", "dial_code": ""},
                       {"iso2": "AL", "name": "Albania", "dial_code": "+355"}],
            "default_country_iso2": "al"})"
        << QStringList{"AL", "ZM", "AX"} << "al";
    // A missing list counts as an empty one, unlike a list of the wrong type further down, which
    // refuses the reply.
    QTest::newRow("no data") << R"({"default_country_iso2": "HU"})" << QStringList{} << "HU";
    QTest::newRow("no default") << R"({"data": []})" << QStringList{} << "";
    QTest::newRow("data not a list") << R"({"data": {"iso2": "HU"}})" << QStringList{"fails"} << "";
    // One bad item refuses the whole reply, even though the item before it is valid.
    QTest::newRow("an item not a map")
        << R"({"data": [{"iso2": "HU", "name": "Hungary", "dial_code": "+36"}, "AT"]})"
        << QStringList{"fails"} << "";
}

void TestDialCountry::serverList()
{
    QFETCH(QString, reply);
    QFETCH(QStringList, codes);
    QFETCH(QString, defaultIso2);
    try {
        const DialCountries::ServerList list =
            DialCountries::readServerList(TestSupport::object(reply.toStdString()));
        // If a reply that should be refused is read after all, this comparison fails, because no
        // country has the code "fails".
        QCOMPARE(codesOf(list.countries), codes);
        QCOMPARE(list.defaultIso2.value_or(QString()), defaultIso2);
        // The expected value is Albania's, from the one row that yields countries. Another row
        // with a non-empty result would have to start with +355 too, or this check must change.
        if (!list.countries.isEmpty()) {
            QCOMPARE(list.countries.first().dialCode, QStringLiteral("+355"));
        }
    } catch (const TypeError &) {
        // A refusal passes only in the rows that expect it; in the others the codes differ from
        // the marker and the test fails.
        QCOMPARE(codes, QStringList{"fails"});
    }
}

VARNEL_TEST_MAIN(TestDialCountry)

} // namespace tst_dial_country

#include "tst_dial_country.moc"
