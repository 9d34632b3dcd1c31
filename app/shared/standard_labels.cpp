/*
 * Hands on the search and close texts held by KitTexts.
 */
#include "shared/standard_labels.h"

#include "ui/kit_texts.h"

namespace StandardLabels {

QString searchFieldLabel()
{
    return KitTexts::search();
}

QString closeButtonTooltip()
{
    return KitTexts::close();
}

} // namespace StandardLabels
