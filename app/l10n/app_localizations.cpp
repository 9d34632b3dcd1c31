/*
 * Serves the app's texts from one constant table with a row per text and a column per language,
 * through three shared catalogue objects. A Text value is a row number and a Language value a
 * column number, so a lookup is plain indexing. The order De, En, Sq is shared by the enum, the
 * table's columns and the list of codes and must change in all three at once. Requests by language
 * code are first resolved to a supported language and then go through the strict lookup at the
 * end.
 */
#include "l10n/app_localizations.h"

#include "l10n/localization_scope.h"

#include <QStringView>
#include <iterator>
#include <stdexcept>

namespace {

struct CatalogueRow
{
    const char *name;
    // Indexed by AppLocalizations::Language: German, English, Albanian.
    QStringView texts[3];
};

// The entries name English first, but the columns start with German, so the macro swaps them:
// profile with "Profile", "Profil", "Profili" becomes {"profile", {u"Profil", u"Profile",
// u"Profili"}}. The empty u"" joins with the plain literal after it and makes it UTF-16.
constexpr CatalogueRow kRows[] = {
#define VARNEL_TEXT(name, en, de, sq) {#name, {u"" de, u"" en, u"" sq}},
#include "l10n/catalogue_texts.inc"
#undef VARNEL_TEXT
};
static_assert(std::size(kRows) == AppLocalizations::kTextCount);

// Only for views of static text: the string does not copy the characters, so a view of a temporary
// buffer would dangle.
QString staticText(QStringView view)
{
    // The table lives for the whole program, so the string can share its storage.
    return QString::fromRawData(view.data(), view.size());
}

} // namespace

const AppLocalizations &AppLocalizations::current()
{
    return LocalizationScope::instance().localizations();
}

const AppLocalizations &AppLocalizations::of(const QString &languageCode)
{
    // Resolving first means the strict lookup gets a supported language: "fr" arrives there as
    // German and does not throw.
    return lookupAppLocalizations(resolveLocale(QLocale(languageCode)));
}

const AppLocalizations &AppLocalizations::of(Language language)
{
    // Created on the first call and kept until the program ends, so each language has one object.
    static const AppLocalizations de(Language::De);
    static const AppLocalizations en(Language::En);
    static const AppLocalizations sq(Language::Sq);
    switch (language) {
    case Language::De:
        return de;
    case Language::En:
        return en;
    case Language::Sq:
        return sq;
    }
    // Reached only by a value outside the enum.
    return de;
}

const QStringList &AppLocalizations::supportedLanguageCodes()
{
    static const QStringList codes{QStringLiteral("de"), QStringLiteral("en"),
                                   QStringLiteral("sq")};
    return codes;
}

bool AppLocalizations::isSupported(const QLocale &locale)
{
    // QLocale has already mapped deprecated language codes to their current ones.
    return supportedLanguageCodes().contains(QLocale::languageToCode(locale.language()));
}

QLocale AppLocalizations::resolveLocale(const QLocale &requested)
{
    if (isSupported(requested)) {
        // Built from the language alone, which drops the requested country: de_AT becomes Qt's
        // default German locale, de_DE.
        return QLocale(requested.language());
    }
    return QLocale(supportedLanguageCodes().constFirst());
}

QString AppLocalizations::languageCode() const
{
    return supportedLanguageCodes().at(static_cast<int>(_language));
}

QString AppLocalizations::text(Text id) const
{
    // Neither index is checked, so the id must be a real enumerator.
    return staticText(kRows[static_cast<int>(id)].texts[static_cast<int>(_language)]);
}

QString AppLocalizations::textName(Text id)
{
    return QString::fromLatin1(kRows[static_cast<int>(id)].name);
}

// The name is joined on rather than put into a placeholder, so a name containing "%1" comes out
// unchanged.
QString AppLocalizations::viewingAs(const QString &name) const
{
    switch (_language) {
    case Language::De:
        return QStringLiteral("Ansicht als ") + name;
    case Language::En:
        return QStringLiteral("Viewing as ") + name;
    case Language::Sq:
        return QStringLiteral("Duke parë si ") + name;
    }
    return {};
}

QString AppLocalizations::localTestCode(const QString &code) const
{
    switch (_language) {
    case Language::De:
        return QStringLiteral("Lokaler Testcode: ") + code;
    case Language::En:
        return QStringLiteral("Local test code: ") + code;
    case Language::Sq:
        return QStringLiteral("Kodi lokal i testimit: ") + code;
    }
    return {};
}

QString AppLocalizations::reportUserNamed(const QString &name) const
{
    switch (_language) {
    case Language::De:
        // German puts the verb last: "Ana melden" beside "Report Ana".
        return name + QStringLiteral(" melden");
    case Language::En:
        return QStringLiteral("Report ") + name;
    case Language::Sq:
        return QStringLiteral("Raporto ") + name;
    }
    return {};
}

QString AppLocalizations::blockUserNamed(const QString &name) const
{
    switch (_language) {
    case Language::De:
        return name + QStringLiteral(" blockieren?");
    case Language::En:
        return QStringLiteral("Block ") + name + QStringLiteral("?");
    case Language::Sq:
        return QStringLiteral("Blloko ") + name + QStringLiteral("?");
    }
    return {};
}

QString AppLocalizations::shownCount(qint64 shown, qint64 total) const
{
    // QString::number ignores the locale and sets no group separators: 20 and 1200 give "20 von
    // 1200 angezeigt" or "20 of 1200 shown".
    const QString s = QString::number(shown);
    const QString t = QString::number(total);
    switch (_language) {
    case Language::De:
        return s + QStringLiteral(" von ") + t + QStringLiteral(" angezeigt");
    case Language::En:
        return s + QStringLiteral(" of ") + t + QStringLiteral(" shown");
    case Language::Sq:
        return QStringLiteral("Shfaqen ") + s + QStringLiteral(" nga ") + t;
    }
    return {};
}

// The wording avoids a noun, so it fits 0, 1 and 3 alike: "3 gespeichert", "Saved 3".
QString AppLocalizations::savedCount(qint64 count) const
{
    const QString c = QString::number(count);
    switch (_language) {
    case Language::De:
        return c + QStringLiteral(" gespeichert");
    case Language::En:
        return QStringLiteral("Saved ") + c;
    case Language::Sq:
        return QStringLiteral("Ruajtur ") + c;
    }
    return {};
}

const AppLocalizations &lookupAppLocalizations(const QLocale &locale)
{
    // Only the language takes part in the match; the error below names the full locale, country
    // included.
    const QString code = QLocale::languageToCode(locale.language());
    if (code == u"de") {
        return AppLocalizations::of(AppLocalizations::Language::De);
    }
    if (code == u"en") {
        return AppLocalizations::of(AppLocalizations::Language::En);
    }
    if (code == u"sq") {
        return AppLocalizations::of(AppLocalizations::Language::Sq);
    }
    throw std::invalid_argument("AppLocalizations: unsupported locale \"" +
                                locale.name().toStdString() +
                                "\"; the catalogue has German, English and Albanian only");
}
