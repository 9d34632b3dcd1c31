#include "core/models/account_models.h"

using namespace Json;

AppNotification AppNotification::fromJson(const Object &json)
{
    AppNotification n;
    n.id = textForm(json, "id").value_or(QString());
    n.category = textForm(json, "category").value_or(n.category);
    n.title = textForm(json, "title").value_or(QString());
    n.body = textForm(json, "body").value_or(QString());
    n.deepLink = textForm(json, "deep_link");
    n.readAt = textForm(json, "read_at");
    n.createdAt = textForm(json, "created_at").value_or(QString());
    return n;
}

AppNotification AppNotification::copyWith(const QString &newReadAt) const
{
    AppNotification n = *this;
    n.readAt = newReadAt;
    return n;
}

CompanyInvitation CompanyInvitation::fromJson(const Object &json)
{
    CompanyInvitation i;
    i.id = exactInt(json, "id").value_or(0);
    i.companyName = textForm(json, "company_name");
    i.phone = textForm(json, "phone").value_or(QString());
    i.name = textForm(json, "name");
    i.role = textForm(json, "role").value_or(i.role);
    i.roleLabel = textForm(json, "role_label");
    i.expiresAt = textForm(json, "expires_at");
    return i;
}

CompanyMember CompanyMember::fromJson(const Object &json)
{
    // The membership's own id is not kept, but a malformed one still fails the member.
    exactInt(json, "id");
    CompanyMember m;
    m.userId = exactInt(json, "user_id").value_or(0);
    m.role = textForm(json, "role").value_or(m.role);
    m.roleLabel = textForm(json, "role_label");
    m.user = personOrNone<UserProfile>(json, "user");
    m.lastActiveAt = textForm(json, "last_active_at");
    return m;
}

DeviceSession DeviceSession::fromJson(const Object &json)
{
    DeviceSession s;
    s.id = textForm(json, "id").value_or(QString());
    s.deviceName = textForm(json, "device_name").value_or(s.deviceName);
    s.isCurrent = trueOnly(json, "is_current");
    s.platform = textForm(json, "platform");
    s.ipAddress = textForm(json, "ip_address");
    s.country = textForm(json, "country");
    s.city = textForm(json, "city");
    return s;
}

ActivityItem ActivityItem::fromJson(const Object &json)
{
    exactInt(json, "id");
    ActivityItem a;
    a.action = textForm(json, "action").value_or(QString());
    a.createdAt = textForm(json, "created_at").value_or(QString());
    a.device = textForm(json, "device").value_or(a.device);
    a.ipAddress = textForm(json, "ip_address");
    a.location = textForm(json, "location");
    return a;
}
