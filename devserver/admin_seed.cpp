/*
 * Fills the development server's data with made-up staff-area records and makes the file contents
 * and API description that go with them. Seeding runs once per data set and builds in layers:
 * companies first, then people who join them, then reports, audit entries and documents that copy
 * values from both. Random choices come from one generator with a fixed seed and dates count back
 * from one fixed moment, so equal starting data gives equal results. Document records hold no file
 * content; it is drawn on request from the record's mime type and id.
 */
#include "devserver/admin_seed.h"

#include "devserver/dev_routes.h"
#include "devserver/dev_server.h"

#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QRandomGenerator>
#include <QTimeZone>

namespace json = boost::json;

namespace AdminSeed {

using namespace DevData;

namespace {

const char *kFirst[] = {"Arta", "Besnik", "Clara",    "Dren",  "Elena", "Florian", "Gent",  "Hana",
                        "Ilir", "Jonas",  "Kaltrina", "Lukas", "Mira",  "Nora",    "Oskar", "Petra",
                        "Rron", "Sara",   "Tomas",    "Una",   "Valon", "Zana"};
// Some names are not ASCII, so entries from these tables go through QString::fromUtf8 before they
// are joined into longer text.
const char *kLast[] = {"Berisha", "Müller", "Gashi",   "Schmidt", "Krasniqi", "Weber", "Hoxha",
                       "Novak",   "Rama",   "Fischer", "Leka",    "Bauer",    "Shala", "Kovač"};
// City and country sit in one row so that a single draw picks a matching pair.
const char *kCompanyCities[][2] = {
    {"Prishtina", "Kosovo"}, {"Tirana", "Albania"},         {"Munich", "Germany"},
    {"Vienna", "Austria"},   {"Skopje", "North Macedonia"}, {"Zagreb", "Croatia"},
    {"Milan", "Italy"},      {"Ljubljana", "Slovenia"}};
const char *kCompanyWords[] = {"Alpen", "Donau", "Adria",  "Balkan", "Iliria", "Nord",
                               "Sava",  "Drin",  "Vardar", "Rhein",  "Tauern", "Korab"};
const char *kCompanySuffix[] = {"Logistics", "Freight", "Transport", "Cargo", "Spedition"};
const char *kTypes[] = {"carrier", "shipper", "transport_company", "forwarder"};
// "owner" is left out on purpose of the draw: ensure assigns that role itself, to the first
// generated member of each generated company.
const char *kRoles[] = {"company_admin", "dispatcher", "billing_manager", "viewer"};

// N is deduced from the array, so a table can grow or shrink without touching the callers.
// bounded(N) yields 0 to N - 1, and the result refers into the table itself.
template <class T, std::size_t N> const T &pick(QRandomGenerator &rng, const T (&items)[N])
{
    return items[rng.bounded(int(N))];
}

// Counts from 1 December 2026, 09:00 UTC instead of the clock, which keeps the data repeatable.
// Minutes are added after the days are taken off, so (1, 13) gives 30 November, 09:13. Negative
// days reach into the future.
QString isoDaysAgo(int days, int minutes = 0)
{
    return QDateTime(QDate(2026, 12, 1), QTime(9, 0), Qt::UTC)
        .addDays(-days)
        .addSecs(qint64(minutes) * 60)
        .toString(Qt::ISODate);
}

json::object generatedCompany(QRandomGenerator &rng, qint64 id)
{
    const auto &place = pick(rng, kCompanyCities);
    json::object c;
    // The numbers below derive from the id and so differ between companies: id 5000 gives
    // VAT135000 and, if drawn, EORI915000.
    c["id"] = id;
    c["company_name"] =
        str(QString::fromUtf8(pick(rng, kCompanyWords)) + QLatin1Char(' ') +
            QString::fromUtf8(pick(rng, kCompanySuffix)) + QLatin1Char(' ') + QString::number(id));
    c["city"] = place[0];
    c["country"] = place[1];
    const QStringList levels{QStringLiteral("bronze"), QStringLiteral("silver"),
                             QStringLiteral("gold")};
    const QStringList statuses{
        QStringLiteral("pending"),        QStringLiteral("phone_verified"),
        QStringLiteral("email_verified"), QStringLiteral("documents_verified"),
        QStringLiteral("verified"),       QStringLiteral("rejected")};
    c["verification_level"] = str(levels[rng.bounded(3)]);
    c["verification_status"] = str(statuses[rng.bounded(int(statuses.size()))]);
    c["vat_number"] = str(QStringLiteral("VAT%1").arg(100000 + id * 7));
    // About half of the companies get no eori_number key at all, so readers have to cope with its
    // absence.
    if (rng.bounded(2) == 0) {
        c["eori_number"] = str(QStringLiteral("EORI%1").arg(900000 + id * 3));
    }
    c["loads_count"] = rng.bounded(40);
    c["vehicles_count"] = rng.bounded(15);
    c["documents"] = json::array();
    c["pending_invitations"] = json::array();
    // These arrays must exist even when empty, because ensure calls as_array() on "members" and
    // appends without checking.
    c["members"] = json::array();
    return c;
}

} // namespace

// The order of the blocks matters: users copy fields from finished companies, and the later blocks
// copy users and companies as they stand at that moment. Later edits to a person or company do not
// reach those copies.
void ensure(DevServer &server)
{
    // The presence of this key marks the data as seeded, so a second call changes nothing, even if
    // the collection has been emptied since.
    if (server.data().contains("admin_people")) {
        return;
    }
    // All draws share this one sequence. Adding, removing or moving a draw changes every random
    // value after it, down to the activity series.
    QRandomGenerator rng(2701);
    // Every collection first: adding a key to the data may move the values already there,
    // so the references below are taken only once no key is added any more.
    for (const char *key : {"admin_people", "admin_companies", "admin_reports", "admin_audit",
                            "admin_documents", "admin_series", "users"}) {
        server.collection(key);
    }
    json::array &people = server.collection("admin_people");
    json::array &companies = server.collection("admin_companies");

    // The seed's own companies first, with their users as members.
    for (const json::value &u : server.collection("users")) {
        const json::object &user = u.as_object();
        const json::value *company = user.if_contains("company");
        if (!company || !company->is_object()) {
            continue;
        }
        const qint64 id = integer(company->as_object(), "id").value_or(0);
        // Points into the companies array, which may move when it grows, so it is looked up afresh
        // for each user and set again after the push_back below.
        json::object *entry = nullptr;
        for (json::value &c : companies) {
            if (integer(c.as_object(), "id") == id) {
                entry = &c.as_object();
            }
        }
        if (!entry) {
            // Works on a copy, so the company nested in the user record stays as it is. Members
            // and invitations start empty here, while documents already present are kept.
            json::object c = company->as_object();
            c["members"] = json::array();
            c["pending_invitations"] = json::array();
            c["loads_count"] = 3;
            c["vehicles_count"] = 2;
            if (!c.contains("documents")) {
                c["documents"] = json::array();
            }
            companies.push_back(std::move(c));
            entry = &companies.back().as_object();
        }
        json::object member;
        // at() throws when the key is missing, so a seed user with a company needs both an id and
        // a name; the phone is optional.
        member["user_id"] = user.at("id");
        // Any label other than "Owner", including a missing one, ends up as dispatcher.
        member["role"] =
            text(user, "company_role_label") == QLatin1String("Owner") ? "owner" : "dispatcher";
        json::object who;
        who["name"] = user.at("name");
        if (const json::value *phone = user.if_contains("phone")) {
            who["phone"] = *phone;
        }
        member["user"] = who;
        (*entry)["members"].as_array().push_back(std::move(member));
        // If several users of a company carry this label, the last one becomes its owner entry,
        // though each is listed as a member with the owner role.
        if (text(user, "company_role_label") == QLatin1String("Owner")) {
            (*entry)["owner"] = who;
        }
    }

    // Generated companies must stay the last kGeneratedCompanies entries. The code below finds
    // number n at size - kGeneratedCompanies + n, so appending anything after this loop would
    // shift those lookups.
    for (int i = 0; i < kGeneratedCompanies; ++i) {
        companies.push_back(generatedCompany(rng, 5000 + i));
    }
    // Users are dealt out to the generated companies in turn. The first round supplies one owner
    // per company, and later rounds add members with drawn roles.
    for (int i = 0; i < kGeneratedUsers; ++i) {
        const qint64 id = 10000 + i;
        json::object company = companies[std::size_t(companies.size() - kGeneratedCompanies +
                                                     (i % kGeneratedCompanies))]
                                   .as_object();
        json::object user;
        user["id"] = id;
        const QString name = QString::fromUtf8(pick(rng, kFirst)) + QLatin1Char(' ') +
                             QString::fromUtf8(pick(rng, kLast));
        user["name"] = str(name);
        user["email"] = str(QStringLiteral("member%1@example.net").arg(id));
        user["phone"] = str(QStringLiteral("+383 44 %1").arg(100000 + i * 37));
        user["user_type"] = pick(rng, kTypes);
        // Users 0, 60, 120 and so on are banned until 15 December 2026, two weeks after the fixed
        // date.
        if (i % 60 == 0) {
            user["banned_until"] = str(isoDaysAgo(-14));
        }
        // Only these six fields go into the user. Copying the whole company would also nest its
        // member list, which is still growing, inside each person.
        json::object slim;
        for (const char *key : {"id", "company_name", "country", "city", "verification_level",
                                "verification_status"}) {
            slim[key] = company.at(key);
        }
        user["company"] = slim;
        json::object who;
        who["name"] = user["name"];
        who["phone"] = user["phone"];
        // A reference this time, not a copy as above, because the member has to land in the stored
        // collection.
        json::object &stored = companies[std::size_t(companies.size() - kGeneratedCompanies +
                                                     (i % kGeneratedCompanies))]
                                   .as_object();
        json::object member;
        member["user_id"] = id;
        const bool owner = i < kGeneratedCompanies;
        member["role"] = owner ? "owner" : pick(rng, kRoles);
        member["user"] = who;
        stored["members"].as_array().push_back(std::move(member));
        if (owner) {
            stored["owner"] = who;
        }
        people.push_back(std::move(user));
    }
    // One company with a large team, to show the "+N more" chip.
    {
        json::object &big =
            companies[std::size_t(companies.size() - kGeneratedCompanies)].as_object();
        // These eight belong to the first generated company only. They have no entry in
        // admin_people, so their user_id leads to no person there, and they carry no phone.
        for (int k = 0; k < 8; ++k) {
            json::object member;
            member["user_id"] = 20000 + k;
            member["role"] = pick(rng, kRoles);
            json::object who;
            who["name"] = str(QString::fromUtf8(pick(rng, kFirst)) + QStringLiteral(" Driver"));
            member["user"] = who;
            big["members"].as_array().push_back(std::move(member));
        }
    }

    // Wraps the index round, so callers can pass any number, but people must not be empty. It
    // returns a copy that can be embedded in other records. Only generated users are in this list,
    // not the seed's own.
    const auto userAt = [&](std::size_t index) -> json::value {
        json::object u = people[index % people.size()].as_object();
        return u;
    };

    // Reports with evidence.
    json::array &reports = server.collection("admin_reports");
    const char *reasons[] = {"Fake load offer", "Abusive language", "No-show at pickup",
                             "Payment not received", "Duplicate posting"};
    // "pending" is listed twice to give it two chances in five.
    const char *statuses[] = {"pending", "pending", "reviewing", "resolved", "dismissed"};
    for (int i = 0; i < 36; ++i) {
        json::object r;
        r["id"] = 700 + i;
        r["reason"] = reasons[i % 5];
        // Every third report has the details key with a null value, which differs from leaving the
        // key out.
        r["details"] =
            i % 3 == 0 ? json::value(nullptr)
                       : json::value(str(
                             QStringLiteral("Reported through the chat after the pickup on day %1.")
                                 .arg(i + 1)));
        r["status"] = statuses[rng.bounded(5)];
        // The two multipliers spread the picks: report 2 asks for people 14 and 25. The indices
        // differ by 4i + 3, so both land on one person only if that is a multiple of the number of
        // people.
        r["reporter"] = userAt(std::size_t(i * 7));
        r["reported_user"] = userAt(std::size_t(i * 11 + 3));
        r["created_at"] = str(isoDaysAgo(i, i * 13));
        if (i % 2 == 0) {
            json::object room;
            room["id"] = 3000 + i;
            r["chat_room"] = room;
        }
        json::object evidence;
        json::array participants;
        participants.push_back(r["reporter"]);
        participants.push_back(r["reported_user"]);
        evidence["participants"] = participants;
        json::array messages;
        for (int m = 0; m < 3; ++m) {
            json::object msg;
            msg["sender_name"] = r["reporter"].as_object().at("name");
            // The third message is a file with a name and type but no body; the first two are
            // plain text. All three come from the reporter, five minutes apart.
            msg["message_type"] = m == 2 ? "file" : "text";
            if (m == 2) {
                msg["attachment_name"] = "invoice.pdf";
                msg["attachment_mime"] = "application/pdf";
            } else {
                msg["body"] = m == 0 ? "Is the load still available for Friday?"
                                     : "Please confirm the rate before loading.";
            }
            msg["created_at"] = str(isoDaysAgo(i, m * 5));
            messages.push_back(std::move(msg));
        }
        evidence["recent_messages"] = messages;
        // Reports 1, 4, 7 and so on concern a load. The same reference, L-101 for report 1, goes
        // into the report and into its evidence, so the two agree.
        if (i % 3 == 1) {
            json::object linked;
            linked["reference_number"] = str(QStringLiteral("L-%1").arg(100 + i));
            r["freight_load"] = linked;
            json::object load;
            load["reference_number"] = linked["reference_number"];
            load["origin"] = "Prishtina";
            load["destination"] = "Munich";
            load["status"] = "active";
            load["rate"] = "1450";
            load["currency"] = "EUR";
            load["weight"] = "12000";
            // Pickup falls two days after the report: report 4 is dated 27 November and its pickup
            // 29 November. For report 1 this is isoDaysAgo(-1), which is 2 December.
            load["pickup_at"] = str(isoDaysAgo(i - 2));
            evidence["load"] = load;
        }
        r["evidence"] = evidence;
        reports.push_back(std::move(r));
    }

    // Audit entries.
    json::array &audit = server.collection("admin_audit");
    const char *actions[] = {"user.login",  "load.created",      "company.updated",
                             "user.banned", "document.uploaded", "subscription.renewed"};
    for (int i = 0; i < 160; ++i) {
        json::object e;
        e["id"] = 1 + i;
        e["action"] = actions[i % 6];
        json::value who = userAt(std::size_t(i * 5));
        e["user_id"] = who.as_object().at("id");
        // Every ninth entry keeps the user_id but has no user object, so a reader can't rely on
        // the embedded name.
        if (i % 9 != 0) {
            e["user"] = who;
        }
        // Entries divisible by four have no subject. Of the others, odd ones point to a company
        // and even ones to a load; entry 2 gives FreightLoad 42.
        if (i % 4 != 0) {
            e["auditable_type"] = i % 2 ? "Company" : "FreightLoad";
            e["auditable_id"] = 40 + i;
        }
        // With 160 entries the last part runs from 20 to 179, so it stays a valid address byte.
        // Raising the loop count past 236 would break that.
        e["ip_address"] = str(QStringLiteral("10.0.%1.%2").arg(i % 7).arg(20 + i));
        if (i % 3 == 0) {
            e["user_agent"] = "Varnel Desktop/2.4 (Windows 11)";
        }
        json::object meta;
        if (i % 2 == 0) {
            meta["reason"] = "Routine check";
            meta["plan"] = "business";
        }
        // Set for every entry, as an empty object when i is odd.
        e["metadata"] = meta;
        // Six entries share a day, one for each action, a minute apart. The last day, 26 days
        // back, has only four.
        e["created_at"] = str(isoDaysAgo(i / 6, i));
        audit.push_back(std::move(e));
    }

    // Verification documents: pictures and PDFs, made on download.
    json::array &documents = server.collection("admin_documents");
    const char *docTypes[] = {"business_license", "insurance", "vat_certificate", "id_card"};
    // Each document takes the generated company of the same number, so kGeneratedCompanies must be
    // at least 30 or the index runs past the end of the array.
    for (int i = 0; i < 30; ++i) {
        json::object d;
        d["id"] = 80000 + i;
        const json::object &company =
            companies[std::size_t(companies.size() - kGeneratedCompanies + i)].as_object();
        json::object c;
        c["id"] = company.at("id");
        c["company_name"] = company.at("company_name");
        d["company"] = c;
        d["document_type"] = docTypes[i % 4];
        d["version"] = 1 + i % 3;
        // The first 18 wait for a decision; after that even numbers are rejected and odd ones
        // approved.
        d["status"] = i < 18 ? "pending" : (i % 2 ? "approved" : "rejected");
        // One value drives both the mime type and the file ending, which keeps them in step.
        // Document 4 has kind 1 and becomes business_license-4.pdf.
        const int kind = i % 3;
        d["mime_type"] = kind == 0   ? "image/png"
                         : kind == 1 ? "application/pdf"
                                     : "application/msword";
        d["original_name"] = str(QStringLiteral("%1-%2.%3")
                                     .arg(QString::fromUtf8(docTypes[i % 4]))
                                     .arg(i)
                                     .arg(kind == 0   ? "png"
                                          : kind == 1 ? "pdf"
                                                      : "doc"));
        json::object uploader;
        // Person i is the owner of generated company i in the first round, so with at least 30
        // generated users the uploader is the owner of the company shown.
        uploader["name"] = userAt(std::size_t(i)).as_object().at("name");
        d["uploader"] = uploader;
        if (text(d, "status") == QLatin1String("rejected")) {
            d["rejection_reason"] = "The scan is not readable.";
        }
        documents.push_back(std::move(d));
    }

    // Thirty days of activity.
    json::array &series = server.collection("admin_series");
    // Counts down so that the series is stored oldest first, from 2 November to 1 December 2026.
    // left(10) keeps just the date part.
    for (int day = 29; day >= 0; --day) {
        json::object s;
        s["date"] = str(isoDaysAgo(day).left(10));
        s["users"] = 4 + rng.bounded(18);
        s["loads"] = 20 + rng.bounded(60);
        s["vehicles"] = 10 + rng.bounded(35);
        // In cents: 50000 to 449999, that is 500.00 to 4499.99.
        s["payments_cents"] = 50000 + rng.bounded(400000);
        series.push_back(std::move(s));
    }
}

// Draws the file anew on each call. Nothing but the mime type and the id affects the result, so a
// record keeps its look between downloads.
QByteArray documentBytes(const json::object &document)
{
    const QString mime = text(document, "mime_type");
    const qint64 id = integer(document, "id").value_or(0);
    // The remainder keeps the hue between 0 and 359 for ids from zero up, and neighbouring ids get
    // clearly different colours: 80000 gives 160 and 80001 gives 207. A missing id counts as 0.
    const QColor tint = QColor::fromHsv(int(id * 47 % 360), 90, 220);
    if (mime == QLatin1String("image/png")) {
        QImage image(640, 420, QImage::Format_RGB32);
        // A new QImage has undefined pixels, so the background has to be painted before anything
        // else.
        image.fill(Qt::white);
        QPainter p(&image);
        p.fillRect(QRect(0, 0, 640, 70), tint);
        p.fillRect(QRect(40, 110, 360, 18), QColor(0x9E, 0xA7, 0xA3));
        for (int row = 0; row < 8; ++row) {
            p.fillRect(QRect(40, 160 + row * 28, 560 - row * 30, 10), QColor(0xCF, 0xD6, 0xD2));
        }
        p.setPen(QPen(tint.darker(), 6));
        p.drawEllipse(QRect(480, 300, 100, 100));
        // Ends painting before the image is encoded into the buffer.
        p.end();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }
    if (mime == QLatin1String("application/pdf")) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        // At 72 dots per inch one painter unit is one point, and A4 is 595 points wide, which is
        // where the width of the band comes from.
        writer.setResolution(72);
        QPainter p(&writer);
        p.fillRect(QRect(0, 0, 595, 90), tint);
        for (int row = 0; row < 14; ++row) {
            p.fillRect(QRect(50, 140 + row * 32, 480 - (row % 4) * 60, 12),
                       QColor(0xB8, 0xC0, 0xBC));
        }
        // The PDF is completed only when painting ends, so this has to come before the bytes are
        // returned.
        p.end();
        return bytes;
    }
    // Every other mime type, such as the application/msword records from ensure, gets this same
    // short content whatever its id.
    return QByteArrayLiteral("\xD0\xCF\x11\xE0 binary document");
}

QByteArray documentation()
{
    // The accented letter is spelled as its two UTF-8 bytes. A hex escape runs on through any hex
    // digits after it, so the space behind it matters.
    return QByteArrayLiteral(
        "openapi: 3.1.0\n"
        "info:\n"
        "  title: Freight exchange API\n"
        "  version: 2026.12\n"
        "  description: Staff and member endpoints. Caf\xC3\xA9 owners welcome.\n"
        "paths:\n"
        "  /admin/users:\n"
        "    get:\n"
        "      summary: Members with their companies\n"
        "  /admin/reports:\n"
        "    get:\n"
        "      summary: Reports filed by members\n"
        "  /admin/reports/{id}/resolve:\n"
        "    post:\n"
        "      summary: Sets a report's status\n"
        "  /admin/companies:\n"
        "    get:\n"
        "      summary: Companies, searchable by name, VAT or EORI\n");
}

} // namespace AdminSeed
