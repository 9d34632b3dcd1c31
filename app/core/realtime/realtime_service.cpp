/*
 * Every operation here ignores its arguments and completes at once, so awaiting callers simply
 * continue and no handler runs.
 */
#include "core/realtime/realtime_service.h"

QCoro::Task<void> InertRealtimeService::connect(EventHandler, ReconnectHandler, QString)
{
    // Makes the body a coroutine; without it no task would be returned.
    co_return;
}

QCoro::Task<void> InertRealtimeService::subscribeDiruzadaBoard()
{
    co_return;
}

QCoro::Task<void> InertRealtimeService::subscribeUser(qint64)
{
    co_return;
}

QCoro::Task<void> InertRealtimeService::subscribeChat(qint64)
{
    co_return;
}

QCoro::Task<void> InertRealtimeService::disconnect()
{
    co_return;
}
