#pragma once

// The countries of the sign-in screen's phone fields with their dial codes, the built-in
// list that serves until the server's arrives, the device region and the rules that
// match a typed number to a country.

#include "base/json.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <optional>

struct DialCountry
{
    QString iso2;
    QString name;
    QString dialCode; // with its plus sign, "+36"

    // "iso2", "name" and "dial_code", each as its text form; missing ones are empty.
    static DialCountry fromJson(const Json::Object &json);

    // The dial code's digits ("+383" gives "383").
    QString dialDigits() const;
    // The flag as two regional-indicator symbols; empty unless iso2 is two letters A to Z
    // (in either case).
    QString flagEmoji() const;
    // Whether the picker's search text finds this country: by name, code or dial code
    // (any case, anywhere), or by the leading digits of the dial code. An empty or blank
    // query finds every country.
    bool matches(const QString &query) const;
};

Q_DECLARE_METATYPE(DialCountry)

namespace DialCountries {

// Hungary, Austria, Germany, Switzerland, United Kingdom, United States, Kosovo.
QList<DialCountry> builtIn();

// The region subtag of a locale name ("en-GB", "de_AT", "sr-Latn-XK"); empty without one.
QString regionOfLocaleName(const QString &name);
// The first of the preferred locales' regions, else the current locale's, that is two
// letters A to Z after the legacy codes are mapped ("ZR" is "CD"); none otherwise.
std::optional<QString> deviceRegion(const QStringList &preferredLocaleNames,
                                    const QString &currentLocaleName);
// The platform's: its preferred UI languages, then the system locale.
std::optional<QString> systemDeviceRegion();

// The first country whose code equals the trimmed, upper-cased code; none unless that
// code is two letters A to Z.
std::optional<DialCountry> forIso2(const QList<DialCountry> &countries, const QString &code);

// What the server's country list gives: its countries with a dial code, sorted by name in
// plain character order, and its default country's code.
struct ServerList
{
    QList<DialCountry> countries;
    std::optional<QString> defaultIso2;
};
// Throws TypeError when "data" is not a list or one of its items not a map.
ServerList readServerList(const Json::Object &reply);
// The countries the search text finds, in list order.
QList<DialCountry> search(const QList<DialCountry> &countries, const QString &query);

// The country whose dial code is the longest prefix of the number's digits; among equals
// the selected one, else the first in list order.
std::optional<DialCountry> detectFromPhone(const QList<DialCountry> &countries, const QString &text,
                                           const std::optional<DialCountry> &selected);
// Whether the text starts like an international number (a plus, or two digits or more).
bool phoneHasCountryCode(const QString &text);

// The phone text after choosing `next` where `previous` was chosen: the dial code replaces
// an empty text, a lone "+" or the previous dial code (with or without its plus); a
// number typed further stays. None when the text stays as it is.
std::optional<QString> applyDialCode(const QString &text, const std::optional<DialCountry> &next,
                                     const std::optional<DialCountry> &previous);

} // namespace DialCountries
