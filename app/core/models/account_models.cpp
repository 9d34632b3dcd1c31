/*
 * Builds the inbox, team, device and account activity records from JSON objects. Each fromJson
 * fills a default-constructed record key by key, so passing a field's own value to value_or keeps
 * the default from its declaration when the key gives no value. Text fields accept other JSON
 * kinds through their text form, while an id read with exactInt throws on the wrong kind and no
 * record is returned.
 */
#include "core/models/account_models.h"

AppNotification AppNotification::fromJson(const Json::Object &json)
{
    AppNotification n;
    n.id = Json::textForm(json, "id").value_or(QString());
    n.category = Json::textForm(json, "category").value_or(n.category);
    n.title = Json::textForm(json, "title").value_or(QString());
    n.body = Json::textForm(json, "body").value_or(QString());
    n.deepLink = Json::textForm(json, "deep_link");
    n.readAt = Json::textForm(json, "read_at");
    n.createdAt = Json::textForm(json, "created_at").value_or(QString());
    return n;
}

AppNotification AppNotification::copyWith(const QString &newReadAt) const
{
    // Works on a copy, so the notification it is called on keeps its own readAt.
    AppNotification n = *this;
    n.readAt = newReadAt;
    return n;
}

CompanyInvitation CompanyInvitation::fromJson(const Json::Object &json)
{
    CompanyInvitation i;
    // A missing id becomes 0, whereas a text such as "12" is the wrong kind and throws.
    i.id = Json::exactInt(json, "id").value_or(0);
    i.companyName = Json::textForm(json, "company_name");
    i.phone = Json::textForm(json, "phone").value_or(QString());
    i.name = Json::textForm(json, "name");
    i.role = Json::textForm(json, "role").value_or(i.role);
    i.roleLabel = Json::textForm(json, "role_label");
    i.expiresAt = Json::textForm(json, "expires_at");
    return i;
}

CompanyMember CompanyMember::fromJson(const Json::Object &json)
{
    // The membership's own id is not kept, but a malformed one still fails the member.
    Json::exactInt(json, "id");
    CompanyMember m;
    m.userId = Json::exactInt(json, "user_id").value_or(0);
    m.role = Json::textForm(json, "role").value_or(m.role);
    m.roleLabel = Json::textForm(json, "role_label");
    // An empty object gives no user, just like a missing key or another kind; an error thrown
    // while reading a non-empty one fails the whole member.
    m.user = Json::personOrNone<UserProfile>(json, "user");
    m.lastActiveAt = Json::textForm(json, "last_active_at");
    return m;
}

DeviceSession DeviceSession::fromJson(const Json::Object &json)
{
    DeviceSession s;
    s.id = Json::textForm(json, "id").value_or(QString());
    s.deviceName = Json::textForm(json, "device_name").value_or(s.deviceName);
    s.isCurrent = Json::trueOnly(json, "is_current");
    s.platform = Json::textForm(json, "platform");
    s.ipAddress = Json::textForm(json, "ip_address");
    s.country = Json::textForm(json, "country");
    s.city = Json::textForm(json, "city");
    return s;
}

Passkey Passkey::fromJson(const Json::Object &json)
{
    Passkey p;
    p.id = Json::textForm(json, "id").value_or(QString());
    p.name = Json::textForm(json, "name");
    p.authenticator = Json::textForm(json, "authenticator").value_or(QString());
    p.lastUsedAt = Json::textForm(json, "last_used_at").value_or(QString());
    return p;
}

ActivityItem ActivityItem::fromJson(const Json::Object &json)
{
    // The id is checked but not stored: a wrong kind throws before the item is built.
    Json::exactInt(json, "id");
    ActivityItem a;
    a.action = Json::textForm(json, "action").value_or(QString());
    a.createdAt = Json::textForm(json, "created_at").value_or(QString());
    a.device = Json::textForm(json, "device").value_or(a.device);
    a.ipAddress = Json::textForm(json, "ip_address");
    a.location = Json::textForm(json, "location");
    return a;
}
