#pragma once

#include "messaging/standard_value.h"

#include <QString>

// The answer to a method call: success with one value, an error with code, message and
// details, or "not implemented" (the empty reply, also what a channel without a handler
// answers).
struct MethodResult
{
    enum class Kind { Success, Error, NotImplemented };

    static MethodResult success(StandardValue value = {});
    static MethodResult error(QString code, QString message = {}, StandardValue details = {});
    static MethodResult notImplemented();

    bool isSuccess() const { return kind == Kind::Success; }
    bool isError() const { return kind == Kind::Error; }
    bool isNotImplemented() const { return kind == Kind::NotImplemented; }

    Kind kind = Kind::NotImplemented;
    StandardValue value;
    QString errorCode;
    QString errorMessage;
    StandardValue errorDetails;
};
