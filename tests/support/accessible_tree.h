#pragma once

// What assistive technologies see of a window: its accessible tree, walked from a widget down,
// and a node found by its name, as a screen reader finds it.

#include <QAccessible>
#include <QWidget>
#include <functional>

namespace TestSupport {

// A node as a fault names it: the widget's class and objectName, or a part's role and name.
inline QString describeAccessible(QAccessibleInterface *node)
{
    if (!node) {
        return QStringLiteral("(none)");
    }
    QObject *object = node->object();
    if (object) {
        return QString::fromLatin1(object->metaObject()->className()) + QLatin1Char('#') +
               object->objectName();
    }
    return QStringLiteral("part(role %1, \"%2\")")
        .arg(int(node->role()))
        .arg(node->text(QAccessible::Name));
}

// Calls visit for node and every node below it, parents first, with the path from the root
// (describeAccessible of each node, joined by " / "). Stops when visit returns false; returns
// false then.
inline bool
walkAccessible(QAccessibleInterface *node,
               const std::function<bool(QAccessibleInterface *node, const QString &path)> &visit,
               const QString &path = {})
{
    if (!node || !node->isValid()) {
        return true;
    }
    const QString here = path.isEmpty() ? describeAccessible(node)
                                        : path + QStringLiteral(" / ") + describeAccessible(node);
    if (!visit(node, here)) {
        return false;
    }
    for (int i = 0; i < node->childCount(); ++i) {
        if (!walkAccessible(node->child(i), visit, here)) {
            return false;
        }
    }
    return true;
}

// The first node below root (in the tree, so shown) with that name, and that role unless
// NoRole; null when there is none.
inline QAccessibleInterface *findAccessible(QWidget *root, const QString &name,
                                            QAccessible::Role role = QAccessible::NoRole)
{
    QAccessibleInterface *found = nullptr;
    walkAccessible(QAccessible::queryAccessibleInterface(root),
                   [&](QAccessibleInterface *node, const QString &) {
                       if (node->text(QAccessible::Name) == name &&
                           (role == QAccessible::NoRole || node->role() == role)) {
                           found = node;
                       }
                       return !found;
                   });
    return found;
}

// Whether the widget is a node of root's tree.
inline bool inAccessibleTree(QWidget *root, const QObject *object)
{
    bool found = false;
    walkAccessible(QAccessible::queryAccessibleInterface(root),
                   [&](QAccessibleInterface *node, const QString &) {
                       found = node->object() == object;
                       return !found;
                   });
    return found;
}

} // namespace TestSupport
