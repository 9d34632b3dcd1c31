/*
 * Turns a caught error into the text shown for it, chosen by its dynamic type; a failed refresh is
 * unwrapped to its cause.
 */
#include "base/errors.h"

// The base is initialised first, so the text is read before the parameter is moved from.
RefreshAfterActionError::RefreshAfterActionError(std::exception_ptr cause)
    : VarnelError(errorText(cause)), cause(std::move(cause))
{
}

QString errorText(const std::exception &error)
{
    if (auto refresh = dynamic_cast<const RefreshAfterActionError *>(&error)) {
        return errorText(refresh->cause);
    }
    if (auto api = dynamic_cast<const ApiException *>(&error)) {
        return api->message;
    }
    // Must precede the VarnelError case, which matches too and would lose the prefix.
    if (auto app = dynamic_cast<const AppException *>(&error)) {
        return QStringLiteral("Exception: ") + app->text;
    }
    if (auto own = dynamic_cast<const VarnelError *>(&error)) {
        return own->description();
    }
    return QString::fromUtf8(error.what());
}

QString errorText(std::exception_ptr error)
{
    if (!error) {
        return {};
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return errorText(e);
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}
