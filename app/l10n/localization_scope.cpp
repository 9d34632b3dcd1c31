/*
 * Keeps one process-wide pointer to the current catalogue and, when a switch selects a different
 * one, moves it between the aboutToChange() and changed() signals.
 */
#include "l10n/localization_scope.h"

LocalizationScope::LocalizationScope()
    : _current(&AppLocalizations::of(AppLocalizations::Language::En))
{
}

LocalizationScope &LocalizationScope::instance()
{
    static LocalizationScope scope;
    return scope;
}

void LocalizationScope::setLanguage(const QString &languageCode)
{
    const AppLocalizations *next = &AppLocalizations::of(languageCode);
    if (next == _current) {
        return;
    }
    emit aboutToChange();
    _current = next;
    emit changed();
    emit changeDone();
}

#include "moc_localization_scope.cpp"
