#pragma once

// The delays the store, its client and the screens wait on, in one value. The app uses the
// defaults; tests pass shorter ones instead of sleeping through the real ones.

#include <chrono>

struct Timings
{
    using Ms = std::chrono::milliseconds;

    // Realtime events that ask for a reload wait this long for more of their kind.
    Ms chatRefreshDebounce{300};
    Ms boardRefreshDebounce{350};
    Ms fullRefreshDebounce{450};
    // Somebody who stopped sending typing events stops showing as typing.
    Ms typingExpiry{4000};
    // A request that transfers nothing for this long fails as a transport error.
    Ms requestTimeout{60000};
    // The QR sign-in session's status is asked for at this interval.
    Ms qrPollInterval{2000};
    // A start-up that failed is tried again after this, then after twice as long each
    // time, up to the longest interval.
    Ms startupRetryFirst{2000};
    Ms startupRetryLongest{30000};
    // A message whose answer never came is looked for in its chat; while the server cannot
    // be asked, again after this, then after twice as long each time, up to the longest.
    Ms sentCheckRetryFirst{2000};
    Ms sentCheckRetryLongest{30000};
    // How long a settled screen, with nothing typed or arriving, is watched for work it does
    // by itself (a layout, a paint): work it repeats more often than this shows within it.
    Ms restWindow{2000};
};
