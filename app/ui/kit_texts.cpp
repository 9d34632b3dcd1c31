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

// Qt's context-menu texts in Albanian, for the line and the multi-line editors.
class AlbanianQtTexts : public QTranslator
{
public:
    using QTranslator::QTranslator;

    bool isEmpty() const override { return false; }

    QString translate(const char *context, const char *sourceText, const char *disambiguation,
                      int n) const override
    {
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        const QByteArray ctx(context);
        if (ctx != "QLineEdit" && ctx != "QWidgetTextControl") {
            return {};
        }
        static const QHash<QByteArray, QString> texts = {
            {"&Undo", QStringLiteral("&Zhbëj")},
            {"&Redo", QStringLiteral("&Ribëj")},
            {"Cu&t", QStringLiteral("&Prit")},
            {"&Copy", QStringLiteral("&Kopjo")},
            {"&Paste", QStringLiteral("&Ngjit")},
            {"Delete", QStringLiteral("Fshi")},
            {"Select All", QStringLiteral("Përzgjidh të gjitha")},
            {"Copy &Link Location", QStringLiteral("Kopjo &adresën e lidhjes")},
        };
        return texts.value(QByteArray(sourceText));
    }
};

struct QtTexts
{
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
    if (state.applied && state.language == language) {
        return;
    }
    state.applied = true;
    state.language = language;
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
    return QString::fromUtf8(en);
}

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

void followAppLanguage()
{
    static bool connected = false;
    if (!connected) {
        connected = true;
        QObject::connect(&LocalizationScope::instance(), &LocalizationScope::changed,
                         QCoreApplication::instance(), [] { applyQtTexts(); });
    }
    applyQtTexts();
}

} // namespace KitTexts
