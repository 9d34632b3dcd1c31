#include "ui/kit.h"

#include "ui/focus_keeper.h"
#include "ui/focus_traversal.h"
#include "ui/focus_visibility.h"
#include "ui/fonts.h"
#include "ui/kit_accessibility.h"
#include "ui/kit_clock.h"
#include "ui/kit_texts.h"
#include "ui/theme.h"
#include "ui/tooltip.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTimer>

Q_LOGGING_CATEGORY(lcKit, "varnel.ui")

namespace Kit {

void initialise()
{
    static bool done = false;
    if (done) {
        return;
    }
    done = true;
    if (!Fonts::load()) {
        qCWarning(lcKit) << "Roboto or the Material Icons font is missing; install"
                         << "fonts-roboto and fonts-material-design-icons-iconfont";
    }
    Theme &theme = Theme::instance();
    theme.applyToApplication();
    // Setting the application's palette reaches every widget of the process, far more than
    // a frame allows with a few thousand widgets. The kit's widgets paint from the theme
    // itself, so during a brightness animation the palette stays; it follows once, a frame
    // after the last one has been painted.
    static bool animated = false;
    QObject::connect(&theme, &Theme::changed, QCoreApplication::instance(), [&theme] {
        if (theme.isAnimating()) {
            animated = true;
            return;
        }
        if (!animated) {
            theme.applyToApplication();
            return;
        }
        animated = false;
        QTimer::singleShot(KitClock::kFrameMs, QCoreApplication::instance(), [&theme] {
            if (!theme.isAnimating()) {
                theme.applyToApplication();
            }
        });
    });
    Tooltip::install();
    KitTexts::followAppLanguage();
    FocusKeeper::followLanguageSwitches();
    KitAccessibility::install();
    FocusTraversal::install();
    FocusVisibility::install();
}

} // namespace Kit
