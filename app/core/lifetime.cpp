/*
 * Hands a coroutine's resumption to runLater; the handle must still be valid when that callback
 * runs.
 */
#include "core/lifetime.h"

#include "host/engine/messaging/run_later.h"

void resumeLater(std::coroutine_handle<> handle)
{
    runLater([handle] { handle.resume(); });
}
