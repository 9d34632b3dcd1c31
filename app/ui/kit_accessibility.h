#pragma once

// The kit's controls as assistive technologies see them: a QAccessible factory that gives
// every control its role, name, value, state and default action, and gives the parts of
// composite controls (segments, radio options, tabs, menu rows, a snack bar's action)
// interfaces of their own. Installed once by Kit::initialise().

class QAccessibleInterface;
class QObject;
class QString;

class KitAccessibility
{
public:
    static void install();
    static QAccessibleInterface *create(const QString &className, QObject *object);
};
