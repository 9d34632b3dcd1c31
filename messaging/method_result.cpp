/*
 * Each factory starts from the default result and fills just the fields of its kind, so a success
 * has empty error texts and notImplemented is simply the default.
 */
#include "messaging/method_result.h"

MethodResult MethodResult::success(StandardValue value)
{
    MethodResult result;
    result.kind = Kind::Success;
    result.value = std::move(value);
    return result;
}

MethodResult MethodResult::error(QString code, QString message, StandardValue details)
{
    MethodResult result;
    result.kind = Kind::Error;
    result.errorCode = std::move(code);
    result.errorMessage = std::move(message);
    result.errorDetails = std::move(details);
    return result;
}

MethodResult MethodResult::notImplemented()
{
    return {};
}
