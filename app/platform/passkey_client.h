#pragma once

// The platform's passkey (WebAuthn) authenticator. The request is a WebAuthn assertion
// request in its standard JSON form ("challenge", "rpId", "timeout", "userVerification",
// "allowCredentials"); the result is the assertion the user's authenticator signed.

#include "core/errors.h"
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

struct PasskeyAssertion
{
    QString id;
    QString rawId;
    QString clientDataJson;
    QString authenticatorData;
    QString signature;
    // Empty when the authenticator returned none.
    QString userHandle;
};

// No authenticator could be asked, or the user cancelled. Shown as its text.
class PasskeyError : public VarnelError
{
public:
    using VarnelError::VarnelError;
};

class PasskeyClient
{
public:
    virtual ~PasskeyClient() = default;
    virtual QCoro::Task<PasskeyAssertion> getAssertion(Json::Object request) = 0;
};

// This desktop has no platform passkey authenticator: every request fails with a
// PasskeyError saying so.
class DesktopPasskeyClient : public PasskeyClient
{
public:
    QCoro::Task<PasskeyAssertion> getAssertion(Json::Object request) override;

    static QString unavailableText();
};

// For tests: answers with `assertion`, or fails with `error` when it is set, and keeps
// the last request.
class FakePasskeyClient : public PasskeyClient
{
public:
    QCoro::Task<PasskeyAssertion> getAssertion(Json::Object request) override;

    PasskeyAssertion assertion;
    std::optional<QString> error;
    std::optional<Json::Object> lastRequest;
};
