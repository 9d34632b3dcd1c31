#include "core/models/support_models.h"

using namespace Json;

SupportMessage SupportMessage::fromJson(const Object &json)
{
    SupportMessage m;
    m.id = exactInt(json, "id").value_or(0);
    m.body = textForm(json, "body").value_or(QString());
    const Object *sender = nestedObject(json, "sender");
    if (find(json, "sender_id")) {
        m.senderId = parsedInt(json, "sender_id");
    } else if (sender) {
        m.senderId = parsedInt(*sender, "id");
    }
    if (sender) {
        m.senderName = textForm(*sender, "name").value_or(m.senderName);
    }
    m.createdAt = textForm(json, "created_at").value_or(QString());
    m.attachmentName = textForm(json, "attachment_name");
    m.attachmentMime = textForm(json, "attachment_mime");
    m.isInternal = trueOnly(json, "is_internal");
    return m;
}

SupportTicket SupportTicket::fromJson(const Object &json)
{
    SupportTicket t;
    t.id = exactInt(json, "id").value_or(0);
    t.reference = textForm(json, "reference").value_or(QString());
    t.subject = textForm(json, "subject").value_or(QString());
    t.category = textForm(json, "category").value_or(t.category);
    t.priority = textForm(json, "priority").value_or(t.priority);
    t.status = textForm(json, "status").value_or(t.status);
    t.messages = recordList<SupportMessage>(json, "messages");
    t.createdAt = textForm(json, "created_at").value_or(QString());
    t.user = personOrNone<UserProfile>(json, "user");
    if (const Object *assignee = nestedObject(json, "assigned_to")) {
        t.assignedToName = textForm(*assignee, "name");
    }
    return t;
}

FeedbackEntry FeedbackEntry::fromJson(const Object &json)
{
    FeedbackEntry f;
    f.id = exactInt(json, "id").value_or(0);
    f.category = textForm(json, "category").value_or(f.category);
    f.subject = textForm(json, "subject").value_or(QString());
    f.message = textForm(json, "message").value_or(QString());
    f.status = textForm(json, "status").value_or(f.status);
    f.rating = parsedInt(json, "rating");
    f.createdAt = textForm(json, "created_at").value_or(QString());
    f.user = personOrNone<UserProfile>(json, "user");
    return f;
}
