#pragma once

// Finding and pressing widgets the way a user sees them: the first child of that name that
// is shown in the window, running what is queued, and a click at a widget's centre that
// fails the test when the widget is missing or hidden.

#include <QCoreApplication>
#include <QEvent>
#include <QTest>
#include <QWidget>

namespace TestSupport {

template <class T = QWidget> T *shownChild(QWidget *root, const QString &name)
{
    for (T *w : root->findChildren<T *>(name)) {
        if (w->isVisibleTo(root->window())) {
            return w;
        }
    }
    return nullptr;
}

// Runs what is queued, including the deletion of widgets a rebuild dropped.
inline void pump()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

inline void click(QWidget *w)
{
    QVERIFY2(w, "no such widget");
    QVERIFY2(w->isVisible(), qPrintable(w->objectName() + " is hidden"));
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

} // namespace TestSupport
