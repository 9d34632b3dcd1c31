#pragma once

// Start-up of the widget kit, called once after the QApplication exists: loads the fonts,
// applies the theme's palette and font to the application (again after each theme change
// has settled), installs the kit's plain-text tooltips, Qt's standard texts in the app's
// language, the kit's accessibility interfaces and the scrolling that follows the focus.

namespace Kit {
void initialise();
} // namespace Kit
