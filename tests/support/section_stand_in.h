#pragma once

// A page for a shell section in tests that build the shell with screens of their own: the
// section's title, centred on the page background, in a vertical layout a test can add to.
// Its objectName is "section-stand-in-" + the section's key.

#include "l10n/localization_scope.h"
#include "shared/shell_section.h"
#include "ui/surface.h"
#include "ui/text_label.h"

#include <QVBoxLayout>

namespace TestSupport {

inline QWidget *sectionStandIn(ShellSection section)
{
    auto *page = new Surface(ColorRole::scaffoldBackground);
    page->setObjectName(QStringLiteral("section-stand-in-") + ShellSections::key(section));
    auto *layout = new QVBoxLayout(page);
    auto *title = new TextLabel(ShellSections::title(section, AppLocalizations::current()),
                                TextRole::headlineSmall, ColorRole::mutedText, page);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    QObject::connect(&LocalizationScope::instance(), &LocalizationScope::changed, title,
                     [title, section] {
                         title->setText(ShellSections::title(section, AppLocalizations::current()));
                     });
    return page;
}

} // namespace TestSupport
