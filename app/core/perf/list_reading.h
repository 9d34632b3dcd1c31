#pragma once

// The store's tolerant list parse, kept apart from the store so that it can run on a worker
// thread with the answer it reads: it touches no QObject and writes no log line itself. The
// lines it owes go with the list and are written by the store when it applies the list, so
// a list that is dropped (its session ended) writes none, as one never read would.

#include "base/errors.h"
#include "base/json.h"

#include <QList>
#include <QSemaphore>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <utility>
#include <vector>

template <class T> struct ParsedList
{
    QList<T> items;
    // The debug lines, in the order of the elements.
    QStringList problems;
};

// The elements [begin, end) of a list, read into out.
template <class T>
void readElementsTolerantly(const Json::Value *begin, const Json::Value *end, const QString &label,
                            ParsedList<T> &out)
{
    out.items.reserve(out.items.size() + qsizetype(end - begin));
    for (const Json::Value *element = begin; element != end; ++element) {
        try {
            if (!element->is_object()) {
                throw TypeError(QStringLiteral("The item is not an object."));
            }
            out.items.append(T::fromJson(element->get_object()));
        } catch (const std::exception &error) {
            out.problems.append(
                QStringLiteral("Unable to parse a %1 item: %2").arg(label, errorText(error)));
        }
    }
}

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
    const Json::Array &items = data->get_array();
    readElementsTolerantly<T>(items.data(), items.data() + items.size(), label, out);
    return out;
}

// A list at least this long is read on several threads at once.
constexpr std::size_t kSplitReadingItems = 256;
// On at most so many.
constexpr int kMostReadingThreads = 4;

// As parseListTolerantly, but a long list is read in parts on pooled threads as well as this
// one (the parts are joined in order, with their lines). The records and their readers' text
// caches are the thread's own, so this suits lists of large records: a thousand chats with
// their messages take a single thread a quarter of a second. A part that finds no free
// pooled thread is read here.
template <class T>
ParsedList<T> parseListTolerantlyInParts(const Json::Object &reply, const QString &label)
{
    const Json::Value *data = reply.if_contains("data");
    const int threads = std::min(kMostReadingThreads, QThread::idealThreadCount() / 2);
    if (!data || !data->is_array() || data->get_array().size() < kSplitReadingItems ||
        threads < 2) {
        return parseListTolerantly<T>(reply, label);
    }
    const Json::Array &items = data->get_array();
    std::vector<ParsedList<T>> parts(static_cast<std::size_t>(threads));
    const auto read = [&items, &label, &parts, threads](int part) {
        const std::size_t size = items.size();
        const Json::Value *first = items.data() + size * std::size_t(part) / std::size_t(threads);
        const Json::Value *last =
            items.data() + size * std::size_t(part + 1) / std::size_t(threads);
        readElementsTolerantly<T>(first, last, label, parts[std::size_t(part)]);
    };
    QSemaphore done;
    int started = 0;
    for (int part = 1; part < threads; ++part) {
        if (QThreadPool::globalInstance()->tryStart([&read, &done, part] {
                read(part);
                done.release();
            })) {
            ++started;
        } else {
            read(part);
        }
    }
    read(0);
    done.acquire(started);
    ParsedList<T> out = std::move(parts.front());
    for (std::size_t i = 1; i < parts.size(); ++i) {
        out.items.append(std::move(parts[i].items));
        out.problems.append(std::move(parts[i].problems));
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
