#pragma once

// Waiting for several requests that already run (started before the first is awaited, so
// they overlap): each is awaited in turn, so none is left running unawaited, and the first
// failure is the one kept.
//
//   std::vector<QCoro::Task<Json::Object>> requests;
//   requests.push_back(api.get(kPlans));
//   requests.push_back(api.get(kSubscription));
//   QCoro::Task<AwaitedReplies> waiting = awaitReplies(std::move(requests));
//   const AwaitedReplies replies = co_await std::move(waiting);

#include "base/json.h"

#include <QCoro/QCoroTask>
#include <exception>
#include <vector>

struct AwaitedReplies
{
    // One per request, in order; an empty object where the request failed.
    std::vector<Json::Object> values;
    std::exception_ptr failure;
};

QCoro::Task<AwaitedReplies> awaitReplies(std::vector<QCoro::Task<Json::Object>> requests);
