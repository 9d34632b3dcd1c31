#pragma once

// Finding and pressing widgets the way a user sees them: the first child of that name that
// is shown in the window, running what is queued, a click at a widget's centre that fails
// the test when the widget is missing or hidden, and the ways a user leaves a dialog.

#include <QApplication>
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

// What a user does to leave the dialog card shown in an overlay entry: "cancel" presses
// its cancel button (as a pointer would: a disabled one takes nothing), "escape" presses
// Escape where the keyboard is (the entry's layer when nothing has the focus) and "outside"
// presses and releases beside the card.
inline void tryToLeave(QWidget *card, const QString &how, QWidget *cancel)
{
    QWidget *layer = card ? card->parentWidget() : nullptr;
    QVERIFY2(layer, "the dialog is not shown");
    if (how == QLatin1String("cancel")) {
        QVERIFY2(cancel && cancel->isVisible(), "no cancel button");
        QTest::mouseClick(cancel, Qt::LeftButton, {}, cancel->rect().center());
    } else if (how == QLatin1String("escape")) {
        QWidget *focus = QApplication::focusWidget();
        QTest::keyClick(focus && focus->window() == card->window() ? focus : layer, Qt::Key_Escape);
    } else if (how == QLatin1String("outside")) {
        const QPoint beside(2, 2);
        QVERIFY(!card->geometry().contains(beside));
        QTest::mouseClick(layer, Qt::LeftButton, {}, beside);
    } else {
        QFAIL(qPrintable("no way to leave called " + how));
    }
    pump();
}

} // namespace TestSupport
