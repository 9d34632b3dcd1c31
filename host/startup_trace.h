#pragma once

// A developer trace of the program's start, off by default; turn it on with
// QT_LOGGING_RULES="varnel.host.startup.info=true". Each line names a step and when it
// happened on the monotonic clock ("first frame painted at 81234.567 ms"), which every
// process on the machine shares, so a tool that starts the program can compare the step
// with its own start time.

#include <QLoggingCategory>
#include <chrono>

Q_DECLARE_LOGGING_CATEGORY(lcHostStartup)

namespace StartupTrace {

using Clock = std::chrono::steady_clock;

// Writes "<step> at <milliseconds> ms" when the trace is on. The logging rules are read
// when the application object is made: a step before it passes its time here afterwards.
void mark(const char *step, Clock::time_point at = Clock::now());

} // namespace StartupTrace
