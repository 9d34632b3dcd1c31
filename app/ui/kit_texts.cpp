/*
 * Supplies texts in the app's current language, from two sources. Short texts of the kit's own are
 * chosen by pick(), which reads the language anew at each call. Texts that Qt words itself come
 * through a translator installed in the application: Qt's German catalogue, a built-in Albanian
 * table, or none for English. followAppLanguage() installs the right one and repeats this on
 * language changes; the translator and the language it was made for sit in one shared state.
 */
#include "ui/kit_texts.h"

#include "l10n/app_localizations.h"
#include "l10n/localization_scope.h"

#include <QCoreApplication>
#include <QHash>
#include <QLibraryInfo>
#include <QLoggingCategory>
#include <QTranslator>

Q_DECLARE_LOGGING_CATEGORY(lcKit)

namespace {

// Qt's own texts that the app shows, in Albanian: the editors' context menus, the file
// dialogs (with their columns, filters and the overwrite question) and the message boxes'
// standard buttons.
class AlbanianQtTexts : public QTranslator
{
public:
    using QTranslator::QTranslator;

    // The base class reports empty while no .qm file is loaded, and this table loads none.
    // QCoreApplication::installTranslator() sends the LanguageChange event only for a translator
    // that is not empty, so without this override widgets would not be told to fetch their texts
    // again.
    bool isEmpty() const override { return false; }

    // Looks the text up in two steps, first by context (the Qt class that asks), then by English
    // source text. "QPlatformTheme" with "Cancel" gives "Anulo"; "QFileDialog" with "Cancel" has
    // no entry and gives a null string, on which Qt asks the next translator and at last shows the
    // source text.
    QString translate(const char *context, const char *sourceText, const char *disambiguation,
                      int n) const override
    {
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        using Texts = QHash<QByteArray, QString>;
        // Keys must equal Qt's source text byte for byte, with ampersands, punctuation and line
        // breaks: "Delete" and "&Delete" are separate entries.
        static const Texts editors = {
            {"&Undo", QStringLiteral("&Zhbëj")},
            {"&Redo", QStringLiteral("&Ribëj")},
            {"Cu&t", QStringLiteral("&Prit")},
            {"&Copy", QStringLiteral("&Kopjo")},
            {"&Paste", QStringLiteral("&Ngjit")},
            {"Delete", QStringLiteral("Fshi")},
            {"Select All", QStringLiteral("Përzgjidh të gjitha")},
            {"Copy &Link Location", QStringLiteral("Kopjo &adresën e lidhjes")},
        };
        // Built once, at the first lookup, and only read afterwards. A translation has to keep the
        // %1 of its source, because Qt fills it in after the lookup.
        static const QHash<QByteArray, Texts> contexts = {
            {"QLineEdit", editors},
            {"QWidgetTextControl", editors},
            {"QFileDialog",
             {
                 {"Back", QStringLiteral("Prapa")},
                 {"Forward", QStringLiteral("Përpara")},
                 {"Go back", QStringLiteral("Kthehu prapa")},
                 {"Go forward", QStringLiteral("Shko përpara")},
                 {"Parent Directory", QStringLiteral("Dosja mëmë")},
                 {"Go to the parent directory", QStringLiteral("Shko te dosja mëmë")},
                 {"Create New Folder", QStringLiteral("Krijo dosje të re")},
                 {"Create a New Folder", QStringLiteral("Krijo një dosje të re")},
                 {"List View", QStringLiteral("Pamje liste")},
                 {"Detail View", QStringLiteral("Pamje me hollësi")},
                 {"Change to list view mode", QStringLiteral("Kalo te pamja e listës")},
                 {"Change to detail view mode", QStringLiteral("Kalo te pamja me hollësi")},
                 {"Look in:", QStringLiteral("Kërko në:")},
                 {"File &name:", QStringLiteral("&Emri i skedarit:")},
                 {"Files of type:", QStringLiteral("Skedarë të llojit:")},
                 {"Directory:", QStringLiteral("Dosja:")},
                 {"&Open", QStringLiteral("&Hap")},
                 {"Open", QStringLiteral("Hap")},
                 {"&Save", QStringLiteral("&Ruaj")},
                 {"&Choose", QStringLiteral("&Zgjidh")},
                 {"Save As", QStringLiteral("Ruaje si")},
                 {"Find Directory", QStringLiteral("Gjej dosjen")},
                 {"New Folder", QStringLiteral("Dosje e re")},
                 {"&New Folder", QStringLiteral("&Dosje e re")},
                 {"&Rename", QStringLiteral("&Riemërto")},
                 {"&Delete", QStringLiteral("&Fshi")},
                 {"Delete", QStringLiteral("Fshi")},
                 {"Remove", QStringLiteral("Hiq")},
                 {"Show &hidden files", QStringLiteral("Shfaq skedarët e &fshehur")},
                 {"Show ", QStringLiteral("Shfaq ")},
                 {"All Files (*)", QStringLiteral("Të gjithë skedarët (*)")},
                 {"All files (*)", QStringLiteral("Të gjithë skedarët (*)")},
                 {"Directories", QStringLiteral("Dosje")},
                 {"Files", QStringLiteral("Skedarë")},
                 {"Recent Places", QStringLiteral("Vendet e fundit")},
                 {"Sidebar", QStringLiteral("Shiriti anësor")},
                 {"List of places and bookmarks",
                  QStringLiteral("Lista e vendeve dhe e faqerojtësve")},
                 {"%1 already exists.\nDo you want to replace it?",
                  QStringLiteral("%1 ekziston tashmë.\nDëshironi ta zëvendësoni?")},
                 {"%1\nFile not found.\nPlease verify the correct file name was given.",
                  QStringLiteral(
                      "%1\nSkedari nuk u gjet.\nKontrolloni që emri i skedarit të jetë i saktë.")},
                 {"%1\nDirectory not found.\nPlease verify the correct directory name was given.",
                  QStringLiteral(
                      "%1\nDosja nuk u gjet.\nKontrolloni që emri i dosjes të jetë i saktë.")},
                 {"Are you sure you want to delete '%1'?",
                  QStringLiteral("Jeni i sigurt që dëshironi të fshini '%1'?")},
                 {"'%1' is write protected.\nDo you want to delete it anyway?",
                  QStringLiteral(
                      "'%1' është i mbrojtur nga shkrimi.\nDëshironi ta fshini gjithsesi?")},
                 {"Could not delete directory.", QStringLiteral("Dosja nuk mund të fshihej.")},
             }},
            {"QFileSystemModel",
             {
                 {"Name", QStringLiteral("Emri")},
                 {"Size", QStringLiteral("Madhësia")},
                 {"Type", QStringLiteral("Lloji")},
                 {"Kind", QStringLiteral("Lloji")},
                 {"Date Modified", QStringLiteral("Ndryshuar më")},
                 {"Computer", QStringLiteral("Kompjuteri")},
                 {"My Computer", QStringLiteral("Kompjuteri im")},
             }},
            {"QAbstractFileIconProvider",
             {
                 {"File", QStringLiteral("Skedar")},
                 {"Folder", QStringLiteral("Dosje")},
                 {"File Folder", QStringLiteral("Dosje")},
                 {"Drive", QStringLiteral("Disk")},
                 {"Shortcut", QStringLiteral("Lidhje simbolike")},
                 {"Alias", QStringLiteral("Pseudonim")},
                 {"Unknown", QStringLiteral("I panjohur")},
             }},
            {"QPlatformTheme",
             {
                 {"OK", QStringLiteral("OK")},
                 {"&Yes", QStringLiteral("&Po")},
                 {"&No", QStringLiteral("&Jo")},
                 {"Yes to &All", QStringLiteral("Po për të &gjitha")},
                 {"N&o to All", QStringLiteral("J&o për të gjitha")},
                 {"Cancel", QStringLiteral("Anulo")},
                 {"Save", QStringLiteral("Ruaj")},
                 {"Save All", QStringLiteral("Ruaji të gjitha")},
                 {"Open", QStringLiteral("Hap")},
                 {"Close", QStringLiteral("Mbyll")},
                 {"Discard", QStringLiteral("Hidh poshtë")},
                 {"Apply", QStringLiteral("Zbato")},
                 {"Reset", QStringLiteral("Rivendos")},
                 {"Restore Defaults", QStringLiteral("Rikthe parazgjedhjet")},
                 {"Help", QStringLiteral("Ndihmë")},
                 {"Retry", QStringLiteral("Riprovo")},
                 {"Ignore", QStringLiteral("Shpërfill")},
                 {"Abort", QStringLiteral("Ndërprit")},
             }},
        };
        const auto found = contexts.constFind(QByteArray(context));
        // A missing text yields the hash's default value, a null QString. An empty but non-null
        // string would count as a translation and blank the text.
        return found == contexts.cend() ? QString() : found->value(QByteArray(sourceText));
    }
};

struct QtTexts
{
    // Null for English and when the German catalogue did not load. Otherwise the translator now
    // installed, which applyQtTexts() removes and deletes before it makes another.
    QTranslator *installed = nullptr;
    AppLocalizations::Language language = AppLocalizations::Language::En;
    bool applied = false;
};

QtTexts &qtTexts()
{
    static QtTexts state;
    return state;
}

void applyQtTexts()
{
    QtTexts &state = qtTexts();
    const AppLocalizations::Language language = AppLocalizations::current().catalogueLanguage();
    // Repeated calls, such as a second followAppLanguage(), end here while the language stays the
    // same; reinstalling would send LanguageChange events for nothing.
    if (state.applied && state.language == language) {
        return;
    }
    // Recorded before the work, so a German catalogue that fails to load is not tried and warned
    // about at every call, only after a switch to another language and back. It also ends a nested
    // call early, as removing and installing translators sends LanguageChange at once.
    state.applied = true;
    state.language = language;
    // The old translator has to go even when no new one follows: after a switch from German to
    // English it would otherwise go on answering with German texts.
    if (state.installed) {
        QCoreApplication::removeTranslator(state.installed);
        delete state.installed;
        state.installed = nullptr;
    }
    switch (language) {
    case AppLocalizations::Language::En:
        break;
    case AppLocalizations::Language::De: {
        auto *qt = new QTranslator(QCoreApplication::instance());
        if (qt->load(QStringLiteral("qtbase_de"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            state.installed = qt;
        } else {
            // Only a warning: installed stays null and Qt's own texts appear in English, while
            // pick() still gives German.
            qCWarning(lcKit) << "Qt's German texts (qtbase_de.qm) are missing; install"
                             << "qt6-translations-l10n";
            delete qt;
        }
        break;
    }
    case AppLocalizations::Language::Sq:
        state.installed = new AlbanianQtTexts(QCoreApplication::instance());
        break;
    }
    if (state.installed) {
        QCoreApplication::installTranslator(state.installed);
    }
}

} // namespace

namespace KitTexts {

// The arguments are UTF-8 and all of one type, so a swapped order compiles without complaint. With
// German current, pick("Suchen", "Search", "Kërko") gives "Suchen". The result is a finished
// string: text already shown stays as it is until its owner asks again.
QString pick(const char *de, const char *en, const char *sq)
{
    switch (AppLocalizations::current().catalogueLanguage()) {
    case AppLocalizations::Language::De:
        return QString::fromUtf8(de);
    case AppLocalizations::Language::En:
        return QString::fromUtf8(en);
    case AppLocalizations::Language::Sq:
        return QString::fromUtf8(sq);
    }
    // Reached only by a value outside the three cases; English is the fallback, as in locale().
    return QString::fromUtf8(en);
}

// Like the others below it takes no argument, so its address can be handed to orOwn(), which calls
// it only when the caller gave no text.
QString showPassword()
{
    return pick("Passwort anzeigen", "Show password", "Shfaq fjalëkalimin");
}

QString hidePassword()
{
    return pick("Passwort verbergen", "Hide password", "Fshih fjalëkalimin");
}

QString previousMonth()
{
    return pick("Vorheriger Monat", "Previous month", "Muaji i mëparshëm");
}

QString nextMonth()
{
    return pick("Nächster Monat", "Next month", "Muaji tjetër");
}

QString selectDate()
{
    return pick("Datum auswählen", "Select date", "Zgjidh datën");
}

QString selectTime()
{
    return pick("Uhrzeit auswählen", "Select time", "Zgjidh orën");
}

QString selectYear()
{
    return pick("Jahr auswählen", "Select year", "Zgjidh vitin");
}

QString hour()
{
    return pick("Stunde", "Hour", "Ora");
}

QString minute()
{
    return pick("Minute", "Minute", "Minuta");
}

QString ok()
{
    return pick("OK", "OK", "OK");
}

QString cancel()
{
    return pick("Abbrechen", "Cancel", "Anulo");
}

QString close()
{
    return pick("Schließen", "Close", "Mbyll");
}

QString search()
{
    return pick("Suchen", "Search", "Kërko");
}

QString back()
{
    return pick("Zurück", "Back", "Prapa");
}

QString previousPage()
{
    return pick("Vorherige Seite", "Previous page", "Faqja e mëparshme");
}

QString nextPage()
{
    return pick("Nächste Seite", "Next page", "Faqja tjetër");
}

QString zoomIn()
{
    return pick("Vergrößern", "Zoom in", "Zmadho");
}

QString zoomOut()
{
    return pick("Verkleinern", "Zoom out", "Zvogëlo");
}

QString fitToWidth()
{
    return pick("An Breite anpassen", "Fit to width", "Përshtat me gjerësinë");
}

QString fitToWindow()
{
    return pick("An Fenster anpassen", "Fit to window", "Përshtat me dritaren");
}

QString documentNotOpened()
{
    return pick("Dieses Dokument konnte nicht geöffnet werden.",
                "This document could not be opened.", "Ky dokument nuk mund të hapej.");
}

// Names the territory along with the language, so the choice does not depend on the system's
// settings. English leaves the switch and shares the final return with an unexpected value.
QLocale locale()
{
    switch (AppLocalizations::current().catalogueLanguage()) {
    case AppLocalizations::Language::De:
        return QLocale(QLocale::German, QLocale::Germany);
    case AppLocalizations::Language::Sq:
        return QLocale(QLocale::Albanian, QLocale::Albania);
    case AppLocalizations::Language::En:
        break;
    }
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

QString pickerDate(const QDate &day)
{
    const bool german =
        AppLocalizations::current().catalogueLanguage() == AppLocalizations::Language::De;
    // German writes a dot after the day number, so its pattern adds one; weekday and month names
    // come from locale(). The 7th shows as "7." in German and "7" otherwise, as a single d adds no
    // zero. Albanian uses the undotted pattern with Albanian names.
    return locale().toString(day,
                             german ? QStringLiteral("ddd, d. MMM") : QStringLiteral("ddd, d MMM"));
}

// Call it after the application object is created, which is the context of the connection and the
// parent of the translators.
void followAppLanguage()
{
    // Qt::UniqueConnection does not work for lambdas, so this flag keeps a second call from
    // connecting again.
    static bool connected = false;
    if (!connected) {
        connected = true;
        QObject::connect(&LocalizationScope::instance(), &LocalizationScope::changed,
                         QCoreApplication::instance(), [] { applyQtTexts(); });
    }
    // The signal tells only of later changes, so the current language is applied here.
    applyQtTexts();
}

} // namespace KitTexts
