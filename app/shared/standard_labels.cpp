#include "shared/standard_labels.h"

#include "ui/kit_texts.h"

using KitTexts::pick;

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
