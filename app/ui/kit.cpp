#include "ui/kit.h"

#include "ui/fonts.h"
#include "ui/kit_accessibility.h"
#include "ui/kit_texts.h"
#include "ui/theme.h"
#include "ui/tooltip.h"

#include <QCoreApplication>
#include <QLoggingCategory>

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
    QObject::connect(&theme, &Theme::changed, QCoreApplication::instance(),
                     [&theme] { theme.applyToApplication(); });
    Tooltip::install();
    KitTexts::followAppLanguage();
    KitAccessibility::install();
}

} // namespace Kit
