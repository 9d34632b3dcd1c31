#pragma once

// Runs work on a later turn of the event loop, in the order of the calls, and always: what is
// still queued when the application object is destroyed runs then, so that an answer owed to
// a waiting coroutine is never lost with the last turn. Without an application object it runs
// at once.

#include <functional>

void runLater(std::function<void()> work);
