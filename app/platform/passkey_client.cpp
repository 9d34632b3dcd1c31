/*
 * Answers passkey requests without an authenticator: the desktop client fails each one with a
 * fixed text, and the fake returns whatever result or error has been set on it.
 */
#include "platform/passkey_client.h"

QString DesktopPasskeyClient::unavailableText()
{
    return QStringLiteral("Passkeys are not available on this device. Sign in with the QR code "
                          "or your phone number instead.");
}

QCoro::Task<PasskeyAssertion> DesktopPasskeyClient::getAssertion(Json::Object)
{
    throw PasskeyError(unavailableText());
    // Never reached, but it makes the function a coroutine, so the error is thrown where the task
    // is awaited and not at the call.
    co_return {};
}

QCoro::Task<PasskeyAssertion> FakePasskeyClient::getAssertion(Json::Object request)
{
    lastRequest = std::move(request);
    if (error) {
        throw PasskeyError(*error);
    }
    co_return assertion;
}

QCoro::Task<PasskeyRegistration> DesktopPasskeyClient::createCredential(Json::Object)
{
    throw PasskeyError(creationUnavailableText());
    co_return {};
}

QString DesktopPasskeyClient::creationUnavailableText()
{
    return QStringLiteral("No passkey authenticator is available on this device.");
}

QCoro::Task<PasskeyRegistration> FakePasskeyClient::createCredential(Json::Object options)
{
    // Kept before the error check, so failed requests are listed too.
    registrationRequests.append(std::move(options));
    if (registrationError) {
        throw PasskeyError(*registrationError);
    }
    co_return registration;
}
