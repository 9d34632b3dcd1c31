#pragma once

// A reply's "data" list read strictly, for screens that show a load error rather than a
// partial list: no "data" is an empty list, but a "data" that is not a list or an element
// that is not an object fails the whole read with a TypeError of the given text.

#include "base/errors.h"
#include "base/json.h"
#include "core/api/api_client.h"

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

// The first page (up to 100 entries) of a list route, read strictly.
template <class T>
QCoro::Task<QList<T>> getListStrictly(ApiClient &api, QString path, QString notAList,
                                      QString notAnObject)
{
    QCoro::Task<Json::Object> request =
        api.get(path, ApiQuery{{QStringLiteral("per_page"), QStringLiteral("100")}});
    const Json::Object reply = co_await std::move(request);
    co_return parseListStrictly<T>(reply, notAList, notAnObject);
}
