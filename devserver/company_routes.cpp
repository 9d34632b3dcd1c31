/*
 * Answers requests by reading and changing the server's JSON collections, with uploaded bytes held
 * apart in one file store that the profile routes share. A handler that changes company data
 * checks rights and input first, then changes the collection, then logs the action, so a refused
 * change leaves the company as it was. The company lives inside its members' user records, so
 * reads and writes of it go through one helper that visits the copies. The session routes first
 * bring the session list in line with the tokens still valid, and look things up after that.
 */
#include "devserver/dev_routes.h"
#include "devserver/dev_server.h"

#include <QDateTime>
#include <QHash>
#include <QRandomGenerator>
#include <algorithm>
#include <memory>
#include <tuple>

namespace json = boost::json;

namespace CompanyRoutes {

using namespace DevData;

namespace {

// This is 10,485,760 bytes. The check is a plain greater-than, so a file of exactly this size is
// accepted.
constexpr qint64 kMaxDocumentBytes = 10 * 1024 * 1024;
constexpr qint64 kMaxPictureBytes = 5 * 1024 * 1024;
// Counted in whole days and inclusive: a document that ends 30 days from today is already expiring
// soon, one that ends in 31 days is valid.
constexpr qint64 kExpiringSoonDays = 30;
// The lowest id an uploaded document can get; nextDocumentId counts on from the highest id in use.
constexpr qint64 kFirstDocumentId = 9001;

// Uploaded files, kept in memory for as long as the server runs.
struct StoredFile
{
    // QByteArray shares its data implicitly, so handing these bytes to a reply does not duplicate
    // them.
    QByteArray bytes;
    QByteArray contentType;
    qint64 companyId = 0;
};
using FileStore = QHash<QString, StoredFile>;

// The mask keeps 40 random bits, which is at most ten hex digits. Leading zeros are not padded, so
// the result can be shorter and callers must not rely on its length.
QString shortRandomHex()
{
    return QString::number(QRandomGenerator::global()->generate64() & 0xffffffffffull, 16);
}

// A file name that is safe in a URL path: letters, digits, dots, dashes and underscores.
QString safeFileName(const QString &name)
{
    // Works in three steps: replace, collapse dots, strip leading dots. For example "../my cv.pdf"
    // becomes ".._my_cv.pdf", then "._my_cv.pdf", then "_my_cv.pdf".
    QString out;
    for (const QChar c : name) {
        const bool plain = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                           (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                           c == QLatin1Char('.') || c == QLatin1Char('-') || c == QLatin1Char('_');
        out.append(plain ? c : QLatin1Char('_'));
    }
    // One replace pass does not look again at its own output: "...." becomes ".." first and needs
    // a second pass to become ".".
    while (out.contains(QLatin1String(".."))) {
        out.replace(QLatin1String(".."), QLatin1String("."));
    }
    while (out.startsWith(QLatin1Char('.'))) {
        out.remove(0, 1);
    }
    // A name made of dots alone ends up empty here and becomes "file". The cut to 80 characters
    // can take the extension off a long name; pictures don't depend on it, as their type is stored
    // separately.
    return out.isEmpty() ? QStringLiteral("file") : out.left(80);
}

// The ending alone decides, in upper or lower case, so "Scan.PDF" gives application/pdf. An
// unknown or missing ending gives the generic binary type.
QByteArray contentTypeFor(const QString &fileName)
{
    const QString lower = fileName.toLower();
    if (lower.endsWith(QLatin1String(".pdf"))) {
        return "application/pdf";
    }
    if (lower.endsWith(QLatin1String(".png"))) {
        return "image/png";
    }
    if (lower.endsWith(QLatin1String(".jpg")) || lower.endsWith(QLatin1String(".jpeg"))) {
        return "image/jpeg";
    }
    if (lower.endsWith(QLatin1String(".webp"))) {
        return "image/webp";
    }
    return "application/octet-stream";
}

// The picture formats the profile accepts, told by their first bytes.
std::optional<QByteArray> pictureType(const QByteArray &bytes)
{
    // The signatures hold no zero byte, so they work as plain C strings in startsWith.
    if (bytes.startsWith("\x89PNG\r\n\x1a\n")) {
        return QByteArray("image/png");
    }
    if (bytes.startsWith("\xff\xd8\xff")) {
        return QByteArray("image/jpeg");
    }
    // The shared beginning of both GIF headers, GIF87a and GIF89a.
    if (bytes.startsWith("GIF8")) {
        return QByteArray("image/gif");
    }
    // A WebP file is a RIFF container: four bytes of tag, four of length, then the format name at
    // offset 8. RIFF alone would also match other formats, such as WAV audio.
    if (bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP") {
        return QByteArray("image/webp");
    }
    return std::nullopt;
}

// Documents are served only to the company's members, through their download route.
QString documentKey(qint64 id)
{
    // Documents and pictures share one store, and the prefix keeps them apart: document 9001 is
    // stored as "documents/9001", while pictures start with "company/". The public storage route
    // relies on that difference.
    return QStringLiteral("documents/%1").arg(id);
}

// Builds a reply whose JSON body has a single "message" key.
DevReply message(const QString &text, int status = 200)
{
    json::object body;
    body["message"] = str(text);
    return DevReply::json(body, status);
}

// The company as every member's record holds it: a change is made to each copy.
template <class Change>
json::object changeCompany(DevServer &server, qint64 companyId, Change change)
{
    // Holds the last copy changed, which stands for all of them because they get the same change.
    // It stays empty when no user belongs to the company. Callers that just want to read pass a
    // change that does nothing.
    json::object result;
    for (json::value &u : server.collection("users")) {
        json::value *company = u.as_object().if_contains("company");
        // A user without a company, or with a null one, is passed over. A company object without
        // an id can't match either, as an empty optional never equals a number.
        if (company && company->is_object() && integer(company->get_object(), "id") == companyId) {
            change(company->get_object());
            result = company->get_object();
        }
    }
    return result;
}

// The user's company, when the user may change it; otherwise the refusal.
std::optional<DevReply> companyRefusal(DevServer &server, qint64 userId)
{
    // An empty result means the change may go ahead. It also tells the caller that companyIdOf has
    // a value, which is why the handlers dereference it without another check.
    if (!companyIdOf(server, userId)) {
        return DevReply::error(404, QStringLiteral("You do not belong to a company."));
    }
    if (!hasPermission(server, userId, "company.members.manage")) {
        return DevReply::error(
            403, QStringLiteral("Only company administrators can change the company profile."));
    }
    return std::nullopt;
}

// Returns a pointer into the collection's array, so it must not be kept across anything that adds
// or removes sessions. Gives null when no session holds the token.
json::object *sessionByToken(DevServer &server, const QString &token)
{
    for (json::value &s : server.collection("device_sessions")) {
        // Without the test for an empty token, a request that carries none would match the first
        // session stored without one.
        if (!token.isEmpty() && text(s.as_object(), "token") == token) {
            return &s.as_object();
        }
    }
    return nullptr;
}

// Appends one log entry for the signed-in user; r.userId must be set. Handlers call it once the
// action has succeeded, so refused requests leave no entry.
void recordActivity(DevServer &server, const DevRequest &r, const QString &action)
{
    const json::object *session = sessionByToken(server, bearer(r));
    json::object entry;
    entry["id"] = server.nextId("activity");
    entry["user_id"] = *r.userId;
    entry["action"] = str(action);
    entry["created_at"] = str(nowIso());
    // A token that no session holds yet, as when the client has not called a session route, gets
    // the fixed desktop name.
    entry["device"] = session ? session->at("device_name") : json::value("Varnel desktop");
    entry["ip_address"] = "127.0.0.1";
    entry["location"] = nullptr;
    server.collection("activity").push_back(std::move(entry));
}

// Takes a plain date or a full timestamp, since the first ten characters are enough:
// "2030-05-01T08:00:00Z" gives 1 May 2030. A day that doesn't exist, such as "2030-02-30", gives
// no value.
std::optional<QDate> expiryDay(const QString &value)
{
    const QString day = value.trimmed().left(10);
    const QDate date = QDate::fromString(day, QStringLiteral("yyyy-MM-dd"));
    return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
}

// The last day still counts: a document that expires today is zero days away and "expiring_soon",
// and turns "expired" tomorrow. With today at 1 June, 1 July is 30 days off and "expiring_soon", 2
// July is "valid". No expiry date gives JSON null.
json::value expiryStatus(const std::optional<QDate> &expiry)
{
    if (!expiry) {
        return nullptr;
    }
    const QDate today = QDate::currentDate();
    if (*expiry < today) {
        return "expired";
    }
    return today.daysTo(*expiry) <= kExpiringSoonDays ? "expiring_soon" : "valid";
}

// Scans the documents of all companies, since ids are shared between them and name the stored
// file. With 9004 as the highest id the result is 9005; with none, or with lower ids alone, it is
// 9001. Nothing is reserved, so the document must be added before the next call.
qint64 nextDocumentId(DevServer &server)
{
    qint64 next = kFirstDocumentId;
    for (const json::value &u : server.collection("users")) {
        const json::value *company = u.as_object().if_contains("company");
        const json::value *documents = company && company->is_object()
                                           ? company->get_object().if_contains("documents")
                                           : nullptr;
        if (documents && documents->is_array()) {
            for (const json::value &d : documents->get_array()) {
                // An entry without a numeric id counts as 0 and so can't raise the result.
                next = std::max(next, integer(d.as_object(), "id").value_or(0) + 1);
            }
        }
    }
    return next;
}

// The company keys the profile form may change, with their kinds.
enum class CompanyField { text, requiredText, count };

// Acts as the list of allowed keys: whatever else the form sends is ignored. To make another
// company key editable, add it here with its kind.
const std::vector<std::pair<std::string_view, CompanyField>> &companyFields()
{
    static const std::vector<std::pair<std::string_view, CompanyField>> fields{
        {"company_name", CompanyField::requiredText},
        {"country", CompanyField::text},
        {"city", CompanyField::text},
        {"phone", CompanyField::text},
        {"email", CompanyField::text},
        {"website", CompanyField::text},
        {"vat_number", CompanyField::text},
        {"eori_number", CompanyField::text},
        {"address", CompanyField::text},
        {"fleet_size", CompanyField::count},
        {"years_in_business", CompanyField::count},
        {"about", CompanyField::text},
    };
    return fields;
}

// Copies the checked fields from form to out and returns the first refusal, in the order of the
// field table. On a refusal out may already hold some fields, so the caller must drop it.
std::optional<DevReply> readCompanyForm(const json::object &form, json::object &out)
{
    for (const auto &[key, kind] : companyFields()) {
        const json::value *v = form.if_contains(key);
        // A key that was not sent is left out of the result, so the stored value survives. This is
        // what makes partial updates work.
        if (!v) {
            continue;
        }
        const QString name = QString::fromLatin1(key.data(), qsizetype(key.size()));
        if (kind == CompanyField::count) {
            // Null or an empty string clears the number. A string of spaces is not empty here and
            // goes on to the number parser, which refuses it.
            if (v->is_null() || (v->is_string() && v->get_string().empty())) {
                out[key] = nullptr;
            } else if (v->is_int64() && v->get_int64() >= 0) {
                out[key] = *v;
            } else if (v->is_string()) {
                bool ok = false;
                // Form inputs may send numbers as strings: " 12 " is trimmed and stored as the
                // number 12, while "12.5" and "-3" are refused.
                const qint64 n = text(form, key).trimmed().toLongLong(&ok);
                if (!ok || n < 0) {
                    return invalid(
                        name, QStringLiteral("The %1 must be a whole number.")
                                  .arg(QString(name).replace(QLatin1Char('_'), QLatin1Char(' '))));
                }
                out[key] = n;
            } else {
                // Reached by negative numbers, fractions, booleans, arrays and objects.
                return invalid(name,
                               QStringLiteral("The %1 must be a whole number.")
                                   .arg(QString(name).replace(QLatin1Char('_'), QLatin1Char(' '))));
            }
            // Counts are finished here; the checks below are for the text kinds and would refuse a
            // number.
            continue;
        }
        if (!v->is_null() && !v->is_string()) {
            return invalid(name,
                           QStringLiteral("The %1 must be a text.")
                               .arg(QString(name).replace(QLatin1Char('_'), QLatin1Char(' '))));
        }
        if (kind == CompanyField::requiredText && text(form, key).trimmed().isEmpty()) {
            return invalid(name, QStringLiteral("The company name field is required."));
        }
        // The value is stored as it was sent; trimming serves just the test for a blank name.
        out[key] = *v;
    }
    return std::nullopt;
}

// The handlers hold the file store through the shared pointer they capture, so it lives as long as
// they do.
void registerCompanyProfileRoutes(DevServer &server, std::shared_ptr<FileStore> files)
{
    server.route(QStringLiteral("PUT"), QStringLiteral("/api/company"), [&server](DevRequest &r) {
        if (std::optional<DevReply> refusal = companyRefusal(server, *r.userId)) {
            return *refusal;
        }
        // The form is read into a separate object first, so one bad field stops the update before
        // a copy of the company has changed.
        json::object fields;
        if (std::optional<DevReply> refusal = readCompanyForm(r.json(), fields)) {
            return *refusal;
        }
        const json::object company =
            changeCompany(server, *companyIdOf(server, *r.userId), [&fields](json::object &c) {
                // Merges key by key, which leaves the company's other keys, such as its documents
                // and picture URLs, in place.
                for (const auto &entry : fields) {
                    c[entry.key()] = entry.value();
                }
            });
        recordActivity(server, r, QStringLiteral("Company profile updated"));
        return DevReply::json(wrap(company));
    });

    // Each check comes before the first write to the store or the company, so a refused upload
    // leaves nothing behind.
    server.route(
        QStringLiteral("POST"), QStringLiteral("/api/company/documents"),
        [&server, files](DevRequest &r) {
            if (std::optional<DevReply> refusal = companyRefusal(server, *r.userId)) {
                return *refusal;
            }
            const qint64 companyId = *companyIdOf(server, *r.userId);
            const QString type = r.field("document_type").value_or(QString()).trimmed();
            if (type.isEmpty()) {
                return invalid(QStringLiteral("document_type"),
                               QStringLiteral("The document type field is required."));
            }
            const DevPart *file = filePart(r, "document");
            if (!file) {
                return invalid(QStringLiteral("document"),
                               QStringLiteral("The document file is required."));
            }
            if (file->data.size() > kMaxDocumentBytes) {
                return invalid(QStringLiteral("document"),
                               QStringLiteral("The document may not be larger than 10 MB."));
            }
            // A missing expires_at means the document has no expiry. One that is sent but can't be
            // read as a date is refused instead of being dropped.
            std::optional<QDate> expiry;
            if (const std::optional<QString> expiresAt = r.field("expires_at")) {
                expiry = expiryDay(*expiresAt);
                if (!expiry) {
                    return invalid(QStringLiteral("expires_at"),
                                   QStringLiteral("The expiry date is not a valid date."));
                }
            }
            std::optional<qint64> replaces;
            if (const std::optional<QString> replacesText = r.field("replaces_document_id")) {
                bool ok = false;
                replaces = replacesText->toLongLong(&ok);
                if (!ok) {
                    return invalid(QStringLiteral("replaces_document_id"),
                                   QStringLiteral("The document to replace was not found."));
                }
            }
            // The empty change makes this a read: it returns a copy of the company as it is now.
            const json::object current = changeCompany(server, companyId, [](json::object &) {});
            // A first upload is version 1. A replacement counts on from the old document: version
            // 2 gives 3, and an old entry without a version counts as 1 and gives 2.
            qint64 version = 1;
            if (replaces) {
                bool found = false;
                if (const json::value *docs = current.if_contains("documents");
                    docs && docs->is_array()) {
                    for (const json::value &d : docs->get_array()) {
                        if (integer(d.as_object(), "id") == replaces) {
                            found = true;
                            version = integer(d.as_object(), "version").value_or(1) + 1;
                        }
                    }
                }
                // The search covers the caller's own company alone, so the id of another company's
                // document gets the same answer as one that doesn't exist.
                if (!found) {
                    return invalid(QStringLiteral("replaces_document_id"),
                                   QStringLiteral("The document to replace was not found."));
                }
            }

            // A replacement gets a new id as well, so its download address and storage key differ
            // from those of the document it replaces.
            const qint64 id = nextDocumentId(server);
            const QString originalName = QString::fromUtf8(*file->filename);
            const QByteArray type_ = contentTypeFor(originalName);
            files->insert(documentKey(id), {file->data, type_, companyId});

            json::object document;
            document["id"] = id;
            document["document_type"] = str(type);
            document["status"] = "pending";
            document["version"] = version;
            document["created_at"] = str(nowIso());
            document["original_name"] = str(originalName);
            document["mime_type"] = str(QString::fromLatin1(type_));
            document["size_bytes"] = std::int64_t(file->data.size());
            document["expires_at"] =
                expiry ? json::value(str(expiry->toString(QStringLiteral("yyyy-MM-dd"))))
                       : json::value(nullptr);
            // Worked out from today's date at the time of the upload and stored with the document.
            document["expiry_status"] = expiryStatus(expiry);
            document["rejection_reason"] = nullptr;
            document["reviewed_at"] = nullptr;
            document["download_url"] =
                str(QStringLiteral("/api/company/documents/%1/download").arg(id));

            // The change runs once for each member's copy, so document is copied into the list.
            // Moving it would leave an empty object for the second member.
            const json::object company =
                changeCompany(server, companyId, [&document, replaces](json::object &c) {
                    // The index operator adds a null entry when the key is missing; the next step
                    // turns that null into an array.
                    json::value &docs = c["documents"];
                    if (!docs.is_array()) {
                        docs = json::array();
                    }
                    json::array &list = docs.get_array();
                    // A new version takes the place of the one it replaces.
                    auto old = std::find_if(list.begin(), list.end(), [&](const json::value &d) {
                        // The test of replaces comes first because two empty optionals compare
                        // equal: without it, a plain upload would overwrite an entry that has no
                        // id.
                        return replaces && integer(d.as_object(), "id") == replaces;
                    });
                    if (old != list.end()) {
                        *old = document;
                    } else {
                        list.push_back(document);
                    }
                });
            recordActivity(server, r,
                           QStringLiteral("Verification document \"%1\" uploaded").arg(type));
            // The reply carries both the new document under "data" and the whole company under
            // "company.data".
            json::object body;
            body["data"] = document;
            json::object wrapped;
            wrapped["data"] = company;
            body["company"] = std::move(wrapped);
            return DevReply::json(body, 201);
        });

    server.route(QStringLiteral("GET"), QStringLiteral("/api/company/documents/{id}/download"),
                 [&server, files](DevRequest &r) {
                     // The staff lookup goes first. When it produces a reply, that reply is sent
                     // as it stands; otherwise the caller is treated as a company member.
                     if (auto staff = AdminRoutes::documentDownload(server, r)) {
                         return *staff;
                     }
                     const std::optional<qint64> id = pathId(r);
                     const std::optional<qint64> companyId = companyIdOf(server, *r.userId);
                     // Without a company the object stays empty, so the search below finds nothing
                     // and ends in the 404.
                     const json::object company =
                         companyId ? changeCompany(server, *companyId, [](json::object &) {})
                                   : json::object();
                     const json::value *docs = company.if_contains("documents");
                     // The test of id must stay: it guards the dereference below and keeps an
                     // unreadable id from matching an entry that has none.
                     if (id && docs && docs->is_array()) {
                         for (const json::value &d : docs->get_array()) {
                             if (integer(d.as_object(), "id") != id) {
                                 continue;
                             }
                             const auto stored = files->constFind(documentKey(*id));
                             // A document can be listed without its bytes, because the store
                             // starts empty with each run of the server. Such a document falls
                             // through to the 404.
                             if (stored != files->cend()) {
                                 DevReply reply;
                                 reply.body = stored->bytes;
                                 reply.contentType = stored->contentType;
                                 return reply;
                             }
                         }
                     }
                     return DevReply::error(404, QStringLiteral("Document not found."));
                 });

    // Registers two routes that differ in part name, company key and wording:
    // /api/company/cover-picture and /api/company/profile-picture.
    for (const auto &[field, urlKey, label] :
         {std::tuple<const char *, const char *, const char *>{"cover_picture", "cover_picture_url",
                                                               "Cover picture"},
          std::tuple<const char *, const char *, const char *>{
              "profile_picture", "profile_picture_url", "Profile picture"}}) {
        // The handlers run long after this loop has ended, so they capture these as copies. They
        // can't portably capture the structured bindings themselves.
        const QByteArray partName(field);
        const std::string key(urlKey);
        const QString title = QString::fromLatin1(label);
        const QString path =
            QStringLiteral("/api/company/") +
            QString::fromLatin1(partName).replace(QLatin1Char('_'), QLatin1Char('-'));
        server.route(
            QStringLiteral("POST"), path, [&server, files, partName, key, title](DevRequest &r) {
                if (std::optional<DevReply> refusal = companyRefusal(server, *r.userId)) {
                    return *refusal;
                }
                const QString fieldName = QString::fromLatin1(partName);
                const DevPart *file = filePart(r, partName);
                if (!file) {
                    return invalid(fieldName,
                                   QStringLiteral("The %1 is required.").arg(title.toLower()));
                }
                // The content decides the type, not the file name: a PNG named "logo.jpg" is
                // stored and served as image/png.
                const std::optional<QByteArray> type = pictureType(file->data);
                if (!type) {
                    return invalid(fieldName,
                                   QStringLiteral("The %1 must be an image.").arg(title.toLower()));
                }
                if (file->data.size() > kMaxPictureBytes) {
                    return invalid(
                        fieldName,
                        QStringLiteral("The %1 may not be larger than 5 MB.").arg(title.toLower()));
                }
                const qint64 companyId = *companyIdOf(server, *r.userId);
                // The random part gives a new upload a new address, even under the same file name,
                // so a client doesn't show a cached old picture. The cleaned name holds no slash,
                // which keeps the key at the two segments the storage route expects, as in
                // "company/3fa9c01b2e-logo.png".
                const QString storageKey =
                    QStringLiteral("company/%1-%2")
                        .arg(shortRandomHex(), safeFileName(QString::fromUtf8(*file->filename)));
                files->insert(storageKey, {file->data, *type, companyId});
                // The part after /storage/ is the store key itself; the storage route puts it
                // together again from its two path segments.
                const QString url = server.origin() + QStringLiteral("/storage/") + storageKey;
                const json::object company = changeCompany(
                    server, companyId, [&key, &url](json::object &c) { c[key] = str(url); });
                recordActivity(server, r, title + QStringLiteral(" updated"));
                return DevReply::json(wrap(company));
            });
    }

    // Pictures are public, like a storage bucket's.
    server.route(
        QStringLiteral("GET"), QStringLiteral("/storage/{folder}/{name}"),
        [files](DevRequest &r) {
            const QString key = r.params.value(QStringLiteral("folder")) + QLatin1Char('/') +
                                r.params.value(QStringLiteral("name"));
            const auto stored = files->constFind(key);
            // "documents/9001" would also fit this route's two segments. The prefix test keeps
            // documents out of this route, which needs no sign-in.
            if (stored == files->cend() || !key.startsWith(QLatin1String("company/"))) {
                return DevReply::error(404, QStringLiteral("Not found."));
            }
            DevReply reply;
            reply.body = stored->bytes;
            reply.contentType = stored->contentType;
            return reply;
        },
        false);
}

// Builds the client's view of a session. The token is compared but not copied out, and missing
// details become null so the keys are there regardless. The id is required: at() throws if it is
// absent.
json::object sessionOut(const json::object &session, const QString &currentToken)
{
    json::object out;
    out["id"] = session.at("id");
    out["device_name"] = session.contains("device_name") ? session.at("device_name") : nullptr;
    // A request without a token has no current session; otherwise sessions stored without a token
    // would be marked as current.
    out["is_current"] = !currentToken.isEmpty() && text(session, "token") == currentToken;
    for (std::string_view key : {"platform", "ip_address", "country", "city", "last_active_at"}) {
        out[key] = session.contains(key) ? session.at(key) : json::value(nullptr);
    }
    return out;
}

// The user's sessions: the seeded ones of other devices, and one per token this server
// issued, made when it is first seen. Sessions whose token has ended are gone.
void syncSessions(DevServer &server, const DevRequest &r)
{
    json::array &all = server.collection("device_sessions");
    const QString token = bearer(r);
    // Drops this user's sessions whose token no longer leads back to the user. Sessions without a
    // token have nothing to check and stay, and those of other users are not touched.
    all.erase(std::remove_if(all.begin(), all.end(),
                             [&server, &r](const json::value &v) {
                                 const json::object &s = v.as_object();
                                 const QString t = text(s, "token");
                                 return integer(s, "user_id") == r.userId && !t.isEmpty() &&
                                        server.userForToken(t) != r.userId;
                             }),
              all.end());
    // The lookup has to follow the clean-up, because erasing moves the elements and would leave an
    // earlier pointer at the wrong session.
    if (json::object *current = sessionByToken(server, token)) {
        (*current)["last_active_at"] = str(nowIso());
        return;
    }
    json::object session;
    // Session ids are strings such as "ses_3fa9c01b2e", so the delete route compares them as text
    // and does not parse a number.
    session["id"] = str(QStringLiteral("ses_") + shortRandomHex());
    session["user_id"] = *r.userId;
    session["token"] = str(token);
    session["device_name"] = "Varnel desktop";
    session["platform"] = "windows";
    session["ip_address"] = "127.0.0.1";
    session["country"] = nullptr;
    session["city"] = nullptr;
    session["created_at"] = str(nowIso());
    session["last_active_at"] = str(nowIso());
    all.push_back(std::move(session));
}

// The session handlers call syncSessions before anything else. That puts the caller's own session
// in the list, where recordActivity then finds its device name.
void registerAccountListRoutes(DevServer &server)
{
    server.route(QStringLiteral("GET"), QStringLiteral("/api/sessions"), [&server](DevRequest &r) {
        syncSessions(server, r);
        const QString token = bearer(r);
        // Two lists, joined below, put the current session first and keep the stored order for the
        // rest.
        json::array current;
        json::array others;
        for (const json::value &s : server.collection("device_sessions")) {
            if (integer(s.as_object(), "user_id") == r.userId) {
                // The list is chosen before the argument is built, so is_current is read while out
                // still holds its content.
                json::object out = sessionOut(s.as_object(), token);
                (out.at("is_current") == true ? current : others).push_back(std::move(out));
            }
        }
        for (json::value &other : others) {
            current.push_back(std::move(other));
        }
        return DevReply::json(wrap(std::move(current)));
    });

    // Before "/api/sessions/{id}", which would take "others" for an id.
    server.route(QStringLiteral("DELETE"), QStringLiteral("/api/sessions/others"),
                 [&server](DevRequest &r) {
                     syncSessions(server, r);
                     const QString token = bearer(r);
                     json::array &all = server.collection("device_sessions");
                     qint64 ended = 0;
                     // erase returns the position after the removed element, so the iterator is
                     // advanced by hand just when a session is kept.
                     for (auto it = all.begin(); it != all.end();) {
                         const json::object &s = it->as_object();
                         // Sessions without a token count as others too. With the current session
                         // and two more, both are removed and the reply says 2.
                         if (integer(s, "user_id") == r.userId && text(s, "token") != token) {
                             // The session is a reference into the array, so its token has to be
                             // revoked before the erase below ends that element.
                             if (!text(s, "token").isEmpty()) {
                                 server.revokeToken(text(s, "token"));
                             }
                             it = all.erase(it);
                             ++ended;
                         } else {
                             ++it;
                         }
                     }
                     recordActivity(server, r, QStringLiteral("Signed out of other sessions"));
                     return message(QStringLiteral("Signed out of %1 other sessions.").arg(ended));
                 });

    server.route(
        QStringLiteral("DELETE"), QStringLiteral("/api/sessions/{id}"), [&server](DevRequest &r) {
            syncSessions(server, r);
            const QString id = r.params.value(QStringLiteral("id"));
            json::array &all = server.collection("device_sessions");
            // Both the owner and the id must match, so the id of another user's session is
            // answered with 404.
            auto found = std::find_if(all.begin(), all.end(), [&](const json::value &v) {
                return integer(v.as_object(), "user_id") == r.userId &&
                       text(v.as_object(), "id") == id;
            });
            if (found == all.end()) {
                return DevReply::error(404, QStringLiteral("Session not found."));
            }
            const QString token = text(found->as_object(), "token");
            // Ending the current session is refused here, before a token is revoked or an entry
            // removed.
            if (!token.isEmpty() && token == bearer(r)) {
                return DevReply::error(
                    422, QStringLiteral("This is the current session. Use Log out instead."));
            }
            // Copied now because the log entry is written after the session has been erased.
            const QString device = text(found->as_object(), "device_name");
            if (!token.isEmpty()) {
                server.revokeToken(token);
            }
            all.erase(found);
            recordActivity(server, r, QStringLiteral("Signed out %1").arg(device));
            return message(QStringLiteral("Session signed out."));
        });

    server.route(QStringLiteral("GET"), QStringLiteral("/api/activity"), [&server](DevRequest &r) {
        std::vector<json::object> mine;
        for (const json::value &a : server.collection("activity")) {
            if (integer(a.as_object(), "user_id") == r.userId) {
                // Works on a copy, so removing user_id for the reply leaves the stored entry
                // whole.
                json::object entry = a.as_object();
                entry.erase("user_id");
                mine.push_back(std::move(entry));
            }
        }
        // Newest first; entries of the same second by their order of recording.
        std::stable_sort(mine.begin(), mine.end(), [](const auto &a, const auto &b) {
            const QString ta = text(a, "created_at");
            const QString tb = text(b, "created_at");
            return ta != tb ? ta > tb : integer(a, "id") > integer(b, "id");
        });
        const qint64 perPage = perPageOf(r);
        json::array page;
        // Sends the newest perPage entries, while meta.total counts all of the user's. With 45
        // entries and a page size of 20, the reply holds 20 and a total of 45.
        for (std::size_t i = 0; i < mine.size() && qint64(i) < perPage; ++i) {
            page.push_back(mine[i]);
        }
        json::object body = wrap(std::move(page));
        json::object meta;
        meta["total"] = std::int64_t(mine.size());
        meta["per_page"] = perPage;
        body["meta"] = std::move(meta);
        return DevReply::json(body);
    });

    server.route(QStringLiteral("DELETE"), QStringLiteral("/api/users/{id}/block"),
                 [&server](DevRequest &r) {
                     const std::optional<qint64> id = pathId(r);
                     json::array &all = server.collection("blocked_users");
                     // Looks for the entry in which the caller is the one who blocked. A block in
                     // the other direction is a separate entry and stays. The test of id keeps an
                     // unreadable path id from matching an entry without a blocked user.
                     auto found = std::find_if(all.begin(), all.end(), [&](const json::value &v) {
                         return id && integer(v.as_object(), "user_id") == r.userId &&
                                integer(v.as_object(), "blocked_user_id") == id;
                     });
                     if (found == all.end()) {
                         return DevReply::error(404, QStringLiteral("This user is not blocked."));
                     }
                     all.erase(found);
                     recordActivity(server, r, QStringLiteral("User unblocked"));
                     return message(QStringLiteral("User unblocked."));
                 });

    server.route(QStringLiteral("POST"), QStringLiteral("/api/reports"), [&server](DevRequest &r) {
        // Kept in a local variable because chat and details below point into it until the report
        // is built.
        const json::object body = r.json();
        const std::optional<qint64> reported = integer(body, "reported_user_id");
        if (!reported || !server.user(*reported)) {
            return invalid(QStringLiteral("reported_user_id"),
                           QStringLiteral("The selected user is invalid."));
        }
        if (*reported == *r.userId) {
            return invalid(QStringLiteral("reported_user_id"),
                           QStringLiteral("You cannot report yourself."));
        }
        const json::value *chat = body.if_contains("chat_room_id");
        // The chat is optional: missing or null passes, but a value that is sent must be a whole
        // number and the id of an existing chat room.
        if (chat && !chat->is_null() &&
            (!chat->is_int64() || !server.findById("chat_rooms", chat->get_int64()))) {
            return invalid(QStringLiteral("chat_room_id"),
                           QStringLiteral("The selected chat is invalid."));
        }
        const QString reason = text(body, "reason").trimmed();
        if (reason.isEmpty()) {
            return invalid(QStringLiteral("reason"),
                           QStringLiteral("The reason field is required."));
        }
        const json::value *details = body.if_contains("details");
        if (details && !details->is_null() && !details->is_string()) {
            return invalid(QStringLiteral("details"),
                           QStringLiteral("The details must be a text."));
        }
        json::object report;
        report["id"] = server.nextId("reports");
        report["reporter_id"] = *r.userId;
        report["reported_user_id"] = *reported;
        // An absent chat or absent details are stored as null, so reports have the same keys
        // whatever was sent.
        report["chat_room_id"] = chat ? *chat : json::value(nullptr);
        report["reason"] = str(reason);
        report["details"] = details ? *details : json::value(nullptr);
        report["status"] = "pending";
        report["created_at"] = str(nowIso());
        // Stored as a copy, since the same report goes into the answer.
        server.collection("reports").push_back(report);
        recordActivity(server, r, QStringLiteral("User reported"));
        json::object answer = wrap(report);
        answer["message"] = "Thank you. Our team will review this report.";
        return DevReply::json(answer, 201);
    });
}

} // namespace

} // namespace CompanyRoutes

// The company profile and its uploads, device sessions, the activity log, unblocking and
// reports.
void registerCompanyRoutes(DevServer &server)
{
    using namespace CompanyRoutes;

    // One store is created for the server and shared by the upload, download and picture handlers.
    // A second one would hide uploads from the routes that serve them.
    registerCompanyProfileRoutes(server, std::make_shared<FileStore>());
    registerAccountListRoutes(server);
}
