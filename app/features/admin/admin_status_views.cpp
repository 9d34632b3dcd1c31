/*
 * Turns loosely shaped JSON monitoring replies into plain text models and lays those out as two
 * dashboards of cards and panels. The functions in Admin do the reading: they pick fields, cap
 * long maps and lists, and fill structs without touching a widget. The builders after them copy
 * these texts into labels, so wording rules belong in the first half and layout in the second.
 * Missing values mostly become fallback texts such as "0" or "unknown", while an expected list of
 * another kind throws a TypeError while the dashboard is being built. Each tab hands its first
 * reply to a build function, which returns one column of panels.
 */
#include "features/admin/admin_status_views.h"

#include "base/errors.h"
#include "core/state/app_state.h"
#include "features/admin/admin_dashboard_tab.h"
#include "features/admin/admin_page.h"
#include "features/admin/admin_requests.h"
#include "features/admin/admin_rules.h"
#include "features/admin/admin_screen.h"
#include "ui/card.h"
#include "ui/divider.h"
#include "ui/icon.h"
#include "ui/status_pill.h"
#include "ui/text_label.h"

#include <QBoxLayout>

namespace Admin {

namespace {

// A key "retry_count" with the value 3 gives "Retry count: 3". The value goes straight to its text
// form and not through displayValue, so nesting ends here.
QString entryText(std::string_view key, const Json::Value &value)
{
    // A string_view need not end in a zero byte, so the size has to go along with the pointer.
    return codeAsSentence(QString::fromUtf8(key.data(), qsizetype(key.size()))) +
           QStringLiteral(": ") + Json::textFormOf(value);
}

// Takes entries in the object's own iteration order. The limit is tested before each append, so
// five entries with a count of 3 give the first three, and a shorter object gives what it has.
QStringList firstEntries(const Json::Object &object, int count)
{
    QStringList out;
    for (const auto &entry : object) {
        if (out.size() == count) {
            break;
        }
        out.append(entryText(entry.key(), entry.value()));
    }
    return out;
}

// A list the console expects: missing or null gives none, another kind fails the tab.
const Json::Array *optionalList(const Json::Object &object, std::string_view key)
{
    const Json::Value *value = Json::find(object, key);
    if (!value || value->is_null()) {
        return nullptr;
    }
    if (!value->is_array()) {
        throw TypeError(QStringLiteral("\"%1\" is not a list.")
                            .arg(QString::fromUtf8(key.data(), qsizetype(key.size()))));
    }
    // The pointer leads into the object passed in, so the caller must keep that object alive while
    // it walks the list.
    return &value->get_array();
}

// The text form of a present value, "0" for a missing one.
QString countText(const Json::Object &object, std::string_view key)
{
    const Json::Value *value = Json::find(object, key);
    // Only a missing key becomes "0". A key that is present with null still goes through
    // textFormOf, unlike in optionalText below.
    return value ? Json::textFormOf(*value) : QStringLiteral("0");
}

// The text form, or empty when missing or null.
QString optionalText(const Json::Object &object, std::string_view key)
{
    const Json::Value *value = Json::find(object, key);
    return value && !value->is_null() ? Json::textFormOf(*value) : QString();
}

} // namespace

QString displayValue(const Json::Value *value)
{
    // A missing value and a JSON null read the same, so a caller can pass the result of a lookup
    // without testing it first.
    if (!value || value->is_null()) {
        return QStringLiteral("null");
    }
    if (value->is_object()) {
        // Each entry takes a line of its own here. An empty object gives an empty text, whereas an
        // empty list gives "None".
        return firstEntries(value->get_object(), 3).join(QLatin1Char('\n'));
    }
    if (value->is_array()) {
        const Json::Array &list = value->get_array();
        if (list.empty()) {
            return QStringLiteral("None");
        }
        QStringList lines;
        for (const Json::Value &item : list) {
            // Items past the fourth are dropped without a mark: a list of six numbers shows as
            // four lines.
            if (lines.size() == 4) {
                break;
            }
            // An object inside a list must fit on one line, so it gets two entries joined by a
            // comma instead of three on separate lines. A null item is spelled out here, and a
            // nested list falls through to its plain text form.
            lines.append(item.is_object()
                             ? firstEntries(item.get_object(), 2).join(QStringLiteral(", "))
                         : item.is_null() ? QStringLiteral("null")
                                          : Json::textFormOf(item));
        }
        return lines.join(QLatin1Char('\n'));
    }
    return Json::textFormOf(*value);
}

QList<std::pair<QString, QString>> detailRows(const Json::Object &details)
{
    QList<std::pair<QString, QString>> out;
    for (const auto &entry : details) {
        const std::string_view key = entry.key();
        // Skipped before the cap is tested, so these keys use up none of the 14 places: a map of
        // 16 entries that includes "status" and "message" still shows the other 14.
        if (key == "status" || key == "message" || key == "last_failure") {
            continue;
        }
        if (out.size() == 14) {
            break;
        }
        // The value is already flattened to text here, and it may contain line breaks when the
        // entry was an object or a list.
        out.append({codeAsSentence(QString::fromUtf8(key.data(), qsizetype(key.size()))),
                    displayValue(&entry.value())});
    }
    return out;
}

StatusCardModel deliveryCard(const QString &title, const QString &icon, const Json::Object &channel)
{
    // The card keeps its own copy of the whole channel as details. Counts named in the message
    // therefore turn up again as detail rows, as long as they fall within the 14 that detailRows
    // lets through.
    StatusCardModel m{title, icon, {}, {}, Json::detachedCopy(channel)};
    // One failed delivery is enough to change the status: 0 gives "ok", 1 gives "warning". The
    // skipped and blocked counts have no say in it.
    m.status = number(channel, "failed") < 1 ? QStringLiteral("ok") : QStringLiteral("warning");
    // The title decides which counts are read, so it must match the one
    // buildNotificationsDashboard passes, character for character. If only one of the two is
    // reworded, the SMS card switches to the sent, failed and skipped line, with "0" for each of
    // these keys the channel lacks.
    if (title == QLatin1String("SMS / OTP")) {
        m.message =
            countText(channel, "otp_sends_allowed") + QStringLiteral(" OTP sends allowed, ") +
            countText(channel, "otp_sends_blocked") + QStringLiteral(" blocked, ") +
            countText(channel, "failed_verifications") + QStringLiteral(" failed verifications");
    } else {
        m.message = countText(channel, "sent") + QStringLiteral(" sent, ") +
                    countText(channel, "failed") + QStringLiteral(" failed, ") +
                    countText(channel, "skipped") + QStringLiteral(" skipped");
    }
    return m;
}

StatusCardModel statusItemCard(const QString &title, const QString &icon, const Json::Value *item)
{
    // The map is held by value because the status and details pointers below lead into it. What
    // the card keeps is texts and a map of its own, so nothing refers to it after the return.
    const Json::Object m = asMap(item);
    const Json::Value *status = Json::find(m, "status");
    StatusCardModel card{title,
                         icon,
                         status && !status->is_null() ? Json::textFormOf(*status)
                                                      : QStringLiteral("unknown"),
                         optionalText(m, "message"),
                         {}};
    // Without "details" the card shows no extra details (rather than one "Value: null" row).
    const Json::Value *details = Json::find(m, "details");
    if (details) {
        card.details = asMap(details);
    }
    return card;
}

FailureRow failureRow(const Json::Object &failure)
{
    FailureRow row;
    const Json::Value *category = Json::find(failure, "category");
    // Only the channel is turned into a sentence; the category stays as sent. The channel "email"
    // with the category "bounce_hard" gives "Email - bounce_hard", and a missing category gives
    // "Email - notification".
    row.title = codeAsSentence(Json::textOf(failure, "channel")) + QStringLiteral(" - ") +
                (category ? Json::textFormOf(*category) : QStringLiteral("notification"));
    row.subtitle = Json::textOf(failure, "error_message");
    const QString created = Json::textOf(failure, "created_at");
    // Ten characters are the year, month and day of an ISO timestamp, so the time of day is cut
    // off. A shorter text is shown whole, and an empty one becomes a dash so the column is never
    // blank.
    row.trailing = created.isEmpty()     ? QStringLiteral("-")
                   : created.size() > 10 ? created.left(10)
                                         : created;
    return row;
}

QList<Json::Object> failureList(const Json::Object &data)
{
    QList<Json::Object> out;
    if (const Json::Array *list = optionalList(data, "recent_failures")) {
        for (const Json::Value &item : *list) {
            // There is no cap on this list, unlike on detail rows, so each element becomes a row
            // in the panel.
            out.append(asMap(&item));
        }
    }
    return out;
}

// Joins two parts of the reply: "roles" gives the order and texts of the rows, "counts" gives the
// number for each role key. With the key "support" and counts of {"support": 3} the row shows 3. A
// count whose key has no role in the list is not shown.
QList<RoleRow> roleRows(const Json::Object &adminRoles)
{
    QList<RoleRow> out;
    const Json::Object counts = asMap(Json::find(adminRoles, "counts"));
    const Json::Array *roles = optionalList(adminRoles, "roles");
    if (!roles) {
        return out;
    }
    for (const Json::Value &item : *roles) {
        const Json::Object role = asMap(&item);
        RoleRow row;
        const Json::Value *label = Json::find(role, "label");
        // A role without a label falls back to its raw key, which is not turned into a sentence.
        row.title =
            label && !label->is_null() ? Json::textFormOf(*label) : Json::textOf(role, "key");
        QStringList permissions;
        // The list pointer leads into role, which lives for this turn of the loop only, so the
        // texts are copied out at once. A "permissions" value that is neither a list nor null
        // fails the whole panel, not just this row.
        if (const Json::Array *list = optionalList(role, "permissions")) {
            for (const Json::Value &p : *list) {
                permissions.append(Json::textFormOf(p));
            }
        }
        row.subtitle = permissions.join(QStringLiteral(", "));
        const QString key = Json::textOf(role, "key");
        const std::string keyUtf8 = key.toStdString();
        // A role that "counts" does not mention shows "0".
        row.count = countText(counts, keyUtf8);
        out.append(row);
    }
    return out;
}

const QList<HealthItem> &healthItems()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. The order here is the order of the cards, and the second text of each entry is
    // the field looked up in the health reply. A key that the reply lacks gives a card with the
    // status "unknown", not an error.
    static const QList<HealthItem> items{
        {QStringLiteral("API"), QStringLiteral("api_status"), QStringLiteral("api")},
        {QStringLiteral("Database"), QStringLiteral("database_status"), QStringLiteral("storage")},
        {QStringLiteral("Queue worker"), QStringLiteral("queue_worker_status"),
         QStringLiteral("work_history")},
        {QStringLiteral("WebSocket / Reverb"), QStringLiteral("websocket_reverb_status"),
         QStringLiteral("sensors")},
        {QStringLiteral("Scheduler"), QStringLiteral("scheduler_status"),
         QStringLiteral("event_repeat")},
        {QStringLiteral("Storage"), QStringLiteral("storage_status"), QStringLiteral("folder")},
        {QStringLiteral("Last backup"), QStringLiteral("last_backup_time"),
         QStringLiteral("backup")},
        {QStringLiteral("Error logs"), QStringLiteral("error_logs_summary"),
         QStringLiteral("bug_report")},
        {QStringLiteral("Failed jobs"), QStringLiteral("failed_jobs_summary"),
         QStringLiteral("report_problem")},
    };
    return items;
}

QString checkedLine(const Json::Object &data)
{
    return QStringLiteral("Checked ") + shortDate(Json::textOf(data, "checked_at"));
}

} // namespace Admin

namespace {

// Lays out the rows from detailRows, one line per key and value. The box is returned without a
// parent, and the caller's layout takes it over.
QWidget *detailMap(const Json::Object &details)
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("admin-detail-map"));
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);
    const QList<std::pair<QString, QString>> rows = Admin::detailRows(details);
    // This also covers a map that is not empty but holds nothing except the keys detailRows skips,
    // for example just a "status".
    if (rows.isEmpty()) {
        auto *none = new TextLabel(QStringLiteral("No extra details."), TextRole::bodySmall);
        none->setObjectName(QStringLiteral("admin-detail-none"));
        none->setColorRole(ColorRole::consoleGrey);
        v->addWidget(none);
        return box;
    }
    for (const auto &[key, value] : rows) {
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        auto *k = new TextLabel(key, TextRole::bodySmall);
        k->setObjectName(QStringLiteral("admin-detail-key"));
        k->setColorRole(ColorRole::consoleGrey);
        k->setWordWrap(true);
        auto *val = new TextLabel(value, TextRole::bodySmall);
        val->setObjectName(QStringLiteral("admin-detail-value"));
        val->setWeight(QFont::ExtraBold);
        val->setAlignment(Qt::AlignRight | Qt::AlignTop);
        // The key has the stretch, so it takes the spare width and wraps, while the value keeps
        // its natural width at the right edge. Both are aligned to the top so that a key stays
        // level with the first line of a value of several lines.
        row->addWidget(k, 1, Qt::AlignTop);
        row->addWidget(val, 0, Qt::AlignTop);
        v->addLayout(row);
    }
    return box;
}

// Both dashboard builders cast this widget's layout to QVBoxLayout without a check, so the layout
// made here must stay of that type.
QWidget *verticalBox(int spacing)
{
    auto *w = new QWidget;
    auto *v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(spacing);
    return w;
}

// Adds the cards in list order and leaves the number of columns to the rule given by
// AdminGridLayout::cardColumns.
QWidget *responsiveCards(const QList<QWidget *> &cards)
{
    auto *grid = new QWidget;
    grid->setObjectName(QStringLiteral("admin-status-cards"));
    auto *layout = new AdminGridLayout(&AdminGridLayout::cardColumns, grid);
    for (QWidget *card : cards) {
        layout->addWidget(card);
    }
    return grid;
}

QHBoxLayout *panelHeader(const QString &icon, const QColor &iconColor, const QString &title)
{
    auto *head = new QHBoxLayout;
    head->setSpacing(10);
    auto *i = new Icon(icon, 22);
    // A default-made QColor is invalid and means "leave the icon's own colour", which is what
    // adminRolesPanel asks for by passing empty braces.
    if (iconColor.isValid()) {
        i->setColor(iconColor);
    }
    head->addWidget(i);
    auto *t = new TextLabel(title, TextRole::titleMedium);
    t->setWeight(QFont::Bold);
    head->addWidget(t, 1);
    return head;
}

QWidget *recentFailurePanel(const QList<Json::Object> &failures)
{
    auto *card = new Card(Card::Kind::outlined);
    card->setObjectName(QStringLiteral("admin-recent-failures"));
    auto *v = new QVBoxLayout(card);
    v->setContentsMargins(16, 14, 16, 12);
    v->setSpacing(8);
    v->addLayout(panelHeader(QStringLiteral("error"),
                             Theme::instance().color(ColorRole::consoleRed),
                             QStringLiteral("Recent delivery failures")));
    // The panel stays in place when nothing has failed and says so, which keeps an empty log apart
    // from a panel that did not load.
    if (failures.isEmpty()) {
        auto *none = new TextLabel(QStringLiteral("No failed deliveries in the log."),
                                   TextRole::bodyMedium, ColorRole::mutedText);
        none->setObjectName(QStringLiteral("admin-failures-none"));
        v->addWidget(none);
        return card;
    }
    for (const Json::Object &failure : failures) {
        const Admin::FailureRow f = Admin::failureRow(failure);
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 6, 0, 6);
        row->setSpacing(14);
        row->addWidget(new Icon(QStringLiteral("warning"), 22), 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *title = new TextLabel(f.title, TextRole::bodyLarge);
        title->setObjectName(QStringLiteral("admin-failure-title"));
        // The title is held to one line and shortened, while the error message below it may wrap,
        // so long error texts stay readable.
        title->setElided(true);
        auto *subtitle = new TextLabel(f.subtitle, TextRole::bodyMedium, ColorRole::mutedText);
        subtitle->setObjectName(QStringLiteral("admin-failure-subtitle"));
        subtitle->setWordWrap(true);
        texts->addWidget(title);
        texts->addWidget(subtitle);
        // The stretch gives the texts the spare width and keeps the date at the right edge.
        row->addLayout(texts, 1);
        auto *trailing = new TextLabel(f.trailing, TextRole::bodySmall, ColorRole::mutedText);
        trailing->setObjectName(QStringLiteral("admin-failure-date"));
        row->addWidget(trailing, 0, Qt::AlignVCenter);
        v->addLayout(row);
        v->addWidget(new Divider);
    }
    return card;
}

QWidget *adminRolesPanel(const Json::Object &data)
{
    auto *card = new Card(Card::Kind::outlined);
    card->setObjectName(QStringLiteral("admin-roles"));
    auto *v = new QVBoxLayout(card);
    v->setContentsMargins(16, 14, 16, 12);
    v->setSpacing(8);
    v->addLayout(
        panelHeader(QStringLiteral("admin_panel_settings"), {}, QStringLiteral("Admin roles")));
    // Without any roles the panel shows its header alone; there is no placeholder line as there is
    // for failures.
    for (const Admin::RoleRow &r : Admin::roleRows(data)) {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 6, 0, 6);
        row->setSpacing(14);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *title = new TextLabel(r.title, TextRole::bodyLarge);
        title->setObjectName(QStringLiteral("admin-role-title"));
        auto *subtitle = new TextLabel(r.subtitle, TextRole::bodyMedium, ColorRole::mutedText);
        subtitle->setObjectName(QStringLiteral("admin-role-permissions"));
        subtitle->setWordWrap(true);
        // Limits the permissions to two lines plus 2 pixels of slack, so a role with many of them
        // cannot stretch the panel. With a line spacing of 17 the limit is 17 * 2 + 2 = 36 pixels.
        subtitle->setMaximumHeight(QFontMetrics(subtitle->font()).lineSpacing() * 2 + 2);
        texts->addWidget(title);
        texts->addWidget(subtitle);
        row->addLayout(texts, 1);
        auto *count = new TextLabel(r.count, TextRole::titleMedium);
        count->setObjectName(QStringLiteral("admin-role-count"));
        count->setFontSpec(18, QFont::Bold);
        row->addWidget(count, 0, Qt::AlignVCenter);
        v->addLayout(row);
        v->addWidget(new Divider);
    }
    return card;
}

} // namespace

QWidget *makeStatusCard(const Admin::StatusCardModel &model)
{
    auto *card = new Card(Card::Kind::outlined);
    card->setObjectName(QStringLiteral("admin-status-card"));
    // The raw title and status are kept as dynamic properties, so a card can be identified without
    // searching its labels. The badge shows the status in sentence form, so its text can differ
    // from the property.
    card->setProperty("title", model.title);
    card->setProperty("status", model.status);
    auto *v = new QVBoxLayout(card);
    v->setContentsMargins(16, 16, 16, 16);
    v->setSpacing(10);
    auto *head = new QHBoxLayout;
    head->setSpacing(10);
    // One colour, derived from the raw status, is shared by the icon and the badge so the two
    // cannot disagree.
    const QColor color = Admin::statusColor(model.status);
    auto *icon = new Icon(model.icon, 22);
    icon->setColor(color);
    head->addWidget(icon);
    auto *title = new TextLabel(model.title, TextRole::titleSmall);
    title->setWeight(QFont::Bold);
    title->setElided(true);
    head->addWidget(title, 1);
    auto *badge = new StatusPill(Admin::codeAsSentence(model.status), color);
    badge->setObjectName(QStringLiteral("admin-status-badge"));
    head->addWidget(badge);
    v->addLayout(head);
    // Without a message no label is added at all, because an empty one would still cost a row and
    // its spacing.
    if (!model.message.isEmpty()) {
        auto *message = new TextLabel(model.message, TextRole::bodyMedium);
        message->setObjectName(QStringLiteral("admin-status-message"));
        message->setWordWrap(true);
        v->addWidget(message);
    }
    v->addWidget(detailMap(model.details));
    // Takes up spare height, so the content stays at the top when a card is made taller than it
    // needs to be.
    v->addStretch(1);
    return card;
}

QWidget *buildNotificationsDashboard(const Json::Object &d)
{
    // The three channel maps are held by value until the function returns, because the metric grid
    // is given pointers into push and sms.
    const Json::Object email = Admin::asMap(Json::find(d, "email_delivery_status"));
    const Json::Object push = Admin::asMap(Json::find(d, "push_notification_status"));
    const Json::Object sms = Admin::asMap(Json::find(d, "sms_otp_delivery_status"));
    const Json::Value *queue = Json::find(d, "queue_status");
    // Read before any widget exists: a "recent_failures" of the wrong kind throws here, and the
    // column made below has no parent that would delete it.
    const QList<Json::Object> failures = Admin::failureList(d);

    QWidget *content = verticalBox(12);
    auto *v = static_cast<QVBoxLayout *>(content->layout());
    // The first two figures come from the top level of the reply and the last two from the push
    // and SMS maps, so the same key at another level would not be found.
    v->addWidget(makeMetricGrid({{QStringLiteral("Sent notifications, 24h"),
                                  Json::find(d, "sent_notifications"),
                                  QStringLiteral("mark_email_read"),
                                  false,
                                  {}},
                                 {QStringLiteral("Failed deliveries, 24h"),
                                  Json::find(d, "failed_notifications"),
                                  QStringLiteral("error"),
                                  true,
                                  {}},
                                 {QStringLiteral("Device tokens"),
                                  Json::find(push, "registered_device_tokens"),
                                  QStringLiteral("devices"),
                                  false,
                                  {}},
                                 {QStringLiteral("OTP challenges, 24h"),
                                  Json::find(sms, "otp_challenges"),
                                  QStringLiteral("sms"),
                                  false,
                                  {}}}));
    v->addWidget(responsiveCards(
        {makeStatusCard(Admin::deliveryCard(QStringLiteral("Email delivery"),
                                            QStringLiteral("alternate_email"), email)),
         makeStatusCard(Admin::deliveryCard(QStringLiteral("Push notifications"),
                                            QStringLiteral("notifications_active"), push)),
         makeStatusCard(
             Admin::deliveryCard(QStringLiteral("SMS / OTP"), QStringLiteral("sms"), sms))}));
    // The queue is a single status item and not a channel, so it has its own card across the full
    // width. A missing "queue_status" arrives as a null pointer, which statusItemCard turns into
    // "unknown".
    v->addWidget(makeStatusCard(Admin::statusItemCard(QStringLiteral("Queue status"),
                                                      QStringLiteral("pending_actions"), queue)));
    v->addWidget(recentFailurePanel(failures));
    return content;
}

QWidget *buildHealthDashboard(const Json::Object &d)
{
    QWidget *content = verticalBox(12);
    auto *v = static_cast<QVBoxLayout *>(content->layout());
    auto *checked = new TextLabel(Admin::checkedLine(d), TextRole::bodyMedium);
    checked->setObjectName(QStringLiteral("admin-health-checked"));
    checked->setColorRole(ColorRole::consoleGrey);
    v->addWidget(checked);
    QList<QWidget *> cards;
    // The loop follows the fixed list and not the reply, so all nine cards appear even when the
    // reply is empty, and a field the list does not name is not shown.
    for (const Admin::HealthItem &item : Admin::healthItems()) {
        const std::string key = item.key.toStdString();
        cards.append(
            makeStatusCard(Admin::statusItemCard(item.label, item.icon, Json::find(d, key))));
    }
    v->addWidget(responsiveCards(cards));
    v->addWidget(adminRolesPanel(Admin::asMap(Json::find(d, "admin_roles"))));
    return content;
}

AdminDashboardTab *makeNotificationsTab(ApiClient &api)
{
    auto *tab = new AdminDashboardTab(api, {QStringLiteral("admin-notifications"),
                                            {AdminRequests::notificationsOverviewPath()},
                                            [](const QList<Json::Object> &data) {
                                                // One path is requested, so its reply stands at
                                                // index 0. QList::value gives an empty object when
                                                // the list is too short, where an index would be out
                                                // of range.
                                                return buildNotificationsDashboard(data.value(0));
                                            }});
    // The request starts here, so callers get a tab that is already loading and need not call load
    // themselves. No parent is passed, so placing the tab is up to them.
    tab->load();
    return tab;
}

AdminDashboardTab *makeHealthTab(ApiClient &api)
{
    auto *tab = new AdminDashboardTab(
        api, {QStringLiteral("admin-health"),
              {AdminRequests::systemHealthPath()},
              [](const QList<Json::Object> &data) { return buildHealthDashboard(data.value(0)); }});
    tab->load();
    return tab;
}

// Takes the client from the screen's state and forwards to the overload above, so both ways of
// making the tab share one setup and one load.
AdminDashboardTab *makeNotificationsTab(AdminScreen &screen)
{
    return makeNotificationsTab(screen.state().api());
}

AdminDashboardTab *makeHealthTab(AdminScreen &screen)
{
    return makeHealthTab(screen.state().api());
}
