#pragma once

// Helpers of the settings screen tests: a signed-in store over the stand-in server, a
// screen in a window of a given width, and finding and clicking widgets by object name.

#include "core/app_state_fixture.h"
#include "features/settings/settings_screen.h"
#include "ui/page_stack.h"

#include <QTest>
#include <QWidget>

namespace SettingsTest {

// The widget of that name; one that is shown wins over one that is on its way out.
template <class T = QWidget> T *find(QWidget *root, const QString &name)
{
    if (!root) {
        return nullptr;
    }
    const QList<T *> all = root->template findChildren<T *>(name);
    for (T *w : all) {
        if (w->isVisibleTo(root->window())) {
            return w;
        }
    }
    return all.isEmpty() ? nullptr : all.first();
}

// The event loop until the deletions asked for so far have happened, and a moment more.
inline void pump()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Runs the event loop until a reply the server sends `ms` from now has arrived, so that
// replies delayed by less have arrived too.
inline void waitForRepliesWithin(StoreTest::Fixture &f, int ms)
{
    f.server.overrideRoute(
        QStringLiteral("GET"), QStringLiteral("/api/settled"),
        StoreTest::delayed(DevReply::error(404, QStringLiteral("Not found.")), ms), 1);
    StoreTest::settle(f);
}

// Shown and not hidden by a parent.
inline bool shown(QWidget *root, const QString &name)
{
    QWidget *w = find(root, name);
    return w && w->isVisibleTo(root->window());
}

inline void click(QWidget *widget)
{
    QVERIFY2(widget, "no such widget");
    QVERIFY2(widget->isVisible(), qPrintable(widget->objectName() + " is not shown"));
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    // Widgets added to a shown page appear on the next turn of the event loop.
    QCoreApplication::processEvents();
}

// Waits until a shown widget of that name is there (rows appear on a later turn of the event
// loop), then clicks it.
inline void clickOn(QWidget *root, const QString &name)
{
    QTRY_LOOP_IMPL_PUBLIC(shown(root, name), 5000);
    click(find(root, name));
}

inline std::unique_ptr<SettingsScreen> makeScreen(AppState &state, int width, int height = 900,
                                                  std::function<void()> onOpenProfile = {},
                                                  std::function<void()> onOpenAdmin = {})
{
    auto screen =
        std::make_unique<SettingsScreen>(state, std::move(onOpenProfile), std::move(onOpenAdmin));
    screen->pages()->setTransitionDuration(0);
    screen->resize(width, height);
    screen->show();
    screen->activateWindow();
    // Focus checks need an active window; the offscreen platform activates it at once.
    (void)QTest::qWaitForWindowActive(screen.get(), 2000);
    QCoreApplication::processEvents();
    return screen;
}

} // namespace SettingsTest
