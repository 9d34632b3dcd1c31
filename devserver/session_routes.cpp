// Sign-in and sign-out: one-time codes (answered with "debug_code", as a test server
// does), registration, passkeys, logout and an administrator's impersonation.

#include "devserver/dev_routes.h"
#include "devserver/dev_server.h"

#include <QDateTime>
#include <QRandomGenerator>

namespace json = boost::json;

namespace {

using DevData::integer;
using DevData::str;
using DevData::text;

constexpr int kResendSeconds = 30;

QString randomId(const char *prefix)
{
    return QString::fromLatin1(prefix) +
           QString::number(QRandomGenerator::global()->generate64(), 16);
}

json::object *findByText(DevServer &server, std::string_view collection, std::string_view key,
                         const QString &value)
{
    for (json::value &item : server.collection(collection)) {
        if (item.is_object() && text(item.as_object(), key) == value) {
            return &item.as_object();
        }
    }
    return nullptr;
}

json::object *userByPhone(DevServer &server, const QString &phone)
{
    const auto digits = [](const QString &s) {
        QString out;
        for (QChar c : s) {
            if (c.isDigit()) {
                out += c;
            }
        }
        return out;
    };
    const QString wanted = digits(phone);
    for (json::value &user : server.collection("users")) {
        if (!wanted.isEmpty() && digits(text(user.as_object(), "phone")) == wanted) {
            return &user.as_object();
        }
    }
    return nullptr;
}

json::object signedIn(DevServer &server, qint64 userId)
{
    json::object answer;
    answer["token"] = str(server.issueToken(userId));
    answer["user"] = DevData::publicUser(*server.user(userId));
    return answer;
}

// The code request's challenge, checked against the code the user typed.
json::object *checkedChallenge(DevServer &server, const QString &challengeId, const QString &code,
                               std::optional<DevReply> &refusal)
{
    json::object *challenge = findByText(server, "otp_challenges", "id", challengeId);
    if (!challenge || challenge->at("used") == true) {
        refusal = DevReply::error(
            422, QStringLiteral("The verification code has expired. Request a new one."));
        return nullptr;
    }
    if (text(*challenge, "code") != code.trimmed()) {
        refusal = DevReply::error(422, QStringLiteral("The verification code is invalid."));
        return nullptr;
    }
    return challenge;
}

} // namespace

void registerSessionRoutes(DevServer &server)
{
    server.route(
        QStringLiteral("POST"), QStringLiteral("/api/auth/otp/request"),
        [&server](DevRequest &r) {
            const json::object body = r.json();
            const QString phone = text(body, "phone").trimmed();
            const QString purpose =
                body.contains("purpose") ? text(body, "purpose") : QStringLiteral("login");
            if (phone.isEmpty()) {
                return DevReply::error(422, QStringLiteral("The phone field is required."));
            }
            if (text(body, "device_id").isEmpty()) {
                return DevReply::error(422, QStringLiteral("The device id field is required."));
            }
            const QString riskId = text(body, "risk_challenge_id");
            if (!riskId.isEmpty()) {
                const json::object *risk = findByText(server, "risk_challenges", "id", riskId);
                if (!risk || text(*risk, "status") != QLatin1String("passed")) {
                    return DevReply::error(
                        422, QStringLiteral("The security check has not been passed."));
                }
            }
            json::object *user = userByPhone(server, phone);
            if (purpose == QLatin1String("registration") && user) {
                return DevReply::error(422,
                                       QStringLiteral("This phone number is already registered."));
            }
            if (purpose != QLatin1String("registration") && !user) {
                return DevReply::error(422, QStringLiteral("No account uses this phone number."));
            }
            const QString code = QStringLiteral("%1").arg(
                QRandomGenerator::global()->bounded(1000000), 6, 10, QLatin1Char('0'));
            json::object challenge;
            challenge["id"] = str(randomId("otp_"));
            challenge["phone"] = str(phone);
            challenge["purpose"] = str(purpose);
            challenge["code"] = str(code);
            challenge["user_id"] = user ? json::value(user->at("id")) : json::value(nullptr);
            challenge["used"] = false;
            server.collection("otp_challenges").push_back(challenge);

            json::object answer;
            answer["challenge_id"] = challenge["id"];
            answer["debug_code"] = str(code);
            answer["resend_available_at"] =
                str(QDateTime::currentDateTimeUtc().addSecs(kResendSeconds).toString(Qt::ISODate));
            answer["retry_after_seconds"] = kResendSeconds;
            return DevReply::json(answer);
        },
        false);

    server.route(
        QStringLiteral("GET"), QStringLiteral("/api/auth/otp/risk-challenges/{id}"),
        [&server](DevRequest &r) {
            const json::object *risk =
                findByText(server, "risk_challenges", "id", r.params.value(QStringLiteral("id")));
            if (!risk) {
                return DevReply::error(404, QStringLiteral("Not found."));
            }
            json::object answer;
            answer["status"] = risk->at("status");
            return DevReply::json(answer);
        },
        false);

    server.route(
        QStringLiteral("POST"), QStringLiteral("/api/auth/otp/verify"),
        [&server](DevRequest &r) {
            const json::object body = r.json();
            std::optional<DevReply> refusal;
            json::object *challenge =
                checkedChallenge(server, text(body, "challenge_id"), text(body, "code"), refusal);
            if (!challenge) {
                return *refusal;
            }
            const std::optional<qint64> userId = integer(*challenge, "user_id");
            if (!userId || !server.user(*userId)) {
                return DevReply::error(422, QStringLiteral("No account uses this phone number."));
            }
            const json::object &user = *server.user(*userId);
            if (user.contains("two_factor_enabled") && user.at("two_factor_enabled") == true) {
                const QString given = text(body, "two_factor_code");
                if (given.isEmpty()) {
                    return DevReply::error(422, QStringLiteral("Two-factor code required."));
                }
                const json::value &codes = server.data()["two_factor_codes"];
                const json::value *expected =
                    codes.is_object() ? codes.as_object().if_contains(std::to_string(*userId))
                                      : nullptr;
                if (!expected || !expected->is_string() ||
                    QString::fromUtf8(expected->get_string().c_str()) != given) {
                    return DevReply::error(422, QStringLiteral("The two-factor code is invalid."));
                }
            }
            (*challenge)["used"] = true;
            return DevReply::json(signedIn(server, *userId));
        },
        false);

    server.route(
        QStringLiteral("POST"), QStringLiteral("/api/auth/register"),
        [&server](DevRequest &r) {
            const json::object body = r.json();
            std::optional<DevReply> refusal;
            json::object *challenge = checkedChallenge(server, text(body, "otp_challenge_id"),
                                                       text(body, "otp_code"), refusal);
            if (!challenge) {
                return *refusal;
            }
            if (text(*challenge, "purpose") != QLatin1String("registration")) {
                return DevReply::error(422, QStringLiteral("Request a registration code first."));
            }
            const QString name = text(body, "name").trimmed();
            const json::object *company =
                body.if_contains("company") ? body.at("company").if_object() : nullptr;
            const QString companyName =
                company ? text(*company, "company_name").trimmed() : QString();
            if (name.isEmpty()) {
                return DevReply::error(422, QStringLiteral("The name field is required."));
            }
            if (companyName.isEmpty()) {
                return DevReply::error(422, QStringLiteral("The company name field is required."));
            }
            qint64 companyId = 100;
            for (const json::value &u : server.collection("users")) {
                if (const json::object *c = u.as_object().at("company").if_object()) {
                    companyId = std::max(companyId, integer(*c, "id").value_or(0) + 1);
                }
            }
            const qint64 userId = server.nextId("users");
            json::object newCompany;
            newCompany["id"] = companyId;
            newCompany["company_name"] = str(companyName);
            newCompany["country"] = str(text(*company, "country"));
            newCompany["city"] = str(text(*company, "city"));
            newCompany["verification_level"] = "bronze";
            newCompany["verification_status"] = "pending";
            newCompany["documents"] = json::array();
            json::object user;
            user["id"] = userId;
            user["name"] = str(name);
            user["email"] = "";
            user["phone"] = str(text(*challenge, "phone"));
            user["user_type"] = str(text(body, "user_type"));
            user["company_role_label"] = "Owner";
            user["company_permissions"] =
                json::array{"company.posts.manage_all", "company.members.manage"};
            user["two_factor_enabled"] = false;
            user["must_reset_password"] = false;
            user["company"] = std::move(newCompany);
            server.collection("users").push_back(std::move(user));
            (*challenge)["used"] = true;
            return DevReply::json(signedIn(server, userId), 201);
        },
        false);

    server.route(
        QStringLiteral("POST"), QStringLiteral("/api/auth/passkeys/options"),
        [&server](DevRequest &) {
            json::object challenge;
            challenge["id"] = str(randomId("pkc_"));
            challenge["challenge"] = str(QString::fromLatin1(
                QByteArray::number(QRandomGenerator::global()->generate64(), 16)
                    .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)));
            server.collection("passkey_challenges").push_back(challenge);
            json::object options;
            options["challenge"] = challenge["challenge"];
            options["rpId"] = "127.0.0.1";
            options["timeout"] = 60000;
            options["userVerification"] = "preferred";
            options["allowCredentials"] = json::array();
            json::object answer;
            answer["options"] = std::move(options);
            answer["challenge_id"] = challenge["id"];
            return DevReply::json(answer);
        },
        false);

    server.route(
        QStringLiteral("POST"), QStringLiteral("/api/auth/passkeys/verify"),
        [&server](DevRequest &r) {
            const json::object body = r.json();
            json::object *challenge =
                findByText(server, "passkey_challenges", "id", text(body, "challenge_id"));
            if (!challenge || challenge->contains("used")) {
                return DevReply::error(422, QStringLiteral("The passkey challenge has expired."));
            }
            const json::object *credential =
                body.contains("credential") ? body.at("credential").if_object() : nullptr;
            const json::object *passkey =
                credential
                    ? findByText(server, "passkeys", "credential_id", text(*credential, "id"))
                    : nullptr;
            if (!passkey) {
                return DevReply::error(422, QStringLiteral("This passkey is not registered."));
            }
            (*challenge)["used"] = true;
            return DevReply::json(signedIn(server, integer(*passkey, "user_id").value_or(0)));
        },
        false);

    server.route(QStringLiteral("POST"), QStringLiteral("/api/auth/logout"),
                 [&server](DevRequest &r) {
                     server.revokeToken(DevData::bearer(r));
                     json::object answer;
                     answer["message"] = "Signed out.";
                     return DevReply::json(answer);
                 });

    server.route(
        QStringLiteral("POST"), QStringLiteral("/api/admin/users/{id}/impersonate"),
        [&server](DevRequest &r) {
            const json::object &admin = *server.user(*r.userId);
            if (text(admin, "user_type") != QLatin1String("admin")) {
                return DevReply::error(403, QStringLiteral("This action is unauthorized."));
            }
            bool ok = false;
            const qint64 targetId = r.params.value(QStringLiteral("id")).toLongLong(&ok);
            const json::object *target = ok ? server.user(targetId) : nullptr;
            if (!target) {
                return DevReply::error(404, QStringLiteral("Not found."));
            }
            if (text(*target, "user_type") == QLatin1String("admin") || targetId == *r.userId) {
                return DevReply::error(422,
                                       QStringLiteral("Staff accounts cannot be impersonated."));
            }
            const json::object body = r.json();
            const QString reason = text(body, "reason").trimmed();
            if (reason.isEmpty()) {
                return DevReply::error(422, QStringLiteral("The reason field is required."));
            }
            const QString token = server.issueToken(targetId);
            json::object record;
            record["token"] = str(token);
            record["admin_id"] = *r.userId;
            server.collection("impersonations").push_back(record);

            json::object impersonation;
            impersonation["admin_name"] = admin.at("name");
            impersonation["reason"] = str(reason);
            impersonation["expires_at"] =
                str(QDateTime::currentDateTimeUtc().addSecs(30 * 60).toString(Qt::ISODate));
            json::object answer;
            answer["token"] = str(token);
            answer["impersonation"] = std::move(impersonation);
            answer["user"] = DevData::publicUser(*target);
            return DevReply::json(answer);
        });

    server.route(QStringLiteral("POST"), QStringLiteral("/api/auth/impersonation/end"),
                 [&server](DevRequest &r) {
                     const QString token = DevData::bearer(r);
                     if (!findByText(server, "impersonations", "token", token)) {
                         return DevReply::error(
                             409, QStringLiteral("This session is not an impersonation."));
                     }
                     server.revokeToken(token);
                     json::object answer;
                     answer["message"] = "Impersonation ended.";
                     return DevReply::json(answer);
                 });
}
