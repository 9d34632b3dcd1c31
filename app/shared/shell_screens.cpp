/*
 * Builds a plain page for a section: a themed surface with one centred title. The title is read
 * again from the current catalogue when the localization scope reports a change, so the page need
 * not be rebuilt.
 */
#include "shared/shell_screens.h"

#include "l10n/localization_scope.h"
#include "ui/surface.h"
#include "ui/text_label.h"

#include <QVBoxLayout>

QWidget *makeSectionPlaceholder(ShellSection section)
{
    auto *page = new Surface(ColorRole::scaffoldBackground);
    page->setObjectName(QStringLiteral("section-placeholder-") + ShellSections::key(section));
    auto *layout = new QVBoxLayout(page);
    auto *title = new TextLabel(ShellSections::title(section, AppLocalizations::current()),
                                TextRole::headlineSmall, ColorRole::mutedText, page);
    title->setObjectName(QStringLiteral("section-placeholder-title"));
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    // The label is the connection's context object: Qt drops the connection when the label dies,
    // so the captured pointer is not used after that.
    QObject::connect(&LocalizationScope::instance(), &LocalizationScope::changed, title,
                     [title, section] {
                         title->setText(ShellSections::title(section, AppLocalizations::current()));
                     });
    return page;
}
