#pragma once

// Start-up of the widget kit, called once after the QApplication exists: loads the fonts,
// applies the theme's palette and font to the application (again after each theme change
// has settled), installs the kit's plain-text tooltips, Qt's standard texts in the app's
// language, the kit's accessibility interfaces, the scrolling that follows the focus and the
// watch on whether the keyboard drives (which decides where focus rings show).

namespace Kit {
void initialise();
} // namespace Kit
