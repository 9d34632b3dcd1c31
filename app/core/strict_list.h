#pragma once

// A reply's "data" list read strictly, for screens that show a load error rather than a
// partial list: no "data" is an empty list, but a "data" that is not a list or an element
// that is not an object fails the whole read with a TypeError of the given text.

#include "core/errors.h"
#include "core/json.h"

#include <QList>
#include <QString>

template <class T>
QList<T> parseListStrictly(const Json::Object &reply, const QString &notAList,
                           const QString &notAnObject)
{
    QList<T> out;
    const Json::Value *data = Json::find(reply, "data");
    if (!data) {
        return out;
    }
    if (!data->is_array()) {
        throw TypeError(notAList);
    }
    for (const Json::Value &item : data->get_array()) {
        if (!item.is_object()) {
            throw TypeError(notAnObject);
        }
        out.append(T::fromJson(item.get_object()));
    }
    return out;
}
