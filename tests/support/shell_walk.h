#pragma once

// Every page of the signed-in shell in turn: each section, and in the settings each section
// and each sub-page, wide or narrow as the shell is laid out.

#include "features/settings/settings_rules.h"
#include "features/settings/settings_screen.h"
#include "shared/app_shell.h"
#include "ui/circular_progress.h"
#include "ui/linear_progress.h"
#include "ui/page_stack.h"

#include <QTest>
#include <functional>

namespace TestSupport {

// Whether anything below top shows that it is loading.
inline bool anyLoading(const QWidget *top)
{
    for (const QWidget *w : top->findChildren<QWidget *>()) {
        const bool progress =
            qobject_cast<const LinearProgress *>(w) || qobject_cast<const CircularProgress *>(w);
        if (w->isVisible() && (progress || w->objectName().endsWith(QLatin1String("-loading")))) {
            return true;
        }
    }
    return false;
}

// Lets what a page started finish: its loads and its slide-in.
inline void waitForPage(QWidget *top)
{
    // A widget added to a shown layout shows one turn later.
    QCoreApplication::processEvents();
    QTRY_VERIFY(!anyLoading(top));
    for (PageStack *stack : top->findChildren<PageStack *>()) {
        QTRY_VERIFY(!stack->isAnimating());
    }
}

// Shows each of `sections` and, where the settings show, their sections and sub-pages, and
// runs visit(where) while each page shows (where: the section's key, "settings section N",
// "settings sub-page N"). A narrow settings page is left again before the next one opens.
// Stops at the first failure, the walk's own or visit's (check QTest::currentTestFailed()).
inline void walkShellPages(AppShell &shell, const QList<ShellSection> &sections,
                           const std::function<void(const QString &where)> &visit)
{
    for (ShellSection section : sections) {
        shell._setSection(section);
        QCOMPARE(shell.section(), section);
        visit(ShellSections::key(section));
        if (QTest::currentTestFailed()) {
            return;
        }
        if (section != ShellSection::settings) {
            continue;
        }
        auto *settings = qobject_cast<SettingsScreen *>(shell.sectionScreen());
        QVERIFY(settings);
        const auto back = [&shell, settings] {
            if (!shell.isWide()) {
                settings->pages()->popToRoot(false);
            }
        };
        for (Settings::Section s : Settings::allSections()) {
            settings->_openSection(s);
            visit(QStringLiteral("settings section %1").arg(int(s)));
            if (QTest::currentTestFailed()) {
                return;
            }
            back();
        }
        for (int i = 0; i <= int(Settings::Subpage::feedback); ++i) {
            settings->_openSubpage(Settings::Subpage(i));
            visit(QStringLiteral("settings sub-page %1").arg(i));
            if (QTest::currentTestFailed()) {
                return;
            }
            back();
            settings->_closeSubpage();
        }
    }
}

} // namespace TestSupport
