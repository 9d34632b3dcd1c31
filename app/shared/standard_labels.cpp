#include "shared/standard_labels.h"

#include "l10n/app_localizations.h"

namespace {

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

} // namespace

namespace StandardLabels {

QString searchFieldLabel()
{
    return pick("Suchen", "Search", "Kërko");
}

QString closeButtonTooltip()
{
    return pick("Schließen", "Close", "Mbyll");
}

} // namespace StandardLabels
