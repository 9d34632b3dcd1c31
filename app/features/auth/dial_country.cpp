/*
 * Turns country records, locale names and typed phone text into matches against a list of
 * DialCountry values. The functions keep no changing state: lists are passed in, results are
 * copies, and "nothing found" is an empty optional or an empty string. Codes are upper-cased
 * before isTwoLetters() checks them, and numbers are compared through digitsOf(), so spaces and
 * plus signs don't matter there. readServerList() is the function here that throws; the rest treat
 * unusable text as no match.
 */
#include "features/auth/dial_country.h"

#include "base/errors.h"

#include <QLocale>
#include <QRegularExpression>
#include <algorithm>

namespace {

QString fieldText(const Json::Object &json, std::string_view key)
{
    const Json::Value *value = Json::find(json, key);
    return value ? Json::textFormOf(*value) : QString();
}

// Keeps the ASCII digits alone, so "+36 (30)" gives "3630". Digits of other scripts are dropped,
// where QChar::isDigit() would let them through.
QString digitsOf(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            out += c;
        }
    }
    return out;
}

// Accepts upper case only; callers convert first.
bool isTwoLetters(const QString &code)
{
    return code.size() == 2 && code.at(0) >= QLatin1Char('A') && code.at(0) <= QLatin1Char('Z') &&
           code.at(1) >= QLatin1Char('A') && code.at(1) <= QLatin1Char('Z');
}

// Replaces withdrawn region codes by their successors; a code that isn't in the table comes back
// unchanged.
QString mapLegacy(const QString &code)
{
    static const QList<std::pair<QString, QString>> legacy = {
        {QStringLiteral("BU"), QStringLiteral("MM")}, {QStringLiteral("DD"), QStringLiteral("DE")},
        {QStringLiteral("FX"), QStringLiteral("FR")}, {QStringLiteral("TP"), QStringLiteral("TL")},
        {QStringLiteral("YD"), QStringLiteral("YE")}, {QStringLiteral("ZR"), QStringLiteral("CD")},
    };
    for (const auto &[from, to] : legacy) {
        if (code == from) {
            return to;
        }
    }
    return code;
}

std::optional<QString> regionFrom(const QString &localeName)
{
    const QString code =
        mapLegacy(DialCountries::regionOfLocaleName(localeName)).trimmed().toUpper();
    // Numeric regions end here: "es-419" yields "419", which is not two letters, so deviceRegion()
    // moves on to its next locale.
    return isTwoLetters(code) ? std::optional<QString>(code) : std::nullopt;
}

} // namespace

DialCountry DialCountry::fromJson(const Json::Object &json)
{
    return {fieldText(json, "iso2"), fieldText(json, "name"), fieldText(json, "dial_code")};
}

QString DialCountry::dialDigits() const
{
    return digitsOf(dialCode);
}

QString DialCountry::flagEmoji() const
{
    // For "hu" the letters H (72) and U (85) become 127469 and 127482, which fonts join into one
    // flag. Both lie above 65535, so each takes two QChars and the result has size 4.
    const QString code = iso2.toUpper();
    if (!isTwoLetters(code)) {
        return {};
    }
    QString flag;
    for (const QChar letter : code) {
        // The regional-indicator symbol of a letter: its code plus 127397.
        const char32_t symbol = char32_t(letter.unicode()) + 127397;
        flag += QString::fromUcs4(&symbol, 1);
    }
    return flag;
}

bool DialCountry::matches(const QString &query) const
{
    const QString wanted = query.trimmed().toLower();
    if (wanted.isEmpty()) {
        return true;
    }
    if (name.toLower().contains(wanted) || iso2.toLower().contains(wanted) ||
        dialCode.toLower().contains(wanted)) {
        return true;
    }
    // Catches queries whose punctuation keeps them from being a substring: "+ 36" is not in "+36",
    // but its digits "36" start the dial digits. The emptiness check is essential, because every
    // string starts with an empty one and a query such as "zzz" would find all countries.
    const QString digits = digitsOf(wanted);
    return !digits.isEmpty() && dialDigits().startsWith(digits);
}

namespace DialCountries {

QList<DialCountry> builtIn()
{
    return {
        {QStringLiteral("HU"), QStringLiteral("Hungary"), QStringLiteral("+36")},
        {QStringLiteral("AT"), QStringLiteral("Austria"), QStringLiteral("+43")},
        {QStringLiteral("DE"), QStringLiteral("Germany"), QStringLiteral("+49")},
        {QStringLiteral("CH"), QStringLiteral("Switzerland"), QStringLiteral("+41")},
        {QStringLiteral("GB"), QStringLiteral("United Kingdom"), QStringLiteral("+44")},
        {QStringLiteral("US"), QStringLiteral("United States"), QStringLiteral("+1")},
        {QStringLiteral("XK"), QStringLiteral("Kosovo"), QStringLiteral("+383")},
    };
}

QString regionOfLocaleName(const QString &name)
{
    // language[-Script][-REGION]...; the C and POSIX locales have no region. An encoding
    // or modifier ("de_DE.UTF-8@euro") is not part of the tag.
    QString tag = name;
    tag = tag.left(tag.indexOf(QLatin1Char('.')) < 0 ? tag.size() : tag.indexOf(QLatin1Char('.')));
    // The cut above already removes a modifier behind an encoding; this one serves names such as
    // "de_DE@euro".
    tag = tag.left(tag.indexOf(QLatin1Char('@')) < 0 ? tag.size() : tag.indexOf(QLatin1Char('@')));
    const QStringList parts = tag.split(QRegularExpression(QStringLiteral("[-_]")));
    // Starts at 1 because part 0 is the language. "sr-Latn-XK" skips "Latn" and returns "XK"; "C"
    // has no further part and returns empty.
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString &part = parts.at(i);
        if (part.size() == 4 && i == 1) {
            continue; // script
        }
        if (part.size() == 2 || (part.size() == 3 && digitsOf(part).size() == 3)) {
            return part;
        }
        // The first subtag that is neither script nor region ends the search, so in "en-u-hc-h12"
        // the "hc" of the extension is not taken for a region.
        break;
    }
    return {};
}

std::optional<QString> deviceRegion(const QStringList &preferredLocaleNames,
                                    const QString &currentLocaleName)
{
    // List order is preference order: with "es-419" and "de-AT" the first has no usable region and
    // the answer is "AT". The current locale counts only when the whole list gives none.
    for (const QString &name : preferredLocaleNames) {
        if (auto region = regionFrom(name)) {
            return region;
        }
    }
    return regionFrom(currentLocaleName);
}

std::optional<QString> systemDeviceRegion()
{
    const QLocale system = QLocale::system();
    return deviceRegion(system.uiLanguages(), system.name());
}

std::optional<DialCountry> forIso2(const QList<DialCountry> &countries, const QString &code)
{
    const QString wanted = code.trimmed().toUpper();
    // Also keeps an empty code from matching a country whose iso2 was missing in the JSON and is
    // therefore empty.
    if (!isTwoLetters(wanted)) {
        return std::nullopt;
    }
    for (const DialCountry &country : countries) {
        if (country.iso2.toUpper() == wanted) {
            return country;
        }
    }
    return std::nullopt;
}

ServerList readServerList(const Json::Object &reply)
{
    ServerList list;
    // A reply without "data" is not an error and gives an empty list. A wrong shape throws before
    // anything is returned, so callers don't get half a list.
    if (const Json::Value *data = Json::find(reply, "data")) {
        if (!data->is_array()) {
            throw TypeError(QStringLiteral("The country list is not a list"));
        }
        for (const Json::Value &item : data->get_array()) {
            if (!item.is_object()) {
                throw TypeError(QStringLiteral("A country is not a map"));
            }
            DialCountry country = DialCountry::fromJson(item.get_object());
            // A country without a dial code is dropped silently; a missing name or iso2 does not
            // exclude it.
            if (!country.dialCode.isEmpty()) {
                list.countries.append(std::move(country));
            }
        }
    }
    // Plain character-code order, as the server's names come: no locale collation.
    std::stable_sort(list.countries.begin(), list.countries.end(),
                     [](const DialCountry &a, const DialCountry &b) { return a.name < b.name; });
    // Passed on unchecked; forIso2() rejects a code that is not two letters.
    if (const Json::Value *code = Json::find(reply, "default_country_iso2")) {
        list.defaultIso2 = Json::textFormOf(*code);
    }
    return list;
}

QList<DialCountry> search(const QList<DialCountry> &countries, const QString &query)
{
    QList<DialCountry> found;
    for (const DialCountry &country : countries) {
        if (country.matches(query)) {
            found.append(country);
        }
    }
    return found;
}

std::optional<DialCountry> detectFromPhone(const QList<DialCountry> &countries, const QString &text,
                                           const std::optional<DialCountry> &selected)
{
    const QString digits = digitsOf(text.trimmed());
    if (digits.isEmpty()) {
        return std::nullopt;
    }
    QList<DialCountry> best;
    qsizetype longest = 0;
    for (const DialCountry &country : countries) {
        const QString dial = country.dialDigits();
        // An empty dial code has to be skipped, since it would count as a prefix of any number.
        // Shorter matches than the best so far are skipped as well.
        if (dial.isEmpty() || !digits.startsWith(dial) || dial.size() < longest) {
            continue;
        }
        // A longer match discards the shorter ones: for digits "1242555", a country with "+1" is
        // kept until one with "+1242" arrives. Equal lengths collect, as for two countries that
        // share "+1".
        if (dial.size() > longest) {
            best.clear();
            longest = dial.size();
        }
        best.append(country);
    }
    if (best.isEmpty()) {
        return std::nullopt;
    }
    if (selected) {
        for (const DialCountry &country : best) {
            // Keeps the user's choice among countries sharing a dial code instead of jumping to
            // the first of them.
            if (country.iso2 == selected->iso2) {
                return country;
            }
        }
    }
    return best.first();
}

bool phoneHasCountryCode(const QString &text)
{
    const QString trimmed = text.trimmed();
    // Rejects a lone "+" as well as empty text. Afterwards "+3" and "36" pass, while "3" and
    // "(36)" do not.
    if (digitsOf(trimmed).isEmpty()) {
        return false;
    }
    if (trimmed.startsWith(QLatin1Char('+'))) {
        return true;
    }
    const auto digit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    return trimmed.size() >= 2 && digit(trimmed.at(0)) && digit(trimmed.at(1));
}

std::optional<QString> applyDialCode(const QString &text, const std::optional<DialCountry> &next,
                                     const std::optional<DialCountry> &previous)
{
    if (!next) {
        return std::nullopt;
    }
    const QString current = text.trimmed();
    // With "+36" chosen before, both "+36" and "36" give way to the new code, but "+36 30" is a
    // number already begun and is left alone. The comparison is exact apart from the outer spaces.
    const bool replaceable =
        current.isEmpty() || current == QLatin1String("+") ||
        (previous && (current == previous->dialCode || current == previous->dialDigits()));
    if (!replaceable) {
        return std::nullopt;
    }
    return next->dialCode;
}

} // namespace DialCountries
