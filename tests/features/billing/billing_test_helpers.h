#pragma once

// Helpers of the billing and advertising tests: a signed-in store over the stand-in with
// the billing data, a screen in a window of a given size, and finding and clicking widgets.

#include "core/app_state_fixture.h"
#include "ui/dialog_card.h"
#include "ui/overlay_host.h"
#include "ui/snack_bar.h"

#include <QTest>
#include <QWidget>

namespace BillingTest {

inline std::unique_ptr<StoreTest::Fixture> signedInFixture()
{
    auto fx = std::make_unique<StoreTest::Fixture>();
    fx->server.mergeSeed(QStringLiteral("billing"));
    fx->startSignedIn(1);
    return fx;
}

// The shown widget of that name, else any.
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

inline bool shown(QWidget *root, const QString &name)
{
    QWidget *w = find(root, name);
    return w && w->isVisibleTo(root->window());
}

inline void pump()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Waits until a shown widget of that name is there, then clicks it; false when it never
// showed.
inline bool clickOn(QWidget *root, const QString &name)
{
    QTRY_LOOP_IMPL_PUBLIC(shown(root, name), 5000);
    QWidget *w = find(root, name);
    if (!w || !w->isVisibleTo(root->window())) {
        return false;
    }
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    QCoreApplication::processEvents();
    return true;
}

inline OverlayEntry *topEntry(QWidget *root)
{
    return OverlayHost::of(root)->topEntry();
}

inline QString snackText(QWidget *root)
{
    SnackBar *snack = OverlayHost::of(root)->currentSnackBar();
    return snack ? snack->text() : QString();
}

// Presses the button of that label in the top dialog; false when there is none.
inline bool pressDialogButton(QWidget *root, const QString &label)
{
    QTRY_LOOP_IMPL_PUBLIC(topEntry(root) && qobject_cast<DialogCard *>(topEntry(root)->content()),
                          5000);
    OverlayEntry *entry = topEntry(root);
    if (!entry) {
        return false;
    }
    for (Button *button : entry->content()->findChildren<Button *>()) {
        if (button->text() == label && button->isVisible()) {
            QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
            QCoreApplication::processEvents();
            return true;
        }
    }
    return false;
}

// A window of that size holding the screen.
template <class Screen> std::unique_ptr<QWidget> windowWith(Screen *screen, QSize size)
{
    auto window = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(screen);
    window->resize(size);
    window->show();
    return window;
}

} // namespace BillingTest
