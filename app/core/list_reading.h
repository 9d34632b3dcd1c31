#pragma once

// The store's tolerant list parse, kept apart from the store so that it can run on a worker
// thread with the answer it reads: it touches no QObject and writes no log line itself. The
// lines it owes go with the list and are written by the store when it applies the list, so
// a list that is dropped (its session ended) writes none, as one never read would.

#include "core/errors.h"
#include "core/json.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <utility>

template <class T> struct ParsedList
{
    QList<T> items;
    // The debug lines, in the order of the elements.
    QStringList problems;
};

// A "data" that is not a list gives an empty list, and an element that is not an object or
// cannot be read is skipped; each with its line.
template <class T>
ParsedList<T> parseListTolerantly(const Json::Object &reply, const QString &label)
{
    ParsedList<T> out;
    const Json::Value *data = reply.if_contains("data");
    if (!data || !data->is_array()) {
        out.problems.append(
            QStringLiteral("Unable to parse %1: response data is not a list.").arg(label));
        return out;
    }
    out.items.reserve(qsizetype(data->get_array().size()));
    for (const Json::Value &element : data->get_array()) {
        try {
            if (!element.is_object()) {
                throw TypeError(QStringLiteral("The item is not an object."));
            }
            out.items.append(T::fromJson(element.get_object()));
        } catch (const std::exception &error) {
            out.problems.append(
                QStringLiteral("Unable to parse a %1 item: %2").arg(label, errorText(error)));
        }
    }
    return out;
}

// The tolerant list parse as a reader for ApiClient::getDecoded.
template <class T> struct TolerantListReader
{
    QString label;
    ParsedList<T> operator()(const Json::Object &reply) const
    {
        return parseListTolerantly<T>(reply, label);
    }
};

// Lists this long are freed on a worker thread: freeing twenty thousand records takes longer
// than a frame.
constexpr qsizetype kBackgroundReleaseItems = 64;

// Drops the list; when it held the last reference to many records, they are freed on a
// worker thread. Records own their memory (implicitly shared texts and lists with atomic
// counts), so the thread that frees them does not matter.
template <class T> void releaseInBackground(QList<T> list)
{
    if (list.size() < kBackgroundReleaseItems || !list.isDetached()) {
        return;
    }
    QThreadPool::globalInstance()->start([list = std::move(list)]() mutable { list = QList<T>(); });
}
