/*
 * Checks AppLocalizations from two sides: which language a preference or QLocale leads to, and
 * whether the texts then come back in that language. Qt Test calls a test slot once for each row
 * its _data twin adds, so the data slots hold the expected texts and the plain slots make the
 * calls. A sweep over the text ids shows that no translation is empty, but it can't tell whether a
 * getter returns its neighbour's text. For that, a few getters are compared with literal strings.
 * The tests share no state, so their order doesn't matter.
 */
#include "support/test_support.h"

#include "l10n/app_localizations.h"

#include <QTest>
#include <stdexcept>

namespace tst_app_localizations {

using Language = AppLocalizations::Language;
using Text = AppLocalizations::Text;

// Q_OBJECT in a source file makes moc write the .moc file that is included at the end. That
// include stands outside the namespace because the generated code qualifies the class name itself.
class TestAppLocalizations : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds a data slot by the test's name plus "_data". Rename both together, or the test
    // runs without rows and its QFETCH lines have nothing to read.
    void resolvesPreferenceLanguage_data();
    void resolvesPreferenceLanguage();
    void supportsOnlyTheThreeLanguages_data();
    void supportsOnlyTheThreeLanguages();
    void strictLookupRejectsOtherLanguages();
    void methodsWithValues_data();
    void methodsWithValues();
    void everyTextHasThreeTranslations_data();
    void everyTextHasThreeTranslations();
    void gettersReadTheirOwnRow_data();
    void gettersReadTheirOwnRow();
};

void TestAppLocalizations::resolvesPreferenceLanguage_data()
{
    QTest::addColumn<QString>("preference");
    QTest::addColumn<QString>("language");
    // A word that differs in all three languages (Profil, Profile, Profili). It shows that the
    // texts have switched too, not just the language code.
    QTest::addColumn<QString>("profile");

    QTest::newRow("de") << "de"
                        << "de"
                        << "Profil";
    QTest::newRow("en") << "en"
                        << "en"
                        << "Profile";
    QTest::newRow("sq") << "sq"
                        << "sq"
                        << "Profili";
    // The country is dropped and both separators are accepted: "de_AT" and, in the next row,
    // "de-CH" lead to "de".
    QTest::newRow("de with country") << "de_AT"
                                     << "de"
                                     << "Profil";
    QTest::newRow("de with country, dash") << "de-CH"
                                           << "de"
                                           << "Profil";
    QTest::newRow("en with country") << "en_US"
                                     << "en"
                                     << "Profile";
    QTest::newRow("sq with country") << "sq_XK"
                                     << "sq"
                                     << "Profili";
    // Unsupported languages fall back to German, not to English.
    QTest::newRow("fr shows German") << "fr"
                                     << "de"
                                     << "Profil";
    QTest::newRow("fr with country shows German") << "fr_FR"
                                                  << "de"
                                                  << "Profil";
    // QLocale doesn't know "xx" and becomes the C locale, so this row also checks that
    // resolveLocale turns C into German.
    QTest::newRow("unknown code shows German") << "xx"
                                               << "de"
                                               << "Profil";
    QTest::newRow("empty shows German") << ""
                                        << "de"
                                        << "Profil";
}

void TestAppLocalizations::resolvesPreferenceLanguage()
{
    QFETCH(QString, preference);
    QFETCH(QString, language);
    QFETCH(QString, profile);

    const AppLocalizations &l10n = AppLocalizations::of(preference);
    QCOMPARE(l10n.languageCode(), language);
    QCOMPARE(l10n.profile(), profile);
    // resolveLocale takes a QLocale instead of a string and must agree with of(). Its result may
    // carry a country, so the first two letters are compared: "de_DE" becomes "de". A locale
    // passed through unchanged would show up here, as "fr" for the French rows or "C" for the
    // unknown code.
    QCOMPARE(AppLocalizations::resolveLocale(QLocale(preference)).name().left(2), language);
}

void TestAppLocalizations::supportsOnlyTheThreeLanguages_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<bool>("supported");

    // The supported rows carry different countries, since support depends on the language alone.
    QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany) << true;
    QTest::newRow("en_GB") << QLocale(QLocale::English, QLocale::UnitedKingdom) << true;
    QTest::newRow("sq_XK") << QLocale(QLocale::Albanian, QLocale::Kosovo) << true;
    QTest::newRow("fr") << QLocale(QLocale::French) << false;
    QTest::newRow("it") << QLocale(QLocale::Italian) << false;
    // C is not supported although resolveLocale maps it to German: isSupported reports a real
    // match, not the fallback.
    QTest::newRow("C") << QLocale::c() << false;
}

void TestAppLocalizations::supportsOnlyTheThreeLanguages()
{
    QFETCH(QLocale, locale);
    QFETCH(bool, supported);

    QCOMPARE(AppLocalizations::isSupported(locale), supported);
}

// Unlike of(), which falls back to German, lookupAppLocalizations throws for a language it doesn't
// have. The first three calls show that a country, as in de_AT, is no obstacle.
void TestAppLocalizations::strictLookupRejectsOtherLanguages()
{
    QCOMPARE(lookupAppLocalizations(QLocale(QLocale::German, QLocale::Austria)).languageCode(),
             QStringLiteral("de"));
    QCOMPARE(lookupAppLocalizations(QLocale(QLocale::English)).languageCode(),
             QStringLiteral("en"));
    QCOMPARE(lookupAppLocalizations(QLocale(QLocale::Albanian)).languageCode(),
             QStringLiteral("sq"));

    try {
        lookupAppLocalizations(QLocale(QLocale::French, QLocale::France));
        // Reached when nothing was thrown. QFAIL records the failure and returns from the slot, so
        // the handler below doesn't hide it.
        QFAIL("an unsupported locale was looked up without an error");
    } catch (const std::invalid_argument &error) {
        // The message has to name the rejected locale; it doubles as the failure text, so a wrong
        // message is shown in full.
        QVERIFY2(QString::fromUtf8(error.what()).contains(QLatin1String("fr_FR")), error.what());
    }
}

void TestAppLocalizations::methodsWithValues_data()
{
    // Apart from the language, the columns are named after the methods they check, because QTEST
    // looks up the expected text by that name.
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("viewingAs");
    QTest::addColumn<QString>("localTestCode");
    QTest::addColumn<QString>("reportUserNamed");
    QTest::addColumn<QString>("blockUserNamed");
    QTest::addColumn<QString>("shownCount");
    QTest::addColumn<QString>("savedCount");

    QTest::newRow("en") << "en"
                        << "Viewing as Ana Hoxha"
                        << "Local test code: 482913"
                        << "Report Ana Hoxha"
                        << "Block Ana Hoxha?"
                        << "3 of 10 shown"
                        << "Saved 7";
    // Word order changes with the language: the name comes last in "Report Ana Hoxha" but first in
    // "Ana Hoxha melden". The value must therefore be put into a whole sentence and can't simply
    // be appended to a translated prefix.
    QTest::newRow("de") << "de"
                        << "Ansicht als Ana Hoxha"
                        << "Lokaler Testcode: 482913"
                        << "Ana Hoxha melden"
                        << "Ana Hoxha blockieren?"
                        << "3 von 10 angezeigt"
                        << "7 gespeichert";
    QTest::newRow("sq") << "sq"
                        << "Duke parë si Ana Hoxha"
                        << "Kodi lokal i testimit: 482913"
                        << "Raporto Ana Hoxha"
                        << "Blloko Ana Hoxha?"
                        << "Shfaqen 3 nga 10"
                        << "Ruajtur 7";
}

void TestAppLocalizations::methodsWithValues()
{
    QFETCH(QString, language);
    const AppLocalizations &l10n = AppLocalizations::of(language);
    const QString name = QStringLiteral("Ana Hoxha");

    // QTEST compares with the named column of the current row, so the expected texts need no
    // QFETCH of their own.
    QTEST(l10n.viewingAs(name), "viewingAs");
    QTEST(l10n.localTestCode(QStringLiteral("482913")), "localTestCode");
    QTEST(l10n.reportUserNamed(name), "reportUserNamed");
    QTEST(l10n.blockUserNamed(name), "blockUserNamed");
    // Two different numbers, so that swapped arguments are noticed: "10 of 3 shown" would fail.
    QTEST(l10n.shownCount(3, 10), "shownCount");
    QTEST(l10n.savedCount(7), "savedCount");
}

void TestAppLocalizations::everyTextHasThreeTranslations_data()
{
    QTest::addColumn<int>("index");

    QSet<QString> names;
    // Relies on the ids running from 0 to kTextCount - 1 without a gap, since each number is cast
    // straight to Text. One row per id makes a failure name the text concerned.
    for (int i = 0; i < AppLocalizations::kTextCount; ++i) {
        const QString name = AppLocalizations::textName(static_cast<Text>(i));
        // Without a name the number is the one thing that identifies the id. A failed check here
        // returns at once, so the rows after it are not added.
        QVERIFY2(!name.isEmpty(), qPrintable(QString::number(i)));
        // The name becomes the row's tag, and two rows with the same tag could not be told apart
        // in the results.
        QVERIFY2(!names.contains(name), qPrintable(name + QLatin1String(" is listed twice")));
        names.insert(name);
        QTest::newRow(qPrintable(name)) << i;
    }
}

void TestAppLocalizations::everyTextHasThreeTranslations()
{
    QFETCH(int, index);
    const Text id = static_cast<Text>(index);

    // The languages share one row, and QVERIFY2 returns at the first failure: if German fails,
    // English and Albanian are not looked at. The language code in the message tells which one it
    // was.
    for (Language language : {Language::De, Language::En, Language::Sq}) {
        const AppLocalizations &l10n = AppLocalizations::of(language);
        const QString text = l10n.text(id);
        QVERIFY2(!text.isEmpty(), qPrintable(l10n.languageCode() + QLatin1String(" is empty")));
        // Outer blanks are treated as a mistake in the table, so a text can't carry its own
        // spacing for joining with others.
        QVERIFY2(text == text.trimmed(),
                 qPrintable(l10n.languageCode() + QLatin1String(" has outer blanks: ") + text));
    }
}

void TestAppLocalizations::gettersReadTheirOwnRow_data()
{
    QTest::addColumn<QString>("language");
    // Texts are matched by position: entry 0 belongs to diruzada(), 1 to delete_(), 2 to
    // accountRecoveredByAdmin(), 3 to hundredPercentDefault() and 4 to sendFeedback(). A new entry
    // needs a place in each of the three rows and a comparison below.
    QTest::addColumn<QStringList>("texts");

    // First, a middle and the last rows of the table, a keyword-named getter, a text
    // split over several literals, and the non-ASCII letters of the three languages.
    QTest::newRow("en") << "en"
                        << QStringList{"Diruzada", "Delete",
                                       "Your account was recovered by an administrator. Set a "
                                       "new password before continuing.",
                                       "100% (default)", "Send feedback"};
    QTest::newRow("de") << "de"
                        << QStringList{"Börse", "Löschen",
                                       "Ihr Konto wurde von einem Administrator "
                                       "wiederhergestellt. Legen Sie vor dem Fortfahren ein "
                                       "neues Passwort fest.",
                                       "100% (Standard)", "Feedback senden"};
    QTest::newRow("sq") << "sq"
                        << QStringList{"Bursa", "Fshi",
                                       "Llogaria juaj u rikuperua nga një administrator. "
                                       "Vendosni një fjalëkalim të ri para se të vazhdoni.",
                                       "100% (parazgjedhur)", "Dërgo përshtypje"};
}

void TestAppLocalizations::gettersReadTheirOwnRow()
{
    QFETCH(QString, language);
    QFETCH(QStringList, texts);
    const AppLocalizations &l10n = AppLocalizations::of(language);

    QCOMPARE(l10n.diruzada(), texts.at(0));
    QCOMPARE(l10n.delete_(), texts.at(1));
    QCOMPARE(l10n.accountRecoveredByAdmin(), texts.at(2));
    // The percent sign is part of the text and must come through as it is, not be taken for a
    // placeholder.
    QCOMPARE(l10n.hundredPercentDefault(), texts.at(3));
    QCOMPARE(l10n.sendFeedback(), texts.at(4));
}

VARNEL_TEST_MAIN(TestAppLocalizations)

} // namespace tst_app_localizations

#include "tst_app_localizations.moc"
