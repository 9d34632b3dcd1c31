// The kit's own texts and Qt's standard texts follow the app's language.

#include "l10n/localization_scope.h"
#include "support/test_support.h"
#include "ui/button.h"
#include "ui/date_picker_dialog.h"
#include "ui/icon_button.h"
#include "ui/kit.h"
#include "ui/text_field.h"
#include "ui/text_label.h"
#include "ui/time_picker_dialog.h"

#include <QAccessible>
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QTextEdit>

namespace tst_kit_texts {

namespace {

// The menu's action texts without their shortcuts, and the first shortcut shown.
QStringList actionTexts(QMenu *menu, QString *firstShortcut)
{
    QStringList out;
    for (QAction *a : menu->actions()) {
        // A separator carries no text of its own; without this skip it would add an empty entry
        // and the exact comparison with the expected list would fail.
        if (a->isSeparator()) {
            continue;
        }
        // Qt writes the shortcut after a tab in the action's text: "&Undo\tCtrl+Z" splits into
        // "&Undo" and "Ctrl+Z". An action without a shortcut gives one part, so first() is valid
        // either way.
        const QStringList parts = a->text().split(QLatin1Char('\t'));
        out << parts.first();
        // Filled once, by the first action that has a shortcut, so the caller must pass an empty
        // string. A null pointer means the shortcut is not wanted.
        if (firstShortcut && firstShortcut->isEmpty() && parts.size() > 1) {
            *firstShortcut = parts.at(1);
        }
    }
    return out;
}

} // namespace

// Each test builds real kit widgets and reads their texts back; the language itself is
// process-wide state in LocalizationScope. The data functions hold one row per language, so a new
// language needs a row in both.
class TstKitTexts : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Kit::initialise(); }
    // QtTest runs this after each data row, also after one whose check failed.
    // passwordTooltipFollowsALanguageSwitch expects English without choosing it, so it depends on
    // this reset when other tests have run before it.
    void cleanup() { LocalizationScope::instance().setLanguage(QStringLiteral("en")); }

    void textsFollowTheLanguage_data();
    void textsFollowTheLanguage();
    void passwordTooltipFollowsALanguageSwitch();
    void pickersSpeakTheLanguage_data();
    void pickersSpeakTheLanguage();
};

void TstKitTexts::textsFollowTheLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("show");
    QTest::addColumn<QString>("hide");
    QTest::addColumn<QString>("nextMonth");
    // The expected texts in the order the menu shows them, with the mnemonic's & included; the
    // line edit's menu must match the list exactly.
    QTest::addColumn<QStringList>("menu");
    // The shortcut as the user reads it, so the key's name is translated too: German has Strg
    // where the other two rows keep Ctrl.
    QTest::addColumn<QString>("undoKey");
    QTest::newRow("English") << "en"
                             << "Show password"
                             << "Hide password"
                             << "Next month"
                             << QStringList{"&Undo",  "&Redo",  "Cu&t",      "&Copy",
                                            "&Paste", "Delete", "Select All"}
                             << "Ctrl+Z";
    QTest::newRow("German") << "de"
                            << "Passwort anzeigen"
                            << "Passwort verbergen"
                            << "Nächster Monat"
                            << QStringList{"&Rückgängig",    "Wieder&herstellen", "&Ausschneiden",
                                           "&Kopieren",      "Einf&ügen",         "Löschen",
                                           "Alles auswählen"}
                            << "Strg+Z";
    QTest::newRow("Albanian") << "sq"
                              << "Shfaq fjalëkalimin"
                              << "Fshih fjalëkalimin"
                              << "Muaji tjetër" << QStringList{"&Zhbëj",
                                                               "&Ribëj",
                                                               "&Prit",
                                                               "&Kopjo",
                                                               "&Ngjit",
                                                               "Fshi",
                                                               "Përzgjidh të gjitha"}
                              << "Ctrl+Z";
}

void TstKitTexts::textsFollowTheLanguage()
{
    QFETCH(QString, language);
    QFETCH(QString, show);
    QFETCH(QString, hide);
    QFETCH(QString, nextMonth);
    QFETCH(QStringList, menu);
    QFETCH(QString, undoKey);
    // Set before a widget exists, so this test covers the texts that widgets start with. A switch
    // under a living widget is checked in passwordTooltipFollowsALanguageSwitch.
    LocalizationScope::instance().setLanguage(language);

    TextField field(QStringLiteral("Password"));
    field.setObscured(true, true);
    auto *toggle = qobject_cast<IconButton *>(field.trailingWidget());
    QVERIFY(toggle);
    QCOMPARE(toggle->toolTip(), show);
    // The tooltip names what the next press will do, so one press turns "Show password" into "Hide
    // password".
    toggle->click();
    QCOMPARE(toggle->toolTip(), hide);

    field.setText(QStringLiteral("typed")); // Undo becomes available
    // The menu is a child of the line edit, yet Qt leaves its deletion to the caller. Declared
    // after the field, it is destroyed before it, so the field does not delete it a second time.
    std::unique_ptr<QMenu> lineMenu(field.lineEdit()->createStandardContextMenu());
    QString shortcut;
    QCOMPARE(actionTexts(lineMenu.get(), &shortcut), menu);
    QCOMPARE(shortcut, undoKey);

    TextField notes(QStringLiteral("Notes"));
    notes.setMultiLine(2, 4);
    std::unique_ptr<QMenu> textMenu(notes.textEdit()->createStandardContextMenu());
    const QStringList multi = actionTexts(textMenu.get(), nullptr);
    // Only presence is asked here, not order or count, so the multi-line editor's menu may hold
    // further entries. The message on failure lists what the menu did contain.
    for (const QString &text : menu) {
        QVERIFY2(multi.contains(text), qPrintable(text + QLatin1String(" in ") + multi.join('|')));
    }

    // 10 March lies inside a range that runs to the end of December, so there is a next month to
    // go to.
    DatePickerDialog picker(QDate(2025, 3, 10), QDate(2025, 1, 1), QDate(2025, 12, 31));
    QStringList tips;
    // The button is found by its tooltip among the picker's icon buttons, so the test does not
    // depend on their order.
    for (IconButton *b : picker.findChildren<IconButton *>()) {
        tips << b->toolTip();
    }
    QVERIFY2(tips.contains(nextMonth), qPrintable(tips.join('|')));
}

void TstKitTexts::passwordTooltipFollowsALanguageSwitch()
{
    TextField field(QStringLiteral("Password"));
    field.setObscured(true, true);
    auto *toggle = qobject_cast<IconButton *>(field.trailingWidget());
    QCOMPARE(toggle->toolTip(), QStringLiteral("Show password"));
    // The same button is read again after each switch, with no turn of the event loop between: the
    // new text must be there when setLanguage returns. The second switch starts from Albanian, so
    // leaving a language other than English is covered too.
    LocalizationScope::instance().setLanguage(QStringLiteral("sq"));
    QCOMPARE(toggle->toolTip(), QStringLiteral("Shfaq fjalëkalimin"));
    LocalizationScope::instance().setLanguage(QStringLiteral("de"));
    QCOMPARE(toggle->toolTip(), QStringLiteral("Passwort anzeigen"));
}

namespace {

// Gathers the texts of labels and buttons at any depth below the picker. findChildren ignores
// visibility, which matters because the tests never show the dialogs; it also means that a hidden
// label's text would count.
QStringList shownTexts(QWidget *picker)
{
    QStringList out;
    for (TextLabel *label : picker->findChildren<TextLabel *>()) {
        out << label->fullText();
    }
    for (Button *button : picker->findChildren<Button *>()) {
        out << button->text();
    }
    return out;
}

} // namespace

void TstKitTexts::pickersSpeakTheLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("dateTexts"); // title, date line, month, Cancel, OK
    // Joined with spaces because a weekday's letter can be two characters, such as the Albanian
    // "sh". The rows start on Monday: the fourth entry, "e", belongs to Thursday, "Enj" in the
    // date line.
    QTest::addColumn<QString>("weekdays");
    QTest::addColumn<QStringList>("timeTexts");  // title, Cancel, OK
    QTest::addColumn<QStringList>("timeFields"); // the hour and minute buttons' names
    QTest::newRow("English") << "en"
                             << QStringList{"Select date", "Thu, 17 Dec", "December 2026", "Cancel",
                                            "OK"}
                             << "M T W T F S S" << QStringList{"Select time", "Cancel", "OK"}
                             << QStringList{"Hour", "Minute"};
    QTest::newRow("German") << "de"
                            << QStringList{"Datum auswählen", "Do., 17. Dez.", "Dezember 2026",
                                           "Abbrechen", "OK"}
                            << "M D M D F S S"
                            << QStringList{"Uhrzeit auswählen", "Abbrechen", "OK"}
                            << QStringList{"Stunde", "Minute"};
    QTest::newRow("Albanian") << "sq"
                              << QStringList{"Zgjidh datën", "Enj, 17 dhj", "dhjetor 2026", "Anulo",
                                             "OK"}
                              << "h m m e p sh d" << QStringList{"Zgjidh orën", "Anulo", "OK"}
                              << QStringList{"Ora", "Minuta"};
}

void TstKitTexts::pickersSpeakTheLanguage()
{
    QFETCH(QString, language);
    QFETCH(QStringList, dateTexts);
    QFETCH(QString, weekdays);
    QFETCH(QStringList, timeTexts);
    QFETCH(QStringList, timeFields);
    LocalizationScope::instance().setLanguage(language);

    // 17 December 2026 is a Thursday, which gives "Thu, 17 Dec" and "December 2026" in the English
    // row. Changing this date means changing the expected texts of each language.
    DatePickerDialog date(QDate(2026, 12, 17), QDate(2026, 1, 1), QDate(2027, 12, 31));
    const QStringList shownDate = shownTexts(&date);
    for (const QString &text : dateTexts) {
        QVERIFY2(shownDate.contains(text),
                 qPrintable(text + QLatin1String(" in ") + shownDate.join(QLatin1Char('|'))));
    }
    // A static call, so the letters come from the current language and not from the dialog built
    // above.
    QCOMPARE(DatePickerDialog::weekdayLetters().join(QLatin1Char(' ')), weekdays);

    TimePickerDialog time(QTime(8, 30));
    const QStringList shownTime = shownTexts(&time);
    for (const QString &text : timeTexts) {
        QVERIFY2(shownTime.contains(text),
                 qPrintable(text + QLatin1String(" in ") + shownTime.join(QLatin1Char('|'))));
    }
    QStringList names;
    // Looked up by object name, as the visible texts differ by language. Hour comes before minute,
    // the order of the timeFields column.
    for (const char *name : {"timePickerHour", "timePickerMinute"}) {
        auto *field = time.findChild<QWidget *>(QLatin1String(name));
        QVERIFY(field);
        // The accessible name is what a screen reader speaks. It is read through the accessibility
        // interface, as shownTexts does not collect it.
        names << QAccessible::queryAccessibleInterface(field)->text(QAccessible::Name);
    }
    QCOMPARE(names, timeFields);
}

VARNEL_TEST_MAIN(TstKitTexts)

} // namespace tst_kit_texts

#include "tst_kit_texts.moc"
