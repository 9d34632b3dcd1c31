/*
 * Takes the LocalizationScope singleton through a series of language preferences and checks that
 * AppLocalizations::current() follows, and that changed is emitted when the shown language differs
 * from the one before, not on every call.
 */
#include "support/test_support.h"

#include "l10n/localization_scope.h"

#include <QSignalSpy>
#include <QTest>

namespace tst_localization_scope {

class TestLocalizationScope : public QObject
{
    Q_OBJECT

private slots:
    void followsTheLanguagePreference();
};

void TestLocalizationScope::followsTheLanguagePreference()
{
    LocalizationScope &scope = LocalizationScope::instance();
    // The spy keeps counting through the whole test, so the numbers are totals and the steps can't
    // be reordered: de 1, fr still 1, sq 2, sq again 2, en 3.
    QSignalSpy changed(&scope, &LocalizationScope::changed);

    // The default preferences are English.
    QCOMPARE(AppLocalizations::current().settings(), QStringLiteral("Settings"));

    scope.setLanguage(QStringLiteral("de"));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(AppLocalizations::current().settings(), QStringLiteral("Einstellungen"));

    // "fr" resolves to German, which is already shown: nothing to rebuild.
    scope.setLanguage(QStringLiteral("fr"));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(AppLocalizations::current().languageCode(), QStringLiteral("de"));

    scope.setLanguage(QStringLiteral("sq"));
    QCOMPARE(changed.count(), 2);
    QCOMPARE(AppLocalizations::current().settings(), QStringLiteral("Cilësimet"));

    // The same preference twice emits nothing.
    scope.setLanguage(QStringLiteral("sq"));
    QCOMPARE(changed.count(), 2);

    scope.setLanguage(QStringLiteral("en"));
    QCOMPARE(changed.count(), 3);
    QCOMPARE(AppLocalizations::current().viewingAs(QStringLiteral("Ana")),
             QStringLiteral("Viewing as Ana"));
}

VARNEL_TEST_MAIN(TestLocalizationScope)

} // namespace tst_localization_scope

#include "tst_localization_scope.moc"
