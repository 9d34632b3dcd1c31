#pragma once

#include "l10n/app_localizations.h"

#include <QObject>

// Holds the app's current language. The root app calls setLanguage() with the language
// preference whenever the store changes; screens read AppLocalizations::current() when they
// build and connect to changed() to rebuild after a switch.
class LocalizationScope : public QObject
{
    Q_OBJECT
public:
    static LocalizationScope &instance();

    // Resolves the code as the app frame does (unsupported languages show German) and
    // emits changed() only when that selects another catalogue.
    void setLanguage(const QString &languageCode);
    const AppLocalizations &localizations() const { return *_current; }

signals:
    // Around changed(): before the screens rebuild, and once every receiver of changed() has.
    void aboutToChange();
    void changed();
    void changeDone();

private:
    LocalizationScope();

    // English until the preferences say otherwise, as the default preferences do.
    const AppLocalizations *_current;
};
