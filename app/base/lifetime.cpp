/*
 * Wraps a coroutine's resume in a callback handed to runLater.
 */
#include "base/lifetime.h"

#include "messaging/run_later.h"

void resumeLater(std::coroutine_handle<> handle)
{
    runLater([handle] { handle.resume(); });
}
