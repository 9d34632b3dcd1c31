#pragma once

// The app's realtime connection (Pusher Channels protocol 7): the store connects it after
// sign-in, subscribes the board, user and chat channels and disconnects it on sign-out.
// InertRealtimeService never connects: tests that need no realtime use it, and the store
// then works by requests alone.

#include "base/json.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>

class RealtimeService
{
public:
    // Every application event: its name and its payload (always an object).
    using EventHandler = std::function<void(const QString &name, const Json::Object &payload)>;
    // Run after each automatic reconnection; a failure counts as a failed reconnection.
    using ReconnectHandler = std::function<QCoro::Task<void>()>;

    virtual ~RealtimeService() = default;

    // Stores the handlers and the token and opens the socket unless already connected;
    // fails when the open fails.
    virtual QCoro::Task<void> connect(EventHandler onEvent, ReconnectHandler onReconnect,
                                      QString token) = 0;
    virtual QCoro::Task<void> subscribeDiruzadaBoard() = 0;
    virtual QCoro::Task<void> subscribeUser(qint64 userId) = 0;
    virtual QCoro::Task<void> subscribeChat(qint64 chatId) = 0;
    // Forgets every channel and closes the socket; no reconnection follows.
    virtual QCoro::Task<void> disconnect() = 0;
    // Open, greeted and its remembered channels replayed.
    virtual bool connected() const = 0;
};

class InertRealtimeService : public RealtimeService
{
public:
    QCoro::Task<void> connect(EventHandler onEvent, ReconnectHandler onReconnect,
                              QString token) override;
    QCoro::Task<void> subscribeDiruzadaBoard() override;
    QCoro::Task<void> subscribeUser(qint64 userId) override;
    QCoro::Task<void> subscribeChat(qint64 chatId) override;
    QCoro::Task<void> disconnect() override;
    bool connected() const override { return false; }
};
