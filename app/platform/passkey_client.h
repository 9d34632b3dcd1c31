#pragma once

// The platform's passkey (WebAuthn) authenticator. The request is a WebAuthn assertion
// request in its standard JSON form ("challenge", "rpId", "timeout", "userVerification",
// "allowCredentials"); the result is the assertion the user's authenticator signed.

#include "base/errors.h"
#include "base/json.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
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

// A new credential made by the authenticator (WebAuthn registration response).
struct PasskeyRegistration
{
    QString id;
    QString rawId;
    QString clientDataJson;
    QString attestationObject;
    // Empty when the authenticator reported none.
    QStringList transports;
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
    // `options` are WebAuthn registration options in their JSON form ("challenge", "rp",
    // "user", "pubKeyCredParams", ...); the user confirms with the device's authenticator.
    virtual QCoro::Task<PasskeyRegistration> createCredential(Json::Object options) = 0;
};

// This desktop has no platform passkey authenticator: every request fails with a
// PasskeyError saying so.
class DesktopPasskeyClient : public PasskeyClient
{
public:
    QCoro::Task<PasskeyAssertion> getAssertion(Json::Object request) override;
    QCoro::Task<PasskeyRegistration> createCredential(Json::Object options) override;

    static QString unavailableText();
    static QString creationUnavailableText();
};

// For tests: answers with `assertion`, or fails with `error` when it is set, and keeps
// the last request.
class FakePasskeyClient : public PasskeyClient
{
public:
    QCoro::Task<PasskeyAssertion> getAssertion(Json::Object request) override;
    QCoro::Task<PasskeyRegistration> createCredential(Json::Object options) override;

    PasskeyAssertion assertion;
    std::optional<QString> error;
    std::optional<Json::Object> lastRequest;
    PasskeyRegistration registration;
    std::optional<QString> registrationError;
    QList<Json::Object> registrationRequests;
};
