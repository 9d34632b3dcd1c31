#pragma once

// What keeps a coroutine from resuming into an object that is gone.
//
// Any object whose coroutines wait (a service, a channel handle, the store, a screen, an
// overlay entry) can be destroyed while one of them is suspended: the app signs out, an
// impersonation ends, a test restarts the app, a dialog closes. Two rules hold for every
// coroutine of the app:
//
// 1. A coroutine that touches its owner after a co_await takes a watch of the owner before
//    its first wait and checks it after every wait (in loops and catch blocks too), before
//    it touches a member: a QObject is watched with a QPointer, the store with its Epoch,
//    any other class with a Lifetime member (below), whose watch expires when the owner's
//    destructor runs. A coroutine that finds its owner gone returns as if it had finished,
//    so that whoever awaits it resumes too and checks its own watch.
// 2. A suspended coroutine is always resumed, also when what it waits for goes away: a
//    frame that is never resumed is leaked with everything it holds. Whatever resumes a
//    coroutine later, and not inside the call that produced the answer, goes through
//    resumeLater(): it resumes on the next turn of the event loop, or, when the application
//    object is destroyed before that turn, at that moment.

#include <QObject>

#include <coroutine>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>

// The watch of one object's life: gone() once the owner was destroyed.
class LifeWatch
{
public:
    LifeWatch() = default;
    bool gone() const { return _token.expired(); }

private:
    friend class Lifetime;
    explicit LifeWatch(std::weak_ptr<const bool> token) : _token(std::move(token)) {}
    std::weak_ptr<const bool> _token;
};

// A member of the owner, declared last so that it goes first: its watches expire when the
// owner's destructor destroys it, before any other member. Copying the owner gives the copy a
// life of its own.
class Lifetime
{
public:
    Lifetime() : _token(std::make_shared<const bool>(true)) {}
    Lifetime(const Lifetime &) : Lifetime() {}
    Lifetime &operator=(const Lifetime &) { return *this; }

    LifeWatch watch() const { return LifeWatch(_token); }
    // Ends the life before the owner's destructor is through, for an owner whose destructor
    // wakes its own waiters: they find it gone. A watch taken afterwards is gone at once.
    void end() { _token.reset(); }

private:
    std::shared_ptr<const bool> _token;
};

// Resumes the coroutine on a later turn of the event loop, in the order of the calls; what is
// still queued when the application object is destroyed is resumed then. Without an
// application object it resumes at once.
void resumeLater(std::coroutine_handle<> handle);

// Waits for one emission of the sender's signal and gives its arguments, or gives nothing
// when the sender is destroyed first (a plain wait for the signal would never end then). It
// resumes through resumeLater(), never inside the emission or the destructor:
//   const auto answer = co_await signalOrEnd(job, &Job::finished);
//   if (!answer) { ... the job went unanswered ... }
template <class Sender, class Owner, class... Args> class SignalOrEnd
{
public:
    using Arguments = std::tuple<std::decay_t<Args>...>;

    SignalOrEnd(Sender *sender, void (Owner::*signal)(Args...))
        : _sender(sender), _signal(signal), _state(std::make_shared<State>())
    {
    }

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        const std::shared_ptr<State> state = _state;
        state->handle = handle;
        state->emitted = QObject::connect(_sender, _signal, _sender, [state](Args... args) {
            if (!state->woken) {
                state->arguments.emplace(std::decay_t<Args>(args)...);
                state->wake();
            }
        });
        state->gone = QObject::connect(_sender, &QObject::destroyed, [state] { state->wake(); });
    }
    std::optional<Arguments> await_resume() { return std::move(_state->arguments); }

private:
    struct State
    {
        std::coroutine_handle<> handle;
        bool woken = false;
        std::optional<Arguments> arguments;
        QMetaObject::Connection emitted;
        QMetaObject::Connection gone;

        void wake()
        {
            if (woken) {
                return;
            }
            woken = true;
            QObject::disconnect(emitted);
            QObject::disconnect(gone);
            resumeLater(handle);
        }
    };

    Sender *_sender;
    void (Owner::*_signal)(Args...);
    std::shared_ptr<State> _state;
};

template <class Sender, class Owner, class... Args>
SignalOrEnd<Sender, Owner, Args...> signalOrEnd(Sender *sender, void (Owner::*signal)(Args...))
{
    return SignalOrEnd<Sender, Owner, Args...>(sender, signal);
}
