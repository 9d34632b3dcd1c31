#pragma once

// The kit's controls as assistive technologies see them: a QAccessible factory that gives
// every control its role, name, value, state and default action, and gives the parts of
// composite controls (segments, radio options, tabs, menu rows, a snack bar's action)
// interfaces of their own. Installed once by Kit::initialise().
//
// A text field is its editor, named by the field's label or hint, and the buttons beside it:
// the box around them is no node of its own, and only the editor says it has the focus.
//
// Assistive technologies see only what shows: a container's hidden children are left out
// of the tree, and so is everything under the scrim of an open dialog or sheet until it
// closes (a node asked for directly says it is invisible meanwhile).

#include <QAccessible>
#include <QRect>
#include <QString>
#include <functional>

class QAccessibleEvent;
class QAccessibleInterface;
class QObject;
class QWidget;

// A widget outside the kit that paints parts of its own (the rows of a wheel) shows them to
// assistive technologies as the kit's composite controls show theirs: it implements this
// beside QWidget, is named by its accessibleName, and gets one child per part.
class AccessibleParts
{
public:
    virtual ~AccessibleParts() = default;
    virtual QAccessible::Role partsRole() const = 0;
    virtual int partCount() const = 0;
    virtual QString partName(int index) const = 0;
    virtual QAccessible::Role partRole(int index) const = 0;
    virtual QAccessible::State partState(int index) const = 0;
    // In the widget's coordinates.
    virtual QRect partRect(int index) const = 0;
    virtual void activatePart(int index) = 0;
};

class KitAccessibility
{
public:
    static void install();
    static QAccessibleInterface *create(const QString &className, QObject *object);
    // Tells assistive technologies that a navigation entry became (or stopped being) the
    // selected one.
    static void selectionChanged(QWidget *entry);
    // Tells assistive technologies that a control that folds something open (one with an
    // "expanded" property) unfolded or folded it.
    static void expandedChanged(QWidget *control);
    // Tells assistive technologies that the focus moved to a part of a composite control (a
    // tab of a tab strip) while the control itself kept it.
    static void partFocused(QWidget *control, int part);
    // Tells assistive technologies that another part of a composite control became the
    // selected one.
    static void partSelected(QWidget *control, int part);
    // Tells assistive technologies about an event of the kit. Every event the kit raises goes
    // through here, and the observer (tests) sees it even while no assistive technology is
    // listening, when QAccessible itself drops events.
    static void raise(QAccessibleEvent &event);
    static void setObserver(std::function<void(QAccessibleEvent *)> observer);
};
