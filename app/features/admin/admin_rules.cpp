/*
 * Pure conversions between the server's data and what the admin console shows or sends. The JSON
 * readers unwrap a reply and its rows and throw TypeError when a container has the wrong shape,
 * while a single missing figure simply reads as 0. Other functions turn typed users, companies,
 * reports and audit entries into cards, chips, menus and label/value lines, sharing the small text
 * helpers at the top so that absent parts vanish instead of leaving stray separators. The rest
 * builds list queries, checks form input and decodes the documentation page. No results are kept
 * between calls; the status colours are read from the shared Theme at each call.
 */
#include "features/admin/admin_rules.h"

#include "base/money_text.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

namespace Admin {

namespace {

// Missing, empty and whitespace-only text all count as blank. addIfFilled is looser: it drops only
// missing or empty text.
bool blank(const std::optional<QString> &text)
{
    return !text || text->trimmed().isEmpty();
}

QString orEmpty(const std::optional<QString> &text)
{
    return text.value_or(QString());
}

void addLine(DetailLines &lines, const QString &label, const QString &value)
{
    lines.append({label, value});
}

// A value of spaces still gets its line here, because the test does not trim.
void addIfFilled(DetailLines &lines, const QString &label, const std::optional<QString> &value)
{
    if (value && !value->isEmpty()) {
        lines.append({label, *value});
    }
}

// Parts are trimmed for the test only and joined as they came: "Ann", " " and "Acme" with " / "
// give "Ann / Acme".
QString joinFilled(const QStringList &parts, const QString &separator)
{
    QStringList kept;
    for (const QString &part : parts) {
        if (!part.trimmed().isEmpty()) {
            kept.append(part);
        }
    }
    return kept.join(separator);
}

} // namespace

// The value is read through its text form, not by its JSON kind. Text that does not parse as an
// integer gives 0, as a missing value does, so a caller cannot tell either from a real zero.
qint64 number(const Json::Value *value)
{
    if (!value) {
        return 0;
    }
    const std::string text = Json::textFormUtf8(*value);
    return Json::parseInteger(text).value_or(0);
}

// if_contains gives null for a missing key, which the overload above reads as 0.
qint64 number(const Json::Object &object, std::string_view key)
{
    return number(object.if_contains(key));
}

// The currency is fixed, so the value must be euro cents. A missing or unreadable value is shown
// as a zero amount, not as an error.
QString formatCents(const Json::Value *value)
{
    return MoneyText::centsText(number(value)) + QStringLiteral(" EUR");
}

// "documents_verified" becomes "Documents verified": only the first letter is raised and the
// others keep their case.
QString codeAsSentence(const QString &code)
{
    // out[0] below needs at least one character.
    if (code.isEmpty()) {
        return code;
    }
    QString out = code;
    out.replace(QLatin1Char('_'), QLatin1Char(' '));
    out[0] = out[0].toUpper();
    return out;
}

// The text is cut, not parsed: an ISO 8601 time keeps its yyyy-MM-dd part with no change of time
// zone, and text of ten characters or fewer stays whole. Missing or empty text gives "-", so
// callers that want no entry at all must test for that first.
QString shortDate(const std::optional<QString> &text)
{
    if (!text || text->isEmpty()) {
        return QStringLiteral("-");
    }
    return text->size() > 10 ? text->left(10) : *text;
}

// The caller gets an object whatever came: a list or a plain value is wrapped under "value", and a
// null pointer gives that key with a JSON null.
Json::Object asMap(const Json::Value *value)
{
    if (value && value->is_object()) {
        return Json::detachedCopy(value->get_object());
    }
    Json::Object out;
    out["value"] = value ? *value : Json::Value(nullptr);
    return out;
}

// Takes the first two words, not the first and the last: "anna maria berg" gives "AM". A single
// word gives one letter, and a name with no words gives "?".
QString initials(const QString &name)
{
    // SkipEmptyParts leaves no empty piece, even for an empty name, so at(0) in the loop has a
    // character to read.
    const QStringList pieces =
        name.trimmed().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    if (pieces.isEmpty()) {
        return QStringLiteral("?");
    }
    QString out;
    for (int i = 0; i < qMin(2, int(pieces.size())); ++i) {
        // The first code point, never half of a surrogate pair.
        const QString &piece = pieces[i];
        const int length = piece.at(0).isHighSurrogate() && piece.size() > 1 ? 2 : 1;
        out += piece.left(length).toUpper();
    }
    return out;
}

// Meant for showing a stored colour: input that is not six hex digits, with or without a "#",
// falls back to the brand colour and reports nothing. normalizedHex is the counterpart that tells
// the caller the text is bad.
QColor hexColor(const std::optional<QString> &text)
{
    QString digits = text.value_or(QString()).trimmed();
    const int hash = digits.indexOf(QLatin1Char('#'));
    if (hash >= 0) {
        digits.remove(hash, 1);
    }
    if (digits.size() == 6) {
        bool ok = false;
        // The leading FF is the alpha byte, which fromRgba honours: "#1A2B3C" is read as FF1A2B3C,
        // fully opaque. It also keeps a sign or an "0x" in the text from being accepted as the
        // start of a number.
        const uint value = (QStringLiteral("FF") + digits).toUInt(&ok, 16);
        if (ok) {
            return QColor::fromRgba(value);
        }
    }
    return QColor::fromRgba(AppColors::kBrand);
}

// Accepts "1a2b3c" or " #1a2b3c " and gives "#1A2B3C" for both. Shorter forms such as "#abc" are
// refused with nullopt.
std::optional<QString> normalizedHex(const QString &text)
{
    QString digits = text.trimmed();
    const int hash = digits.indexOf(QLatin1Char('#'));
    if (hash >= 0) {
        digits.remove(hash, 1);
    }
    digits = digits.toUpper();
    static const QRegularExpression six(QStringLiteral("^[0-9A-F]{6}$"));
    if (!six.match(digits).hasMatch()) {
        return std::nullopt;
    }
    return QLatin1Char('#') + digits;
}

// Only a missing user gives "-". For a present one the email stands in when the phone is blank,
// and blank parts are left out, so a user with no company name reads "Ann / ann's phone" with a
// single separator.
QString userSummary(const std::optional<UserProfile> &user)
{
    if (!user) {
        return QStringLiteral("-");
    }
    const QString contact = !blank(user->phone) ? *user->phone : user->email.trimmed();
    return joinFilled({user->name, user->company.companyName, contact}, QStringLiteral(" / "));
}

// A status not named here, the empty one included, ends in red, so a new status from the server
// shows as a failure until it gets a branch.
QColor statusColor(const QString &status)
{
    if (status == QLatin1String("ok") || status == QLatin1String("sent")) {
        return Theme::instance().color(ColorRole::consoleGreen);
    }
    if (status == QLatin1String("warning") || status == QLatin1String("unknown") ||
        status == QLatin1String("skipped")) {
        return Theme::instance().color(ColorRole::consoleAmber);
    }
    if (status == QLatin1String("disabled")) {
        return Theme::instance().color(ColorRole::consoleGrey);
    }
    return Theme::instance().color(ColorRole::consoleRed);
}

// A row without the key, or with a value that is no integer, adds 0 and does not stop the sum.
qint64 sum(const QList<Json::Object> &rows, std::string_view key)
{
    qint64 total = 0;
    for (const Json::Object &row : rows) {
        total += number(row, key);
    }
    return total;
}

// A reply without "data" is taken to be the answer itself. A "data" of another kind throws and
// does not fall back to the whole reply, which would hide the wrong shape.
Json::Object dataObject(const Json::Object &reply)
{
    const Json::Value *data = Json::find(reply, "data");
    if (!data) {
        return Json::detachedCopy(reply);
    }
    if (!data->is_object()) {
        throw TypeError(QStringLiteral("The answer's data is not an object."));
    }
    return Json::detachedCopy(data->get_object());
}

// A missing list counts as an empty one, but a wrong kind throws. One element that is no object
// fails the whole list, so the rows before it are not returned either.
QList<Json::Object> objectList(const Json::Object &reply, std::string_view key)
{
    QList<Json::Object> out;
    const Json::Value *list = Json::find(reply, key);
    if (!list) {
        return out;
    }
    if (!list->is_array()) {
        throw TypeError(QStringLiteral("The list \"%1\" is not a list.")
                            .arg(QString::fromUtf8(key.data(), qsizetype(key.size()))));
    }
    out.reserve(qsizetype(list->get_array().size()));
    for (const Json::Value &element : list->get_array()) {
        if (!element.is_object()) {
            throw TypeError(QStringLiteral("An element of \"%1\" is not an object.")
                                .arg(QString::fromUtf8(key.data(), qsizetype(key.size()))));
        }
        out.append(Json::detachedCopy(element.get_object()));
    }
    return out;
}

// chips and chipIcons run in parallel: the icon at an index belongs to the chip at that index. A
// chip added without its icon would shift the icons of the chips after it.
UserCardModel userCard(const UserProfile &user)
{
    UserCardModel m;
    m.id = QString::number(user.id);
    m.name = user.name;
    m.initials = initials(user.name);
    m.company = user.company.companyName;
    m.banned = user.isBanned();
    m.chips.append(user.userType);
    m.chipIcons.append(QStringLiteral("badge"));
    if (user.adminRole && !user.adminRole->isEmpty()) {
        m.chips.append(codeAsSentence(*user.adminRole));
        m.chipIcons.append(QStringLiteral("admin_panel_settings"));
    }
    m.chips.append(user.company.verificationLevel + QStringLiteral(" / ") +
                   user.company.verificationStatus);
    m.chipIcons.append(QStringLiteral("verified"));
    if (m.banned) {
        m.chips.append(QStringLiteral("Banned until ") + shortDate(user.bannedUntil));
        m.chipIcons.append(QStringLiteral("block"));
    }
    // The newlines keep a one-line search from matching across the end of one field and the start
    // of the next. The text is lower-cased here, so the search text must be lower-cased too.
    m.haystack = (user.name + QLatin1Char('\n') + user.email + QLatin1Char('\n') +
                  orEmpty(user.phone) + QLatin1Char('\n') + user.company.companyName)
                     .toLower();
    return m;
}

// Actions that do not apply stay in the menu, switched off by the last value of their entry; only
// ban and unban replace each other. A super admin looking at their own row can use at most
// "verify". With no staff profile no row counts as one's own, and the admin role entry stays off.
QList<MenuEntry> userMenu(const UserProfile &user, const std::optional<UserProfile> &staff)
{
    // An id of 0 counts as no id, and switches off every entry.
    const bool usable = user.id != 0;
    const bool own = staff && staff->id == user.id;
    const bool other = usable && !own;
    // A staff member without an admin role compares unequal here, so no separate test for a
    // missing role is needed.
    const bool superAdmin = staff && staff->adminRole == QStringLiteral("super_admin");
    const bool notAdmin = user.userType != QLatin1String("admin");
    QList<MenuEntry> out;
    out.append({QStringLiteral("verify"), QStringLiteral("Verify company"),
                QStringLiteral("verified"), usable && user.company.id != 0});
    if (user.isBanned()) {
        out.append({QStringLiteral("unban"), QStringLiteral("Unban user"),
                    QStringLiteral("lock_open"), other});
    } else {
        out.append(
            {QStringLiteral("ban"), QStringLiteral("Ban user"), QStringLiteral("block"), other});
    }
    // The ids "sessions", "password" and "2fa" are the ones reasonedAction maps, so a renamed id
    // must change there as well.
    out.append({QStringLiteral("sessions"), QStringLiteral("Log out all devices"),
                QStringLiteral("devices"), other});
    out.append({QStringLiteral("password"), QStringLiteral("Require password reset"),
                QStringLiteral("password"), other});
    out.append({QStringLiteral("2fa"), QStringLiteral("Reset two-factor"),
                QStringLiteral("phonelink_lock"), other});
    out.append({QStringLiteral("admin_role"), QStringLiteral("Set admin role"),
                QStringLiteral("admin_panel_settings"), other && superAdmin});
    out.append({QStringLiteral("user_type"), QStringLiteral("Set business type"),
                QStringLiteral("business"), other && notAdmin});
    out.append({QStringLiteral("impersonate"), QStringLiteral("Log in as user"),
                QStringLiteral("visibility"), other && notAdmin});
    return out;
}

// A day is a flat 24 hours from now, so a change to or from summer time does not move the end.
QString banUntil(const QDateTime &now, int days)
{
    // The cast comes before the multiplication because 25 days are already 2,160,000,000 ms, more
    // than a 32-bit int holds. toUTC is needed because the "Z" below is appended as plain text and
    // converts nothing.
    const QDateTime until = now.toUTC().addMSecs(qint64(days) * 24 * 3600 * 1000);
    // QDateTime keeps milliseconds; its microseconds are always zero, so none are written.
    return until.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")) + QLatin1Char('Z');
}

// Call it only with "sessions", "password" or "2fa": the last return takes every other id as the
// two-factor reset.
ReasonedAction reasonedAction(const QString &menuId)
{
    if (menuId == QLatin1String("sessions")) {
        return {QStringLiteral("revoke-sessions"), QStringLiteral("Log out all devices")};
    }
    if (menuId == QLatin1String("password")) {
        return {QStringLiteral("reset-password"), QStringLiteral("Require password reset")};
    }
    return {QStringLiteral("reset-2fa"), QStringLiteral("Reset two-factor authentication")};
}

// Dismissed reports and those with an unknown status are not counted, so the three figures can add
// up to less than the list's size.
ReportCounts reportCounts(const QList<AdminReport> &reports)
{
    ReportCounts c;
    for (const AdminReport &r : reports) {
        if (r.status == QLatin1String("pending")) {
            ++c.pending;
        } else if (r.status == QLatin1String("reviewing")) {
            ++c.reviewing;
        } else if (r.status == QLatin1String("resolved")) {
            ++c.resolved;
        }
    }
    return c;
}

// "pending" has no branch of its own: it shares the red flag with any unknown status.
StatusLook reportStatusLook(const QString &status)
{
    if (status == QLatin1String("resolved")) {
        return {QStringLiteral("check"), Theme::instance().color(ColorRole::consoleGreen)};
    }
    if (status == QLatin1String("dismissed")) {
        return {QStringLiteral("close"), Theme::instance().color(ColorRole::consoleGrey)};
    }
    if (status == QLatin1String("reviewing")) {
        return {QStringLiteral("visibility"), Theme::instance().color(ColorRole::consoleAmber)};
    }
    return {QStringLiteral("flag"), Theme::instance().color(ColorRole::consoleRed)};
}

QStringList reportChips(const AdminReport &report)
{
    return {report.reporter ? report.reporter->name : QStringLiteral("Unknown reporter"),
            shortDate(report.createdAt), report.status};
}

QStringList reportStrip(const AdminReport &report)
{
    QStringList out{report.status};
    if (report.chatRoomId) {
        out.append(QStringLiteral("Chat ") + QString::number(*report.chatRoomId));
    }
    if (report.loadReference && !report.loadReference->isEmpty()) {
        out.append(QStringLiteral("Load ") + *report.loadReference);
    }
    if (report.vehicleTruckType && !report.vehicleTruckType->isEmpty()) {
        out.append(*report.vehicleTruckType);
    }
    return out;
}

// Reason and Created are there for every report; the other lines appear only when the report has
// them. Details made of spaces count as absent.
DetailLines reportLines(const AdminReport &report)
{
    DetailLines lines;
    addLine(lines, QStringLiteral("Reason"), report.reason);
    if (!blank(report.details)) {
        addLine(lines, QStringLiteral("Details"), *report.details);
    }
    addLine(lines, QStringLiteral("Created"), shortDate(report.createdAt));
    if (report.reviewedAt) {
        addLine(lines, QStringLiteral("Reviewed"), shortDate(report.reviewedAt));
    }
    if (report.reviewer) {
        addLine(lines, QStringLiteral("Reviewer"), userSummary(report.reviewer));
    }
    return lines;
}

// A missing reporter or reported user still gets a line, with "-". All chat participants share one
// line entry, one person per text row.
DetailLines peopleLines(const AdminReport &report)
{
    DetailLines lines;
    addLine(lines, QStringLiteral("Reporter"), userSummary(report.reporter));
    addLine(lines, QStringLiteral("Reported user"), userSummary(report.reportedUser));
    if (!report.evidence.participants.isEmpty()) {
        QStringList people;
        for (const UserProfile &p : report.evidence.participants) {
            people.append(userSummary(p));
        }
        addLine(lines, QStringLiteral("Chat participants"), people.join(QLatin1Char('\n')));
    }
    return lines;
}

DetailLines postEvidenceLines(const ReportPostEvidence &post)
{
    DetailLines lines;
    addLine(lines, QStringLiteral("Post"), post.title());
    // The separator appears only between two filled ends: "Graz" and "Linz" give "Graz to Linz",
    // "Graz" alone gives "Graz". With neither, the result is empty and addIfFilled drops the line.
    const auto joined = [](const std::optional<QString> &a, const std::optional<QString> &b,
                           const QString &separator) {
        QStringList parts;
        for (const auto &p : {a, b}) {
            if (p && !p->isEmpty()) {
                parts.append(*p);
            }
        }
        return parts.join(separator);
    };
    addIfFilled(lines, QStringLiteral("Route"),
                joined(post.origin, post.destination, QStringLiteral(" to ")));
    addIfFilled(lines, QStringLiteral("Vehicle route"),
                joined(post.currentCity, post.destinationPreference, QStringLiteral(" -> ")));
    addIfFilled(lines, QStringLiteral("Company"), post.company);
    if (post.postedBy) {
        addLine(lines, QStringLiteral("Posted by"), userSummary(post.postedBy));
    }
    addIfFilled(lines, QStringLiteral("Status"), post.status);
    addIfFilled(lines, QStringLiteral("Equipment"), post.equipmentType);
    // The rate decides whether there is a line, so a currency alone is not shown. trimmed() takes
    // off the space left behind when the currency is missing.
    if (post.rate && !post.rate->isEmpty()) {
        addLine(lines, QStringLiteral("Rate"),
                (*post.rate + QLatin1Char(' ') + orEmpty(post.currency)).trimmed());
    }
    addIfFilled(lines, QStringLiteral("Weight"), post.weight);
    addIfFilled(lines, QStringLiteral("Capacity"), post.capacity);
    // Tested here because shortDate would turn an empty time into "-" and give the post a line
    // without information. The expiry below follows the same rule.
    if (post.pickupAt && !post.pickupAt->isEmpty()) {
        addLine(lines, QStringLiteral("Pickup"), shortDate(post.pickupAt));
    }
    if (post.expiresAt && !post.expiresAt->isEmpty()) {
        addLine(lines, QStringLiteral("Expires"), shortDate(post.expiresAt));
    }
    return lines;
}

QString messageSender(const ReportMessageEvidence &message)
{
    QStringList parts;
    for (const auto &p : {message.senderName, message.senderCompany}) {
        if (p && !p->isEmpty()) {
            parts.append(*p);
        }
    }
    return parts.isEmpty() ? QStringLiteral("Unknown sender") : parts.join(QStringLiteral(" / "));
}

// The id decides: without one the result is empty even when a type is known, and auditChips relies
// on that to skip the chip. An id of 42 without a type gives "Item 42".
QString auditTarget(const AuditEntry &entry)
{
    if (!entry.auditableId) {
        return {};
    }
    const QString type = entry.auditableType && !entry.auditableType->isEmpty()
                             ? *entry.auditableType
                             : QStringLiteral("Item");
    return type + QLatin1Char(' ') + QString::number(*entry.auditableId);
}

QStringList auditChips(const AuditEntry &entry)
{
    QStringList out{shortDate(entry.createdAt)};
    // The bare user id is only a fallback for an entry that came without its user's profile.
    if (entry.user) {
        out.append(userSummary(entry.user));
    } else if (entry.userId) {
        out.append(QStringLiteral("User ") + QString::number(*entry.userId));
    }
    if (entry.ipAddress && !entry.ipAddress->isEmpty()) {
        out.append(*entry.ipAddress);
    }
    const QString target = auditTarget(entry);
    if (!target.isEmpty()) {
        out.append(target);
    }
    return out;
}

// An object without entries gives empty text, which auditSections takes as the sign to leave the
// metadata section without lines.
QString metadataText(const Json::Object &metadata)
{
    QStringList lines;
    for (const auto &entry : metadata) {
        lines.append(Json::toQString(entry.key()) + QStringLiteral(": ") +
                     Json::textFormOf(entry.value()));
    }
    return lines.join(QLatin1Char('\n'));
}

// The user and event sections have lines for every entry, with "-" for a missing user. The device
// and metadata sections can stay empty, so whoever shows them must expect that.
AuditSections auditSections(const AuditEntry &entry)
{
    AuditSections s;
    addLine(s.user, QStringLiteral("User"), userSummary(entry.user));
    if (entry.userId) {
        addLine(s.user, QStringLiteral("User ID"), QString::number(*entry.userId));
    }
    if (entry.user) {
        const Company &c = entry.user->company;
        addLine(s.user, QStringLiteral("Company"),
                joinFilled({c.companyName.trimmed(), c.verificationLevel.trimmed(),
                            c.verificationStatus.trimmed()},
                           QStringLiteral(" / ")));
        addIfFilled(s.user, QStringLiteral("Phone"), entry.user->phone);
        addIfFilled(s.user, QStringLiteral("Email"), entry.user->email);
    }
    addLine(s.event, QStringLiteral("Action"), entry.action);
    addLine(s.event, QStringLiteral("Created"), shortDate(entry.createdAt));
    if (entry.auditableId) {
        addLine(s.event, QStringLiteral("Target"), auditTarget(entry));
    }
    addIfFilled(s.device, QStringLiteral("IP address"), entry.ipAddress);
    addIfFilled(s.device, QStringLiteral("User agent"), entry.userAgent);
    const QString meta = metadataText(entry.metadata);
    if (!meta.isEmpty()) {
        addLine(s.metadata, QStringLiteral("Data"), meta);
    }
    return s;
}

// These are the codes, not labels. "rejected" must match the text companyVerificationSavable
// compares with, or its rule for a reason stops applying.
QStringList verificationStatuses()
{
    return {QStringLiteral("pending"),        QStringLiteral("phone_verified"),
            QStringLiteral("email_verified"), QStringLiteral("documents_verified"),
            QStringLiteral("verified"),       QStringLiteral("rejected")};
}

QStringList verificationLevels()
{
    return {QStringLiteral("bronze"), QStringLiteral("silver"), QStringLiteral("gold")};
}

CompanyCardModel companyCard(const AdminCompany &company)
{
    CompanyCardModel m;
    m.id = company.id;
    m.title = company.title();
    m.initials = initials(company.companyName.value_or(QString()));
    QStringList details;
    const QString &city = company.city;
    const QString &country = company.country;
    if (!city.isEmpty() || !country.isEmpty()) {
        // The comma is written only when both city and country are there; the outer test has
        // already ruled out that both are empty.
        const QString place = city.isEmpty()      ? country
                              : country.isEmpty() ? city
                                                  : city + QStringLiteral(", ") + country;
        details.append(place);
    }
    const auto addDetail = [&](const QString &prefix, const QString &value) {
        if (!value.isEmpty()) {
            details.append(prefix + value);
        }
    };
    addDetail(QStringLiteral("Owner: "), company.owner.name);
    addDetail(QStringLiteral("VAT: "), company.vatNumber);
    addDetail(QStringLiteral("EORI: "), company.eoriNumber);
    m.details = details.join(QLatin1Char('\n'));

    m.chips.append(codeAsSentence(company.verificationLevel) + QStringLiteral(" - ") +
                   codeAsSentence(company.verificationStatus));
    // This figure is the company's own memberCount, not the length of the members list used below,
    // so the two need not agree.
    m.chips.append(QString::number(company.memberCount) + QStringLiteral(" members"));
    if (company.pendingInvitationCount > 0) {
        m.chips.append(QString::number(company.pendingInvitationCount) +
                       QStringLiteral(" pending invites"));
    }
    if (company.owner.phone) {
        m.chips.append(QStringLiteral("Owner ") + *company.owner.phone);
    }
    m.chips.append(QString::number(company.loadCount) + QStringLiteral(" loads"));
    m.chips.append(QString::number(company.vehicleCount) + QStringLiteral(" vehicles"));
    m.chips.append(QString::number(company.documentCount) + QStringLiteral(" documents"));

    // mid stops at the end of a shorter list. Each label is stored together with its member, so
    // the entry still carries the role and user id that memberMenu reads.
    for (const AdminCompanyMember &member : company.members.mid(0, 6)) {
        m.members.append(
            {memberTitle(member) + QStringLiteral(" - ") + codeAsSentence(member.role), member});
    }
    // Counts what the six entries above leave out: eight members give 2, and four give 0 rather
    // than -2. The two sixes must change together.
    m.moreMembers = qMax(0, int(company.members.size()) - 6);
    return m;
}

// Falls back to "Member" when both name and phone are blank, so the label in companyCard does not
// begin with a bare separator.
QString memberTitle(const AdminCompanyMember &member)
{
    const QString joined = joinFilled({member.user.name, member.user.phone.value_or(QString())},
                                      QStringLiteral(" - "));
    return joined.isEmpty() ? QStringLiteral("Member") : joined;
}

// Asks for up to 100 rows and names no page. An empty status and "all" both mean no filter, and a
// search of spaces is not sent.
ApiQuery companiesQuery(const QString &search, const QString &status)
{
    ApiQuery query{{QStringLiteral("per_page"), QStringLiteral("100")}};
    if (!search.trimmed().isEmpty()) {
        query.append({QStringLiteral("search"), search.trimmed()});
    }
    if (!status.isEmpty() && status != QLatin1String("all")) {
        query.append({QStringLiteral("verification_status"), status});
    }
    return query;
}

// All three actions are switched together. They are off for the owner, and for a member without a
// user id, since the member's path and the ownership transfer are both made from that id.
QList<MenuEntry> memberMenu(const AdminCompanyMember &member)
{
    const bool enabled =
        member.role != QLatin1String("owner") && !member.userId.trimmed().isEmpty();
    return {
        {QStringLiteral("role"), QStringLiteral("Change role"), QStringLiteral("badge"), enabled},
        {QStringLiteral("transfer"), QStringLiteral("Transfer ownership"),
         QStringLiteral("swap_horiz"), enabled},
        {QStringLiteral("remove"), QStringLiteral("Remove from company"),
         QStringLiteral("person_remove"), enabled}};
}

// Only a rejection needs a reason, of at least five characters after trimming: "  no  " counts as
// 2 and is refused, while "fraud" just passes. Other statuses can be saved with an empty reason.
bool companyVerificationSavable(const QString &status, const QString &reason)
{
    return status != QLatin1String("rejected") || reason.trimmed().size() >= 5;
}

// Only "all" leaves the filter out; unlike in companiesQuery, an empty status is sent as it is.
ApiQuery documentsQuery(const QString &status)
{
    ApiQuery query{{QStringLiteral("per_page"), QStringLiteral("100")}};
    if (status != QLatin1String("all")) {
        query.append({QStringLiteral("status"), status});
    }
    return query;
}

// The comparison is exact and case-sensitive, so a PDF type with parameters after it gets no
// preview. Any subtype under "image/" counts as an image, whether or not it can be decoded later.
PreviewKind previewKind(const QString &mimeType)
{
    if (mimeType == QLatin1String("application/pdf")) {
        return PreviewKind::pdf;
    }
    if (mimeType.startsWith(QLatin1String("image/"))) {
        return PreviewKind::image;
    }
    return PreviewKind::none;
}

// Only the path changes; scheme, host and port stay. "/v1/api/" becomes "/v1/documentation", a
// path without a final "api" just gains the new segment, and an empty path becomes
// "/documentation".
QString documentationUrl(const QString &apiBaseUrl)
{
    QUrl url(apiBaseUrl);
    // Skipping empty parts makes a trailing slash harmless: without it the last segment of "/api/"
    // would be empty and "api" would stay in the path.
    QStringList segments = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!segments.isEmpty() && segments.last() == QLatin1String("api")) {
        segments.removeLast();
    }
    segments.append(QStringLiteral("documentation"));
    url.setPath(QLatin1Char('/') + segments.join(QLatin1Char('/')));
    return url.toString();
}

// Tries UTF-8 first and, on any error, reads all the bytes again as Latin-1, which has a character
// for every byte and so cannot fail. The two are not mixed within one text.
QString documentationText(const QByteArray &bytes)
{
    // Stateless makes a sequence cut off at the end count as an error instead of being held back
    // for a further call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode only returns a lazy object; the conversion to QString does the decoding. With auto as
    // the type, hasError below would be asked before any byte was read.
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError()) {
        return text;
    }
    return QString::fromLatin1(bytes);
}

} // namespace Admin
