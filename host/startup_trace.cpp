#include "host/startup_trace.h"

Q_LOGGING_CATEGORY(lcHostStartup, "varnel.host.startup", QtWarningMsg)

namespace StartupTrace {

void mark(const char *step, Clock::time_point at)
{
    if (!lcHostStartup().isInfoEnabled()) {
        return;
    }
    // steady_clock is CLOCK_MONOTONIC here: the same clock in every process.
    const double ms = std::chrono::duration<double, std::milli>(at.time_since_epoch()).count();
    qCInfo(lcHostStartup, "%s at %.3f ms", step, ms);
}

} // namespace StartupTrace
