// Sign-in and sign-out: one-time codes (answered with "debug_code", as a test server
// does), registration, passkeys, logout and an administrator's impersonation.

#include "devserver/admin_seed.h"
#include "devserver/dev_routes.h"
#include "devserver/dev_server.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <algorithm>

namespace json = boost::json;

namespace SessionRoutes {

using DevData::integer;
using DevData::str;
using DevData::text;

namespace {

constexpr int kResendSeconds = 30;

// Up to 16 hex digits follow the prefix, without leading zeros, so the length varies. Nothing
// checks the id against those already stored; uniqueness rests on the 64 random bits. The prefix
// tells the kinds apart: "otp_" for codes, "rc_" for security checks, "pkc_" for passkey sign-in.
QString randomChallengeId(const char *prefix)
{
    return QString::fromLatin1(prefix) +
           QString::number(QRandomGenerator::global()->generate64(), 16);
}

// A generated member becomes a full user the first time a session is opened for them, so
// that every route that reads the signed-in user finds them.
const json::object *signInAble(DevServer &server, qint64 id)
{
    // Someone who is already a full user is returned as they are, so calling this again for the
    // same id moves nothing.
    if (const json::object *user = server.user(id)) {
        return user;
    }
    json::array &people = server.collection("admin_people");
    for (auto it = people.begin(); it != people.end(); ++it) {
        if (integer(it->as_object(), "id") == id) {
            // The record is taken out before its slot is erased, because erasing invalidates the
            // iterator; the loop is left right after for the same reason.
            json::value moved = std::move(*it);
            people.erase(it);
            // Growing the list can move every user in it, so pointers to users taken before this
            // call are no longer good. That is why the result is looked up again and not kept from
            // here.
            server.collection("users").push_back(std::move(moved));
            return server.user(id);
        }
    }
    return nullptr;
}

// Returns the first match as a pointer into the stored array, so changes made through it are kept.
// It holds only until an item is added to or removed from that collection. Comparison is exact,
// case included.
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

// Compares digits only, so "+49 12-34" finds a user stored as "491234", while "0049 1234" does
// not. It searches just the full users; a generated member still in "admin_people" is not found by
// phone.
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
        // A phone without a single digit finds nobody; without this test it would match the first
        // user whose own phone has no digits.
        if (!wanted.isEmpty() && digits(text(user.as_object(), "phone")) == wanted) {
            return &user.as_object();
        }
    }
    return nullptr;
}

// The form in which numbers are kept in "otp_requests" and "risk_challenges". Both writing and
// counting go through it, so "+1 555" and "1555" share one count.
QString digitsOf(const QString &s)
{
    QString out;
    for (QChar c : s) {
        if (c.isDigit()) {
            out += c;
        }
    }
    return out;
}

// How strictly code requests are rationed. In-process servers hand out codes freely unless
// a test sets "otp_policy" {"enforce": true, ...}; the demo server always rations them.
struct OtpPolicy
{
    // Decides only whether requests are refused. The resend wait below is reported to the client
    // even when this is false.
    bool enforced = false;
    // Wait between two codes for one number and purpose.
    qint64 resendSeconds = kResendSeconds;
    // Codes for one number after which a security check is asked for.
    qint64 securityCheckAfter = 3;
    // How long a security check can be passed.
    qint64 securityCheckSeconds = 300;
};

// Built anew for each code request, so a changed "otp_policy" takes effect at the next one.
// Defaults come first, then demoMode, then the stored settings, which have the last word: a stored
// "enforce" of false switches rationing off on the demo server too.
OtpPolicy otpPolicy(DevServer &server)
{
    OtpPolicy policy;
    policy.enforced = server.demoMode;
    const json::value *stored = server.data().if_contains("otp_policy");
    if (!stored || !stored->is_object()) {
        return policy;
    }
    const json::object &settings = stored->get_object();
    // Only a JSON true or false counts; an "enforce" of 1 or "yes" is passed over and the value
    // from demoMode stays.
    if (const json::value *enforce = settings.if_contains("enforce");
        enforce && enforce->is_bool()) {
        policy.enforced = enforce->get_bool();
    }
    // A setting that is left out keeps its default. With {"enforce": true, "resend_seconds": 5}
    // the wait is 5 seconds, while the security check still comes after 3 codes and can be passed
    // for 300 seconds.
    policy.resendSeconds = integer(settings, "resend_seconds").value_or(policy.resendSeconds);
    policy.securityCheckAfter =
        integer(settings, "security_check_after").value_or(policy.securityCheckAfter);
    policy.securityCheckSeconds =
        integer(settings, "security_check_seconds").value_or(policy.securityCheckSeconds);
    return policy;
}

// "pending" turns "expired" once the check's time is up.
QString riskStatus(json::object &risk)
{
    // A check stored without a status counts as pending.
    QString status = text(risk, "status");
    if (status.isEmpty()) {
        status = QStringLiteral("pending");
    }
    const std::optional<qint64> expiresAt = integer(risk, "expires_at_ms");
    // No timer runs: the expiry is found out when somebody asks, and is then written back so that
    // it lasts. Only a pending check can expire; one that was passed in time stays passed however
    // late the code is requested.
    if (status == QLatin1String("pending") && expiresAt &&
        QDateTime::currentMSecsSinceEpoch() >= *expiresAt) {
        status = QStringLiteral("expired");
        risk["status"] = "expired";
    }
    return status;
}

// Removes the number's entries for all purposes. Since antiSpamRefusal takes both the count and
// the time of the last code from these entries, the resend wait goes away along with the count.
void forgetCodeRequests(DevServer &server, const QString &phone)
{
    json::array &sent = server.collection("otp_requests");
    const QString digits = digitsOf(phone);
    json::array kept;
    for (json::value &entry : sent) {
        if (!entry.is_object() || text(entry.as_object(), "phone") != digits) {
            kept.push_back(entry);
        }
    }
    sent = std::move(kept);
}

// The refusal of a request that comes too soon after the last code, or one code too many
// for the number (then a security check is asked for); none when the code may go out.
std::optional<DevReply> antiSpamRefusal(DevServer &server, const OtpPolicy &policy,
                                        const QString &phone, const QString &purpose)
{
    const QString digits = digitsOf(phone);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    qint64 count = 0;
    std::optional<qint64> last;
    for (const json::value &entry : server.collection("otp_requests")) {
        if (!entry.is_object() || text(entry.as_object(), "phone") != digits) {
            continue;
        }
        // The count covers the number's codes for every purpose, but the wait looks only at codes
        // for the same one: a login code sent a moment ago does not delay a registration code, yet
        // it brings the security check nearer. Entries do not age out here; they count until a
        // passed check clears them.
        ++count;
        if (text(entry.as_object(), "purpose") == purpose) {
            last = std::max(last.value_or(0), integer(entry.as_object(), "at").value_or(0));
        }
    }
    // The wait is tested before the count, so a request that is merely too early gets its waiting
    // time and creates no security check.
    if (last && now - *last < policy.resendSeconds * 1000) {
        const qint64 availableAt = *last + policy.resendSeconds * 1000;
        json::object answer;
        answer["message"] = "Please wait before requesting another code.";
        // Rounded up, so that a client that waits this long does not come back too early. With a
        // 30-second wait, a code sent at 100000 ms and a request at 112500 ms, 17500 ms remain,
        // and (17500 + 999) / 1000 gives 18 seconds, not 17.
        answer["retry_after_seconds"] = (availableAt - now + 999) / 1000;
        answer["resend_available_at"] =
            str(QDateTime::fromMSecsSinceEpoch(availableAt, Qt::UTC).toString(Qt::ISODate));
        return DevReply::json(answer, 429);
    }
    // The count holds codes already sent: with a limit of 3, the first three go out and the fourth
    // request is refused.
    if (count < policy.securityCheckAfter) {
        return std::nullopt;
    }
    // Each refusal makes a new check of its own with its own expiry. The client opens its page,
    // has it passed, and then repeats the code request with this id as "risk_challenge_id".
    json::object risk;
    risk["id"] = str(randomChallengeId("rc_"));
    risk["phone"] = str(digits);
    risk["status"] = "pending";
    risk["expires_at_ms"] = now + policy.securityCheckSeconds * 1000;
    const QString id = text(risk, "id");
    server.collection("risk_challenges").push_back(risk);
    json::object antiSpam;
    antiSpam["action"] = "turnstile_required";
    antiSpam["risk_challenge_id"] = str(id);
    antiSpam["risk_challenge_page_url"] =
        str(server.origin() + QStringLiteral("/security-check/") + id);
    json::object answer;
    answer["message"] = "Too many codes were requested for this number.";
    answer["anti_spam"] = std::move(antiSpam);
    return DevReply::json(answer, 429);
}

// The message is escaped before it goes into the page. The form names no action, so the browser
// posts it to the page's own address, which the POST route for "/security-check/{id}" answers.
DevReply securityCheckPage(int status, const QString &message, bool withButton = false)
{
    QString page = QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\">"
                                  "<title>Varnel security check</title></head>"
                                  "<body style=\"font-family:sans-serif;margin:48px\">"
                                  "<h1>Varnel security check</h1><p>") +
                   message.toHtmlEscaped() + QStringLiteral("</p>");
    if (withButton) {
        page += QStringLiteral("<form method=\"post\"><button type=\"submit\">Continue"
                               "</button></form>");
    }
    page += QStringLiteral("</body></html>");
    DevReply reply;
    reply.status = status;
    reply.body = page.toUtf8();
    reply.contentType = "text/html; charset=utf-8";
    return reply;
}

// The user must already be in the data, because the result of server.user is read without a test.
// A caller that has just added a user has to do so before calling this.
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
    // Either a challenge is returned or refusal is filled in, and callers rely on that when they
    // read refusal after a null result. The challenge is not marked used here: each route does so
    // after its own checks, so a request refused for another reason can be repeated with the same
    // code.
    json::object *challenge = findByText(server, "otp_challenges", "id", challengeId);
    // "used" is read with at(), which throws if the field is missing, so whoever stores a
    // challenge has to write it from the start, as the request route does. An unknown id and a
    // used challenge get the same answer.
    if (!challenge || challenge->at("used") == true) {
        refusal = DevReply::error(
            422, QStringLiteral("The verification code has expired. Request a new one."));
        return nullptr;
    }
    // Blanks around the typed code are forgiven, but the comparison is by text, so "42" does not
    // stand for "000042".
    if (text(*challenge, "code") != code.trimmed()) {
        refusal = DevReply::error(422, QStringLiteral("The verification code is invalid."));
        return nullptr;
    }
    return challenge;
}

} // namespace

} // namespace SessionRoutes

// The handlers keep a reference to the server, so it has to outlive its routes. Routes that must
// work before sign-in pass false as the last argument, and their handlers do not touch r.userId; a
// handler that needs the signed-in user must leave that argument out, as the impersonation route
// does.
void registerSessionRoutes(DevServer &server)
{
    using namespace SessionRoutes;

    server.route(
        QStringLiteral("POST"), QStringLiteral("/api/auth/otp/request"),
        [&server](DevRequest &r) {
            const json::object body = r.json();
            const QString phone = text(body, "phone").trimmed();
            // A missing purpose means login. Any text is taken, but only "registration" is treated
            // differently below.
            const QString purpose =
                body.contains("purpose") ? text(body, "purpose") : QStringLiteral("login");
            if (phone.isEmpty()) {
                return DevReply::error(422, QStringLiteral("The phone field is required."));
            }
            if (text(body, "device_id").isEmpty()) {
                return DevReply::error(422, QStringLiteral("The device id field is required."));
            }
            const QString riskId = text(body, "risk_challenge_id");
            json::object *risk = nullptr;
            if (!riskId.isEmpty()) {
                // The check must exist, have been passed and not have been spent. It is only
                // looked at here and marked used further down, after the phone has been checked
                // too, so a request refused in between does not cost the user the check.
                risk = findByText(server, "risk_challenges", "id", riskId);
                if (!risk || riskStatus(*risk) != QLatin1String("passed") ||
                    risk->contains("used")) {
                    return DevReply::error(
                        422, QStringLiteral("The security check has not been passed."));
                }
            }
            json::object *user = userByPhone(server, phone);
            // Registration needs a number that no user has; every other purpose needs one that
            // belongs to a user. After these two tests, user is null exactly when the purpose is
            // registration.
            if (purpose == QLatin1String("registration") && user) {
                return DevReply::error(422,
                                       QStringLiteral("This phone number is already registered."));
            }
            if (purpose != QLatin1String("registration") && !user) {
                return DevReply::error(422, QStringLiteral("No account uses this phone number."));
            }
            const OtpPolicy policy = otpPolicy(server);
            if (risk) {
                // A passed check is good for one code and starts the count again.
                (*risk)["used"] = true;
                // Must come before the new request is recorded below, so that the code now going
                // out is the first of the new count.
                forgetCodeRequests(server, phone);
            } else if (policy.enforced) {
                if (std::optional<DevReply> refusal =
                        antiSpamRefusal(server, policy, phone, purpose)) {
                    // Returning here leaves no trace in "otp_requests", so a refused attempt
                    // neither prolongs the wait nor adds to the count.
                    return *refusal;
                }
            }
            // Any number from 0 to 999999, padded to six digits: 42 becomes "000042". It is stored
            // and compared as text, so the zeros count.
            const QString code = QStringLiteral("%1").arg(
                QRandomGenerator::global()->bounded(1000000), 6, 10, QLatin1Char('0'));
            json::object challenge;
            challenge["id"] = str(randomChallengeId("otp_"));
            challenge["phone"] = str(phone);
            challenge["purpose"] = str(purpose);
            challenge["code"] = str(code);
            // Null for a registration, as there is no account yet. The verify route refuses a
            // challenge without a user id, so a registration code can only be spent on the
            // register route.
            challenge["user_id"] = user ? json::value(user->at("id")) : json::value(nullptr);
            challenge["used"] = false;
            server.collection("otp_challenges").push_back(challenge);
            // Recorded whether or not codes are rationed, so requests made before a test turns
            // "enforce" on count as well. The phone is stored as digits only, the form the
            // counting compares.
            json::object sent;
            sent["phone"] = str(digitsOf(phone));
            sent["purpose"] = str(purpose);
            sent["at"] = QDateTime::currentMSecsSinceEpoch();
            server.collection("otp_requests").push_back(std::move(sent));

            json::object answer;
            answer["challenge_id"] = challenge["id"];
            answer["debug_code"] = str(code);
            // Sent even when rationing is off, so the client gets the same fields and can show its
            // countdown in either case.
            answer["resend_available_at"] = str(QDateTime::currentDateTimeUtc()
                                                    .addSecs(policy.resendSeconds)
                                                    .toString(Qt::ISODate));
            answer["retry_after_seconds"] = policy.resendSeconds;
            return DevReply::json(answer);
        },
        false);

    server.route(
        QStringLiteral("GET"), QStringLiteral("/api/auth/otp/risk-challenges/{id}"),
        [&server](DevRequest &r) {
            json::object *risk =
                findByText(server, "risk_challenges", "id", r.params.value(QStringLiteral("id")));
            if (!risk) {
                return DevReply::error(404, QStringLiteral("Not found."));
            }
            json::object answer;
            // Asking for the status can change it: riskStatus stores "expired" when it finds the
            // time is up.
            answer["status"] = str(riskStatus(*risk));
            return DevReply::json(answer);
        },
        false);

    // The browser page of the security check: a button that passes it.
    server.route(
        QStringLiteral("GET"), QStringLiteral("/security-check/{id}"),
        [&server](DevRequest &r) {
            json::object *risk =
                findByText(server, "risk_challenges", "id", r.params.value(QStringLiteral("id")));
            if (!risk) {
                return securityCheckPage(404,
                                         QStringLiteral("This security check does not exist."));
            }
            // Opening the page does not pass the check; the button's POST does. The button is
            // therefore shown only while the check is pending, not once it is expired or passed.
            const QString status = riskStatus(*risk);
            if (status == QLatin1String("expired")) {
                return securityCheckPage(
                    410, QStringLiteral("This security check has expired. Request a "
                                        "new code in Varnel."));
            }
            if (status == QLatin1String("passed")) {
                return securityCheckPage(
                    200, QStringLiteral("Security check passed. Return to Varnel."));
            }
            return securityCheckPage(
                200, QStringLiteral("Confirm that you asked Varnel for a sign-in code."), true);
        },
        false);
    server.route(
        QStringLiteral("POST"), QStringLiteral("/security-check/{id}"),
        [&server](DevRequest &r) {
            json::object *risk =
                findByText(server, "risk_challenges", "id", r.params.value(QStringLiteral("id")));
            if (!risk) {
                return securityCheckPage(404,
                                         QStringLiteral("This security check does not exist."));
            }
            // An expired check cannot be passed any more; the user has to ask for a code again and
            // gets a new one. Posting twice does no harm: the status is set to "passed" again, and
            // a "used" mark already on the check stays.
            if (riskStatus(*risk) == QLatin1String("expired")) {
                return securityCheckPage(
                    410, QStringLiteral("This security check has expired. Request a "
                                        "new code in Varnel."));
            }
            (*risk)["status"] = "passed";
            return securityCheckPage(200,
                                     QStringLiteral("Security check passed. Return to Varnel."));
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
            // Catches registration challenges, whose user id is null, and users who are no longer
            // in the data. Past this point server.user gives a user, on which signedIn depends.
            if (!userId || !server.user(*userId)) {
                return DevReply::error(422, QStringLiteral("No account uses this phone number."));
            }
            const json::object &user = *server.user(*userId);
            if (user.contains("two_factor_enabled") && user.at("two_factor_enabled") == true) {
                const QString given = text(body, "two_factor_code");
                // The challenge is still unused at this point, so the client can ask for the
                // second code and send the same request again with "two_factor_code" added,
                // without a new one-time code.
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
            // The same check as at sign-in, but under other field names: "otp_challenge_id" and
            // "otp_code".
            json::object *challenge = checkedChallenge(server, text(body, "otp_challenge_id"),
                                                       text(body, "otp_code"), refusal);
            if (!challenge) {
                return *refusal;
            }
            // Codes for other purposes go to numbers that already have an account; accepting one
            // here would make a second account with the same phone.
            if (text(*challenge, "purpose") != QLatin1String("registration")) {
                return DevReply::error(422, QStringLiteral("Request a registration code first."));
            }
            const QString name = text(body, "name").trimmed();
            // Presence is tested first because at() throws on a missing key. A "company" that is
            // not an object gives a null pointer, just like a missing one.
            const json::object *company =
                body.if_contains("company") ? body.at("company").if_object() : nullptr;
            const QString companyName =
                company ? text(*company, "company_name").trimmed() : QString();
            if (name.isEmpty()) {
                return DevReply::error(422, QStringLiteral("The name field is required."));
            }
            // This also covers a null company, whose name was set to empty above, so company can
            // be read without a test from here on.
            if (companyName.isEmpty()) {
                return DevReply::error(422, QStringLiteral("The company name field is required."));
            }
            // One more than the highest company id, but at least 100: companies 100 and 104 give
            // 105, while a lone company 7 still gives 100. The loop reads "company" with at(),
            // which throws if the key is missing, so every user record needs it, even if it is
            // null.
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
            // Taken from the challenge and not from the request body, so the account gets the very
            // number that the code was requested for.
            user["phone"] = str(text(*challenge, "phone"));
            user["user_type"] = str(text(body, "user_type"));
            user["company_role_label"] = "Owner";
            user["company_permissions"] =
                json::array{"company.posts.manage_all", "company.members.manage"};
            user["two_factor_enabled"] = false;
            user["must_reset_password"] = false;
            user["company"] = std::move(newCompany);
            // Adding a user can move the others, so no pointer to a user may be used across this
            // line. The challenge lives in another collection and can still be marked used after
            // it.
            server.collection("users").push_back(std::move(user));
            (*challenge)["used"] = true;
            return DevReply::json(signedIn(server, userId), 201);
        },
        false);

    server.route(
        QStringLiteral("POST"), QStringLiteral("/api/auth/passkeys/options"),
        [&server](DevRequest &) {
            // Nobody is signed in yet, so unlike a registration challenge this one carries no user
            // id; the user is found later through the passkey.
            json::object challenge;
            challenge["id"] = str(randomChallengeId("pkc_"));
            challenge["challenge"] = str(QString::fromLatin1(
                QByteArray::number(QRandomGenerator::global()->generate64(), 16)
                    .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)));
            server.collection("passkey_challenges").push_back(challenge);
            json::object options;
            options["challenge"] = challenge["challenge"];
            options["rpId"] = "127.0.0.1";
            options["timeout"] = 60000;
            options["userVerification"] = "preferred";
            // An empty list names no particular passkey, so the authenticator may offer those it
            // holds for this rpId, and the user need not type a name or phone first.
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
            // Here the mere presence of "used" counts, since the options route stores the
            // challenge without it. One-time code challenges differ: they carry "used" from the
            // start, and its value is tested.
            if (!challenge || challenge->contains("used")) {
                return DevReply::error(422, QStringLiteral("The passkey challenge has expired."));
            }
            const json::object *credential =
                body.contains("credential") ? body.at("credential").if_object() : nullptr;
            // Looks for the "credential_id" that the register route in security_routes.cpp stored.
            // If none matches, the challenge is left unused and can be tried again with another
            // passkey.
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
                     // Only the token sent with this request is handed over for revoking, not the
                     // user's id.
                     server.revokeToken(DevData::bearer(r));
                     json::object answer;
                     answer["message"] = "Signed out.";
                     return DevReply::json(answer);
                 });

    server.route(
        QStringLiteral("POST"), QStringLiteral("/api/admin/users/{id}/impersonate"),
        [&server](DevRequest &r) {
            // The generated members are made before anything here points into the data.
            AdminSeed::ensure(server);
            // A copy: opening a generated member's session grows the users' list.
            const json::object admin = *server.user(*r.userId);
            if (text(admin, "user_type") != QLatin1String("admin")) {
                return DevReply::error(403, QStringLiteral("This action is unauthorized."));
            }
            const std::optional<qint64> targetPathId = DevData::pathId(r);
            const json::object *target =
                targetPathId ? DevData::consolePerson(server, *targetPathId) : nullptr;
            // A path without a usable id and an id that belongs to nobody get the same answer.
            if (!target) {
                return DevReply::error(404, QStringLiteral("Not found."));
            }
            const qint64 targetId = *targetPathId;
            // Other administrators and the caller's own account are ruled out before the reason
            // and the code are looked at.
            if (text(*target, "user_type") == QLatin1String("admin") || targetId == *r.userId) {
                return DevReply::error(422,
                                       QStringLiteral("Staff accounts cannot be impersonated."));
            }
            const json::object body = r.json();
            const QString reason = text(body, "reason").trimmed();
            if (reason.isEmpty()) {
                return DevReply::error(422, QStringLiteral("The reason field is required."));
            }
            // The staff member's own current two-step code, as the real server asks.
            const QString code = text(body, "two_factor_code").trimmed();
            if (code.isEmpty()) {
                return DevData::invalid(QStringLiteral("two_factor_code"),
                                        QStringLiteral("The two factor code field is required."));
            }
            // The code is checked for the administrator's id, not the target's. This is the last
            // refusal, and all of them come before signInAble, so a refused request moves no
            // member and issues no token.
            if (!DevData::ownTwoFactorCodeMatches(server, *r.userId, code)) {
                return DevData::invalid(QStringLiteral("two_factor_code"),
                                        QStringLiteral("The two factor code is invalid."));
            }
            // The pointer has to be fetched again: for a generated member the record was just
            // moved from "admin_people" to the users, and the old pointer leads to a removed item.
            // The result is read below without a test, so whoever consolePerson finds must be in
            // one of these two lists.
            target = signInAble(server, targetId);
            // Issued for the target, so requests that carry this token act as that person. The
            // administrator's own token is not touched and stays good.
            const QString token = server.issueToken(targetId);
            // Ties the token to the administrator. The route that ends an impersonation knows such
            // a session by this record alone.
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
                     // An ordinary session has no such record, so it gets 409 and stays signed in;
                     // logout is the way to end it.
                     if (!findByText(server, "impersonations", "token", token)) {
                         return DevReply::error(
                             409, QStringLiteral("This session is not an impersonation."));
                     }
                     // Revokes just the token made for the impersonation, so the administrator can
                     // carry on with the session they had before.
                     server.revokeToken(token);
                     json::object answer;
                     answer["message"] = "Impersonation ended.";
                     return DevReply::json(answer);
                 });
}
