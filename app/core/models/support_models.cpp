/*
 * Reads support tickets with their messages, and feedback entries, from JSON. A ticket reads its
 * messages as SupportMessage records, while a feedback entry stands alone. Where value_or names a
 * member of the new record, the default set by its type survives a missing text, so such defaults
 * are not repeated here.
 */
#include "core/models/support_models.h"

SupportMessage SupportMessage::fromJson(const Json::Object &json)
{
    SupportMessage m;
    m.id = Json::exactInt(json, "id").value_or(0);
    m.body = Json::textForm(json, "body").value_or(QString());
    const Json::Object *sender = Json::nestedObject(json, "sender");
    // A sender_id that is found decides alone, even if it does not parse: with sender_id 7 and a
    // sender whose id is 9 the result is 7. The nested id counts only when sender_id is not found.
    if (Json::find(json, "sender_id")) {
        m.senderId = Json::parsedInt(json, "sender_id");
    } else if (sender) {
        m.senderId = Json::parsedInt(*sender, "id");
    }
    // The name comes from the nested object only, so a message with just a sender_id keeps the
    // default name.
    if (sender) {
        m.senderName = Json::textForm(*sender, "name").value_or(m.senderName);
    }
    m.createdAt = Json::textForm(json, "created_at").value_or(QString());
    m.attachmentName = Json::textForm(json, "attachment_name");
    m.attachmentMime = Json::textForm(json, "attachment_mime");
    m.isInternal = Json::trueOnly(json, "is_internal");
    return m;
}

SupportTicket SupportTicket::fromJson(const Json::Object &json)
{
    SupportTicket t;
    t.id = Json::exactInt(json, "id").value_or(0);
    t.reference = Json::textForm(json, "reference").value_or(QString());
    t.subject = Json::textForm(json, "subject").value_or(QString());
    t.category = Json::textForm(json, "category").value_or(t.category);
    t.priority = Json::textForm(json, "priority").value_or(t.priority);
    t.status = Json::textForm(json, "status").value_or(t.status);
    t.messages = Json::recordList<SupportMessage>(json, "messages");
    t.createdAt = Json::textForm(json, "created_at").value_or(QString());
    t.user = Json::personOrNone<UserProfile>(json, "user");
    // Only the assignee's name is kept; without such an object the member stays as constructed.
    if (const Json::Object *assignee = Json::nestedObject(json, "assigned_to")) {
        t.assignedToName = Json::textForm(*assignee, "name");
    }
    return t;
}

FeedbackEntry FeedbackEntry::fromJson(const Json::Object &json)
{
    FeedbackEntry f;
    f.id = Json::exactInt(json, "id").value_or(0);
    f.category = Json::textForm(json, "category").value_or(f.category);
    f.subject = Json::textForm(json, "subject").value_or(QString());
    f.message = Json::textForm(json, "message").value_or(QString());
    f.status = Json::textForm(json, "status").value_or(f.status);
    // Has no fallback, unlike the id, so a missing rating is not mistaken for a rating of 0.
    f.rating = Json::parsedInt(json, "rating");
    f.createdAt = Json::textForm(json, "created_at").value_or(QString());
    f.user = Json::personOrNone<UserProfile>(json, "user");
    return f;
}
