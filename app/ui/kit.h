#pragma once

// Start-up of the widget kit, called once after the QApplication exists: loads the fonts,
// applies the theme's palette and font to the application (again on every theme change),
// installs the kit's plain-text tooltips and Qt's standard texts in the app's language.

namespace Kit {
void initialise();
} // namespace Kit
