// Two-step verification with an authenticator app (TOTP over HMAC-SHA1, 30-second steps,
// six digits), its recovery codes, and the user's passkeys.

#include "devserver/dev_routes.h"
#include "devserver/dev_server.h"

#include <QDateTime>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QUrl>

namespace json = boost::json;

namespace SecurityRoutes {

using DevData::integer;
using DevData::str;
using DevData::text;

namespace {

// Length of one time step in seconds: totpMatches divides the Unix time by it, so second 59 falls
// in step 1 and second 60 in step 2. The enable route writes the same 30 as plain text into the
// "period" of its otpauth URL, so the two have to change together.
constexpr qint64 kStepSeconds = 30;
constexpr int kRecoveryCodeCount = 8;

// Gathers five bits per letter in buffer and emits a byte as soon as eight have come in. Lower
// case is accepted; spaces, hyphens and "=" padding are skipped, and bits left over at the end
// that fill no byte are dropped. "MY" is 12 and 24, in bits 01100 11000: the first eight make 0x66
// and the last two are dropped.
QByteArray base32Decode(const QString &text)
{
    static const QByteArray alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    QByteArray out;
    quint32 buffer = 0;
    int bits = 0;
    for (const QChar c : text.toUpper()) {
        const int value = alphabet.indexOf(char(c.unicode()));
        if (value < 0) {
            continue;
        }
        // Bits already emitted are never cleared; they drift up and fall off the top of the 32-bit
        // buffer. Only the low "bits" bits count, at most 12 here, which is why the byte is masked
        // when it is taken out.
        buffer = (buffer << 5) | quint32(value);
        bits += 5;
        if (bits >= 8) {
            out.append(char((buffer >> (bits - 8)) & 0xFF));
            bits -= 8;
        }
    }
    return out;
}

// The reverse of base32Decode, without "=" padding. The 20-byte keys made by the enable route are
// 160 bits and so give exactly 32 letters with nothing left over.
QString base32Encode(const QByteArray &bytes)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    QString out;
    quint32 buffer = 0;
    int bits = 0;
    for (const char byte : bytes) {
        buffer = (buffer << 8) | quint8(byte);
        bits += 8;
        while (bits >= 5) {
            out.append(QLatin1Char(alphabet[(buffer >> (bits - 5)) & 0x1F]));
            bits -= 5;
        }
    }
    // One to four leftover bits are filled up with zeros on the right to make a last letter. The
    // single byte 0x66 gives 01100, "M", then 110 becomes 11000, "Y".
    if (bits > 0) {
        out.append(QLatin1Char(alphabet[(buffer << (5 - bits)) & 0x1F]));
    }
    return out;
}

// The code of one time step.
QString totpAt(const QByteArray &key, qint64 step)
{
    // The step is hashed as an eight-byte number with the highest byte first, so the loop fills it
    // from the back: step 1 becomes seven zero bytes and then 0x01.
    QByteArray counter(8, 0);
    for (int i = 7; i >= 0; --i) {
        counter[i] = char(step & 0xFF);
        step >>= 8;
    }
    const QByteArray mac = QMessageAuthenticationCode::hash(counter, key, QCryptographicHash::Sha1);
    // The low four bits of the last byte choose where the four bytes of the code are read. The
    // offset is 0 to 15, so the last byte read is at most number 18 of the 20 (0 to 19) that SHA-1
    // gives. The top bit is masked off below, which leaves a 31-bit number.
    const int offset = mac.at(mac.size() - 1) & 0x0F;
    const quint32 binary =
        (quint32(quint8(mac[offset]) & 0x7F) << 24) | (quint32(quint8(mac[offset + 1])) << 16) |
        (quint32(quint8(mac[offset + 2])) << 8) | quint32(quint8(mac[offset + 3]));
    // Leading zeros are part of the code: a remainder of 4217 becomes "004217". Codes are compared
    // as text, so without the padding such a code would not match what the user typed.
    return QStringLiteral("%1").arg(binary % 1000000, 6, 10, QLatin1Char('0'));
}

// The current step and the one before and after it, for clocks that drift a little.
bool totpMatches(const QString &secret, const QString &code)
{
    // An empty secret has to be refused here, because HMAC also works with an empty key and would
    // yield a code that matches. Since totpAt gives six digits, a code of another length needs no
    // hashing.
    if (secret.isEmpty() || code.size() != 6) {
        return false;
    }
    const QByteArray key = base32Decode(secret);
    const qint64 step = QDateTime::currentSecsSinceEpoch() / kStepSeconds;
    // At second 95 the current step is 3, so the codes of steps 2, 3 and 4 pass, which cover
    // seconds 60 to 149.
    for (qint64 s = step - 1; s <= step + 1; ++s) {
        if (totpAt(key, s) == code) {
            return true;
        }
    }
    return false;
}

// Finds the user's two-step entry ("pending_secret", "secret", "recovery_codes") and makes an
// empty one if there is none, so even a mere lookup can add to the data. What is written through
// the reference is stored at once. Adding another user's entry can move this one, so fetch the
// reference anew rather than keeping it.
json::object &securityOf(DevServer &server, qint64 userId)
{
    json::value &all = server.data()["two_factor_secrets"];
    if (!all.is_object()) {
        all = json::object();
    }
    json::value &entry = all.as_object()[std::to_string(userId)];
    if (!entry.is_object()) {
        entry = json::object();
    }
    return entry.as_object();
}

// Replaces the whole stored list, so codes given out earlier stop working, and returns a copy for
// the answer. Each code is ten characters with a hyphen after the fifth; the hyphen is stored too
// and has to be sent back with the code.
json::array freshRecoveryCodes(json::object &security)
{
    // Letters and digits that are easily mixed up (i, l, o, 0, 1) are left out, which leaves 23
    // letters and 8 digits. The bound of 31 below must follow this count; 32 would also pick the
    // terminating zero.
    static const char letters[] = "abcdefghjkmnpqrstuvwxyz23456789";
    json::array codes;
    for (int i = 0; i < kRecoveryCodeCount; ++i) {
        QString code;
        for (int j = 0; j < 10; ++j) {
            if (j == 5) {
                code.append(QLatin1Char('-'));
            }
            code.append(QLatin1Char(letters[QRandomGenerator::global()->bounded(31)]));
        }
        codes.push_back(str(code));
    }
    security["recovery_codes"] = codes;
    return codes;
}

// A user without the field, or with null in it, counts as having two-step verification off.
bool twoFactorOn(const json::object &user)
{
    const json::value *flag = user.if_contains("two_factor_enabled");
    return flag && *flag == true;
}

// Copies named fields instead of the whole record, so "user_id" and "credential_id" stay out of
// answers. A field the record lacks is sent as null, which keeps the answer's shape the same for
// seeded and registered passkeys.
json::object passkeyOut(const json::object &passkey)
{
    json::object out;
    out["id"] = passkey.contains("id") ? passkey.at("id") : json::value(nullptr);
    for (std::string_view key : {"name", "authenticator", "last_used_at", "created_at"}) {
        out[key] = passkey.contains(key) ? passkey.at(key) : json::value(nullptr);
    }
    return out;
}

// Seeded passkeys may come without an id; they get one when first listed.
void numberPasskeys(DevServer &server)
{
    // The ids are written back to the stored records, so a passkey keeps its number on later
    // calls. Both the list and the delete route call this first, since delete finds a passkey by
    // that id.
    for (json::value &p : server.collection("passkeys")) {
        if (p.is_object() && !p.as_object().contains("id")) {
            p.as_object()["id"] = server.nextId("passkeys");
        }
    }
}

} // namespace

} // namespace SecurityRoutes

namespace DevData {

// Accepts either of two codes: the fixed one stored for the user under "two_factor_codes", tried
// first and without looking at the user's flag, or a current authenticator code if two-step
// verification is on. The impersonation route uses it to check the administrator's own code.
bool ownTwoFactorCodeMatches(DevServer &server, qint64 userId, const QString &code)
{
    using namespace SecurityRoutes;
    // The lookup adds a null "two_factor_codes" when there is none, hence the is_object test. This
    // reference must not be read after securityOf below, which may add a key to the same object
    // and move its values.
    const json::value &fixed = server.data()["two_factor_codes"];
    const json::value *expected =
        fixed.is_object() ? fixed.as_object().if_contains(std::to_string(userId)) : nullptr;
    if (expected && expected->is_string() && !code.isEmpty() &&
        QString::fromUtf8(expected->get_string().c_str()) == code) {
        return true;
    }
    const json::object *user = server.user(userId);
    // The order matters: the user must exist before the flag is read, and securityOf, which would
    // create an entry, runs only for a user whose flag is on.
    return user && twoFactorOn(*user) &&
           totpMatches(text(securityOf(server, userId), "secret"), code);
}

} // namespace DevData

// The handlers keep a reference to the server, so it has to outlive its routes, and they read
// r.userId as set, so they rely on being called for a signed-in user. Setup runs in order: enable
// stores "pending_secret", verify turns it into "secret" and sets the user's flag, disable clears
// the flag, the secret and the recovery codes.
void registerSecurityRoutes(DevServer &server)
{
    using namespace SecurityRoutes;

    server.route(
        QStringLiteral("POST"), QStringLiteral("/api/auth/2fa/enable"), [&server](DevRequest &r) {
            json::object &user = *server.user(*r.userId);
            // Without this check a second setup, once verified, would replace the secret that the
            // user's authenticator app already holds.
            if (twoFactorOn(user)) {
                return DevReply::error(422,
                                       QStringLiteral("Two-step verification is already enabled."));
            }
            QByteArray key(20, 0);
            for (char &byte : key) {
                byte = char(QRandomGenerator::global()->bounded(256));
            }
            const QString secret = base32Encode(key);
            // The new secret is kept apart and the flag stays off until a code proves that the app
            // has it. Calling enable again overwrites it, so only the secret shown last can be
            // confirmed.
            securityOf(server, *r.userId)["pending_secret"] = str(secret);
            const QString account =
                text(user, "phone").isEmpty() ? text(user, "email") : text(user, "phone");
            // The colon between issuer and account is left as it is, while the rest is encoded:
            // the phone "+4912" gives "Varnel:%2B4912".
            const QString label = QString::fromLatin1(
                QUrl::toPercentEncoding(QStringLiteral("Varnel:") + account, ":"));
            json::object answer;
            answer["secret"] = str(secret);
            // Both values go in with one call to arg, which replaces in a single pass. With two
            // chained calls the "%2" of an encoded "+" in the label would be taken for the second
            // place marker and filled with the secret.
            answer["otpauth_url"] =
                str(QStringLiteral("otpauth://totp/%1?secret=%2&issuer=Varnel&algorithm=SHA1&"
                                   "digits=6&period=30")
                        .arg(label, secret));
            return DevReply::json(answer);
        });

    server.route(
        QStringLiteral("POST"), QStringLiteral("/api/auth/2fa/verify"), [&server](DevRequest &r) {
            json::object &security = securityOf(server, *r.userId);
            const QString pending = text(security, "pending_secret");
            if (pending.isEmpty()) {
                return DevReply::error(422, QStringLiteral("Start the two-step setup first."));
            }
            // A wrong code leaves the pending secret in place, so the user can try again without
            // scanning a new one.
            if (!totpMatches(pending, text(r.json(), "code"))) {
                return DevData::invalid(QStringLiteral("code"),
                                        QStringLiteral("The authenticator code is invalid."));
            }
            security["secret"] = str(pending);
            security.erase("pending_secret");
            (*server.user(*r.userId))["two_factor_enabled"] = true;
            json::object answer;
            answer["message"] = "Two-step verification enabled.";
            answer["recovery_codes"] = freshRecoveryCodes(security);
            return DevReply::json(answer);
        });

    server.route(
        QStringLiteral("POST"), QStringLiteral("/api/auth/2fa/disable"), [&server](DevRequest &r) {
            json::object &user = *server.user(*r.userId);
            if (!twoFactorOn(user)) {
                return DevReply::error(422,
                                       QStringLiteral("Two-step verification is not enabled."));
            }
            const json::object body = r.json();
            json::object &security = securityOf(server, *r.userId);
            bool accepted = false;
            // When "code" is present it alone decides; a recovery code sent along with it is not
            // looked at.
            if (body.contains("code")) {
                accepted = totpMatches(text(security, "secret"), text(body, "code"));
            } else if (body.contains("recovery_code")) {
                const QString given = text(body, "recovery_code");
                if (json::value *codes = security.if_contains("recovery_codes");
                    codes && codes->is_array()) {
                    for (const json::value &c : codes->get_array()) {
                        accepted = accepted || (c.is_string() &&
                                                given == QString::fromUtf8(c.get_string().c_str()));
                    }
                }
            }
            // A recovery code need not be struck off singly when it is accepted, because the whole
            // list is erased below.
            if (!accepted) {
                return DevReply::error(422, QStringLiteral("The code is invalid."));
            }
            user["two_factor_enabled"] = false;
            security.erase("secret");
            security.erase("recovery_codes");
            json::object answer;
            answer["message"] = "Two-step verification disabled.";
            return DevReply::json(answer);
        });

    server.route(
        QStringLiteral("POST"), QStringLiteral("/api/auth/2fa/recovery-codes"),
        [&server](DevRequest &r) {
            json::object &security = securityOf(server, *r.userId);
            if (!twoFactorOn(*server.user(*r.userId))) {
                return DevReply::error(422,
                                       QStringLiteral("Two-step verification is not enabled."));
            }
            // Only an authenticator code will do here, not a recovery code. A user whose flag is
            // on but who has no stored secret is refused as well, since totpMatches turns down an
            // empty secret.
            if (!totpMatches(text(security, "secret"), text(r.json(), "code"))) {
                return DevReply::error(422, QStringLiteral("The authenticator code is invalid."));
            }
            json::object answer;
            answer["recovery_codes"] = freshRecoveryCodes(security);
            return DevReply::json(answer);
        });

    server.route(QStringLiteral("GET"), QStringLiteral("/api/passkeys"), [&server](DevRequest &r) {
        numberPasskeys(server);
        json::array list;
        for (const json::value &p : server.collection("passkeys")) {
            if (p.is_object() && integer(p.as_object(), "user_id") == r.userId) {
                list.push_back(passkeyOut(p.as_object()));
            }
        }
        return DevReply::json(DevData::wrap(list));
    });

    server.route(
        QStringLiteral("POST"), QStringLiteral("/api/passkeys/register/options"),
        [&server](DevRequest &r) {
            const json::object &user = *server.user(*r.userId);
            json::object challenge;
            challenge["id"] = server.nextId("passkey_registrations");
            // The challenge is stored with its user, and the register route accepts it only from
            // that same user.
            challenge["user_id"] = *r.userId;
            challenge["challenge"] = str(QString::fromLatin1(
                QByteArray::number(QRandomGenerator::global()->generate64(), 16)
                    .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)));
            server.collection("passkey_registrations").push_back(challenge);
            json::object rp;
            // A passkey is bound to the id it was made under, and the sign-in options in
            // session_routes.cpp name the same one, so the two must change together.
            rp["id"] = "127.0.0.1";
            rp["name"] = "Varnel";
            json::object owner;
            owner["id"] = str(QString::number(*r.userId));
            owner["name"] = str(text(user, "phone"));
            owner["displayName"] = str(text(user, "name"));
            json::object options;
            options["challenge"] = challenge["challenge"];
            options["rp"] = std::move(rp);
            options["user"] = std::move(owner);
            options["excludeCredentials"] = json::array();
            options["authenticatorSelection"] =
                json::object{{"residentKey", "preferred"}, {"userVerification", "preferred"}};
            options["pubKeyCredParams"] =
                json::array{json::object{{"type", "public-key"}, {"alg", -7}}};
            options["timeout"] = 60000;
            options["attestation"] = "none";
            json::object answer;
            answer["options"] = std::move(options);
            answer["challenge_id"] = challenge["id"];
            return DevReply::json(answer);
        });

    server.route(
        QStringLiteral("POST"), QStringLiteral("/api/passkeys/register"), [&server](DevRequest &r) {
            const json::object body = r.json();
            json::object *challenge = nullptr;
            for (json::value &c : server.collection("passkey_registrations")) {
                const json::value *given = body.if_contains("challenge_id");
                // Ids are compared as JSON values, so the number 5 finds challenge 5 but the text
                // "5" does not. Unknown, already used and other users' challenges all end in the
                // same refusal.
                if (given && c.as_object().at("id") == *given &&
                    integer(c.as_object(), "user_id") == r.userId &&
                    !c.as_object().contains("used")) {
                    challenge = &c.as_object();
                }
            }
            if (!challenge) {
                return DevReply::error(422, QStringLiteral("The passkey challenge has expired."));
            }
            // The credential has to be an object with a non-empty text "id". That id is stored as
            // "credential_id", by which the sign-in route later finds the passkey and its owner.
            const json::value *credential = body.if_contains("credential");
            if (!credential || !credential->is_object() ||
                text(credential->get_object(), "id").isEmpty()) {
                return DevReply::error(422, QStringLiteral("The passkey could not be verified."));
            }
            const QString name = text(body, "name").trimmed();
            // The name is trimmed first, so one made of blanks counts as empty. The size is in
            // UTF-16 units, so an emoji outside the basic plane takes two of the 120. The
            // challenge is marked used only after this check, so it still serves for another try
            // with a better name.
            if (name.isEmpty() || name.size() > 120) {
                return DevData::invalid(QStringLiteral("name"),
                                        QStringLiteral("The name must be 1 to 120 characters."));
            }
            (*challenge)["used"] = true;
            json::object passkey;
            passkey["id"] = server.nextId("passkeys");
            passkey["user_id"] = *r.userId;
            passkey["credential_id"] = credential->get_object().at("id");
            passkey["name"] = str(name);
            passkey["authenticator"] = "Platform authenticator";
            passkey["last_used_at"] = nullptr;
            passkey["created_at"] = str(DevData::nowIso());
            server.collection("passkeys").push_back(passkey);
            return DevReply::json(DevData::wrap(passkeyOut(passkey)), 201);
        });

    server.route(QStringLiteral("DELETE"), QStringLiteral("/api/passkeys/{id}"),
                 [&server](DevRequest &r) {
                     numberPasskeys(server);
                     json::array &all = server.collection("passkeys");
                     const QString id = r.params.value(QStringLiteral("id"));
                     for (auto it = all.begin(); it != all.end(); ++it) {
                         const json::object &p = it->as_object();
                         // Owner and id must both match, so another user's passkey gets the same
                         // 404 as one that does not exist. The id is compared as text: "07" does
                         // not find passkey 7.
                         if (integer(p, "user_id") == r.userId &&
                             QString::number(integer(p, "id").value_or(-1)) == id) {
                             // Erasing invalidates the iterator and p, so the handler must return
                             // here and not go on with the loop.
                             all.erase(it);
                             json::object answer;
                             answer["message"] = "Passkey deleted.";
                             return DevReply::json(answer);
                         }
                     }
                     return DevReply::error(404, QStringLiteral("Passkey not found."));
                 });
}
