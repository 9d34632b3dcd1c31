#pragma once

// The two ways code starts a coroutine of the store or of the server and deals with how it
// ends, so that no screen writes its own try block for it:
//
// - runDetached: nobody waits for the task. Its failure has no screen to go to (the store
//   has already put back what it changed, or the next refresh mends it), so it is logged as
//   "<label>: <error>" under the caller's category. A task abandoned because the app closes
//   (ClientClosedError) did not fail and is not logged.
//
//     runDetached(_state.setThemeMode(mode), QStringLiteral("Theme change"), lcSettings());
//
// - attempt: the caller waits and shows what came of it. The failure becomes a value, and the
//   outcome says whether the owner that waited (a widget, a dialog, a service) was destroyed
//   during the wait, in which case nothing of the owner may be touched:
//
//     QCoro::Task<QList<SupportTicket>> request = ...;
//     const Outcome<QList<SupportTicket>> loaded = co_await attempt(this, std::move(request));
//     if (loaded.gone()) {
//         co_return;
//     }
//     if (!loaded) {
//         _error = loaded.error();
//     } else {
//         _tickets = *loaded;
//     }
//
// As everywhere in the app, the task is made in a statement of its own before it is awaited
// (GCC 12 destroys temporaries of a co_await's full expression too early).

#include "base/errors.h"
#include "base/lifetime.h"

#include <QCoro/QCoroTask>
#include <QLoggingCategory>
#include <QPointer>
#include <QString>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

void runDetached(QCoro::Task<void> task, QString label, const QLoggingCategory &category,
                 QtMsgType level = QtDebugMsg);

// What a task came to: its value or its failure, and whether the owner is gone.
template <class T> class Outcome
{
public:
    // The owner was destroyed while the task ran: touch nothing of it.
    bool gone() const { return _gone; }
    bool failed() const { return bool(_failure); }
    // The task gave a value and the owner is still there.
    explicit operator bool() const { return !_gone && !_failure; }

    const T &operator*() const { return *_value; }
    T &operator*() { return *_value; }
    const T *operator->() const { return &*_value; }
    T *operator->() { return &*_value; }

    std::exception_ptr failure() const { return _failure; }
    // The text a screen shows for the failure.
    QString error() const { return _failure ? errorText(_failure) : QString(); }
    // Hands the failure on to the caller's caller.
    void rethrow() const
    {
        if (_failure) {
            std::rethrow_exception(_failure);
        }
    }

private:
    template <class U, class Watch>
    friend QCoro::Task<Outcome<U>> attemptWith(Watch, QCoro::Task<U>);
    std::optional<T> _value;
    std::exception_ptr _failure;
    bool _gone = false;
};

template <> class Outcome<void>
{
public:
    bool gone() const { return _gone; }
    bool failed() const { return bool(_failure); }
    explicit operator bool() const { return !_gone && !_failure; }
    std::exception_ptr failure() const { return _failure; }
    QString error() const { return _failure ? errorText(_failure) : QString(); }
    void rethrow() const
    {
        if (_failure) {
            std::rethrow_exception(_failure);
        }
    }

private:
    template <class U, class Watch>
    friend QCoro::Task<Outcome<U>> attemptWith(Watch, QCoro::Task<U>);
    std::exception_ptr _failure;
    bool _gone = false;
};

// The one body of every attempt: Watch is anything with gone() taken before the wait.
template <class T, class Watch>
QCoro::Task<Outcome<T>> attemptWith(Watch watch, QCoro::Task<T> task)
{
    Outcome<T> outcome;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
        } else {
            outcome._value.emplace(co_await std::move(task));
        }
    } catch (...) {
        outcome._failure = std::current_exception();
    }
    outcome._gone = watch.gone();
    co_return outcome;
}

namespace TasksDetail {
// A QObject's watch in the shape attemptWith takes.
struct ObjectWatch
{
    QPointer<const QObject> object;
    bool gone() const { return object.isNull(); }
};
} // namespace TasksDetail

// Awaits task for a QObject owner (a widget, a dialog, a service object).
template <class T> QCoro::Task<Outcome<T>> attempt(const QObject *owner, QCoro::Task<T> task)
{
    return attemptWith<T>(TasksDetail::ObjectWatch{owner}, std::move(task));
}

// Awaits task for an owner that is no QObject and keeps a Lifetime.
template <class T> QCoro::Task<Outcome<T>> attempt(const Lifetime &owner, QCoro::Task<T> task)
{
    return attemptWith<T>(owner.watch(), std::move(task));
}

// What came of a request that changes something on the server (a message, a reply, a
// ticket), which must never be sent twice: its answer; no answer and no failure when the
// server took it and only its answer could not be read; or its failure, with `unknown` set
// when the request went out and only its answer was lost, so that the server may have taken
// it and the caller looks before it offers anything back.
template <class T> struct ChangeOutcome
{
    std::optional<T> reply;
    std::exception_ptr failure;
    bool unknown = false;
};

template <class T> QCoro::Task<ChangeOutcome<T>> awaitChange(QCoro::Task<T> task)
{
    ChangeOutcome<T> outcome;
    try {
        outcome.reply.emplace(co_await std::move(task));
    } catch (const AcceptedAnswerUnreadable &) {
    } catch (const TransportError &error) {
        outcome.unknown = error.mayHaveArrived;
        outcome.failure = std::current_exception();
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    co_return outcome;
}
