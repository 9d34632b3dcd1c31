/*
 * Turns a batch of request tasks into one result in which a failed request does not throw; the
 * failure kept is the lowest-indexed one, not the earliest in time.
 */
#include "core/api/await_replies.h"

QCoro::Task<AwaitedReplies> awaitReplies(std::vector<QCoro::Task<Json::Object>> requests)
{
    AwaitedReplies out;
    out.values.resize(requests.size());
    for (std::size_t i = 0; i < requests.size(); ++i) {
        try {
            out.values[i] = co_await std::move(requests[i]);
        } catch (...) {
            if (!out.failure) {
                out.failure = std::current_exception();
            }
        }
    }
    co_return out;
}
