#pragma once

// The standard texts of the toolkit's own controls (a search field's label, a close
// button's tooltip) in the app's current language. They are not catalogue texts of the
// app: every toolkit control shows them the same way.

#include <QString>

namespace StandardLabels {

QString searchFieldLabel();   // "Search"
QString closeButtonTooltip(); // "Close"

} // namespace StandardLabels
