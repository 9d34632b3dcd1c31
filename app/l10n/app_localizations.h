#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

// The localised texts of one language: German, English or Albanian.
//
// Every fixed text is a getter without arguments (`profile()` gives "Profile", "Profil" or
// "Profili"); the getters and their texts come from the one table in catalogue_texts.inc.
// Six methods build a text around values. A catalogue is immutable; the three of them live
// for the whole program, so a reference to one never dangles.
//
// How a screen gets its catalogue:
//   - `AppLocalizations::current()`: the catalogue of the app's current language. The root
//     app sets that language from the preferences with
//     `LocalizationScope::instance().setLanguage(code)`; `LocalizationScope::changed()`
//     tells screens that the language switched. Screens ask for their texts each time they
//     (re)build and keep none.
//   - `AppLocalizations::of(languageCode)`: the catalogue that a language preference
//     resolves to. Only the language counts ("de_AT" is German); a language other than
//     "de", "en" or "sq" resolves to German, the first supported one.
//   - `lookupAppLocalizations(locale)`: the strict lookup behind both; a locale whose
//     language is not supported is a programming error and throws std::invalid_argument
//     naming the locale.
//
// There are no plural forms and no number or date formats here: counts are plain decimal.
class AppLocalizations
{
public:
    enum class Language { De, En, Sq };

    // One index per catalogue text, in table order.
    enum class Text : int {
#define VARNEL_TEXT(name, en, de, sq) name,
#include "l10n/catalogue_texts.inc"
#undef VARNEL_TEXT
    };

    static constexpr int kTextCount = 0
#define VARNEL_TEXT(name, en, de, sq) +1
#include "l10n/catalogue_texts.inc"
#undef VARNEL_TEXT
        ;

    static const AppLocalizations &current();
    static const AppLocalizations &of(const QString &languageCode);
    static const AppLocalizations &of(Language language);

    // The supported language codes in the order that resolution prefers: "de", "en", "sq".
    static const QStringList &supportedLanguageCodes();
    // True when the locale's language is one of the supported ones (country and script are
    // ignored).
    static bool isSupported(const QLocale &locale);
    // The supported locale that a requested locale resolves to: its language when that is
    // supported, else German.
    static QLocale resolveLocale(const QLocale &requested);

    Language catalogueLanguage() const
    {
        return _language;
    }
    QString languageCode() const;

    QString text(Text id) const;
    // The getter's name of a text ("profile"), for diagnostics and tests.
    static QString textName(Text id);

    // clang-format off
#define VARNEL_TEXT(name, en, de, sq) QString name() const { return text(Text::name); }
#include "l10n/catalogue_texts.inc"
#undef VARNEL_TEXT
    // clang-format on

    QString viewingAs(const QString &name) const;
    QString localTestCode(const QString &code) const;
    QString reportUserNamed(const QString &name) const;
    QString blockUserNamed(const QString &name) const;
    QString shownCount(qint64 shown, qint64 total) const;
    QString savedCount(qint64 count) const;

    AppLocalizations(const AppLocalizations &) = delete;
    AppLocalizations &operator=(const AppLocalizations &) = delete;

private:
    explicit constexpr AppLocalizations(Language language) : _language(language) {}
    Language _language;
};

const AppLocalizations &lookupAppLocalizations(const QLocale &locale);
