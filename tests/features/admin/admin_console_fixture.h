#pragma once

// The console over the in-process stand-in server with the demo data, the billing data and
// the console's catalogue (plans, campaigns, rates), signed in as the staff member (user 3),
// and the steps a user takes in it: choosing a tab, pressing a dialog's button, choosing from
// a card's menu or a drop-down.

#include "core/app_state_fixture.h"
#include "features/admin/admin_list_tab.h"
#include "features/admin/admin_page.h"
#include "features/admin/admin_screen.h"
#include "support/animations.h"
#include "support/widget_lookup.h"
#include "ui/button.h"
#include "ui/dropdown_field.h"
#include "ui/icon_button.h"
#include "ui/overlay_host.h"
#include "ui/popup_menu.h"
#include "ui/snack_bar.h"
#include "ui/tab_bar.h"
#include "ui/virtual_list.h"

#include <QTest>

namespace AdminConsoleTest {

using TestSupport::pump;
using TestSupport::shownChild;

struct Console
{
    std::unique_ptr<StoreTest::Fixture> fx = std::make_unique<StoreTest::Fixture>();
    std::unique_ptr<AdminScreen> screen;

    Console()
    {
        fx->server.mergeSeed(QStringLiteral("billing"));
        fx->server.mergeSeed(QStringLiteral("admin_catalogue"));
    }

    AdminScreen *open(int width = 1500, qint64 staffId = 3)
    {
        if (!fx->state->user()) {
            fx->startSignedIn(staffId);
        }
        screen = std::make_unique<AdminScreen>(*fx->state);
        screen->resize(width, 900);
        screen->show();
        (void)QTest::qWaitForWindowExposed(screen.get(), 2000);
        QTRY_LOOP_IMPL_PUBLIC(!screen->isLoading(), 8000);
        pump();
        return screen.get();
    }
    // Selects the tab and waits for its first load to end.
    AdminListTab *tab(int index)
    {
        screen->selectTab(index);
        QTRY_LOOP_IMPL_PUBLIC(screen->tabPage(index), 5000);
        auto *list = qobject_cast<AdminListTab *>(screen->tabPage(index));
        QTRY_LOOP_IMPL_PUBLIC(list && !list->page()->isLoading(), 5000);
        // The tab strip's indicator has slid under the tab.
        QTRY_LOOP_IMPL_PUBLIC(TestSupport::animationsSettled(screen->tabBar()), 3000);
        pump();
        return list;
    }
    OverlayEntry *topEntry() const { return OverlayHost::of(screen.get())->topEntry(); }
    QWidget *dialog() const { return topEntry() ? topEntry()->content() : nullptr; }
    QString snackText() const
    {
        SnackBar *bar = OverlayHost::of(screen.get())->currentSnackBar();
        return bar ? bar->text() : QString();
    }
    // Drops the snack bars shown and queued, so the next one shows at once.
    void clearSnacks() { OverlayHost::of(screen.get())->clearSnackBars(); }
    bool click(QWidget *w)
    {
        if (!w || !w->isEnabled()) {
            return false;
        }
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        pump();
        return true;
    }
    // The card of the row whose property has that value (scrolled into view), or null.
    QWidget *cardOf(AdminListTab *list, const char *property, const QVariant &value)
    {
        for (int row = 0; list && row < list->list()->rowCount(); ++row) {
            list->list()->scrollToRow(row);
            pump();
            QWidget *w = list->list()->rowWidget(row);
            if (w && w->property(property) == value) {
                return w;
            }
        }
        return nullptr;
    }
    PopupMenu *openMenuOf(QWidget *card)
    {
        auto *button = card ? shownChild<IconButton>(card, "admin-card-menu") : nullptr;
        if (!click(button)) {
            return nullptr;
        }
        QTRY_LOOP_IMPL_PUBLIC(topEntry() && qobject_cast<PopupMenu *>(topEntry()->content()), 3000);
        return topEntry() ? qobject_cast<PopupMenu *>(topEntry()->content()) : nullptr;
    }
    bool chooseMenu(QWidget *card, const QString &id)
    {
        PopupMenu *menu = openMenuOf(card);
        const bool chosen = menu && menu->trigger(id);
        pump();
        return chosen;
    }
    bool chooseDropdown(DropdownField *field, const QString &value)
    {
        if (!field) {
            return false;
        }
        field->openMenu();
        QTRY_LOOP_IMPL_PUBLIC(topEntry() && qobject_cast<PopupMenu *>(topEntry()->content()), 3000);
        auto *menu = topEntry() ? qobject_cast<PopupMenu *>(topEntry()->content()) : nullptr;
        const bool chosen = menu && menu->trigger(value);
        pump();
        return chosen && field->value() == value;
    }
    // Presses the enabled button with that label in the top dialog.
    bool press(const QString &label)
    {
        QTRY_LOOP_IMPL_PUBLIC(dialog(), 3000);
        for (Button *button : dialog() ? dialog()->findChildren<Button *>() : QList<Button *>()) {
            if (button->text() == label && button->isEnabled()) {
                return click(button);
            }
        }
        return false;
    }
    int requests(const QString &method, const QString &path) const
    {
        return int(fx->server.requestsTo(method, QStringLiteral("/api") + path).size());
    }
};

} // namespace AdminConsoleTest
