/*
 * Plain value records that each static fromJson builds from a JSON object; a ticket owns its
 * messages by value and may carry the profile of its user, and the member initialisers describe a
 * record that nothing has filled yet.
 */
#pragma once

// Records of support tickets with their messages, and of feedback entries.

#include "base/json.h"
#include "core/models/user_models.h"

#include <QList>
#include <QString>
#include <optional>

struct SupportMessage
{
    qint64 id = 0;
    QString body;
    std::optional<qint64> senderId;
    QString senderName = QStringLiteral("Support");
    QString createdAt;
    std::optional<QString> attachmentName;
    std::optional<QString> attachmentMime;
    // A staff-only note.
    bool isInternal = false;

    static SupportMessage fromJson(const Json::Object &json);

    // A present but empty name counts as no attachment; attachmentMime plays no part.
    bool hasAttachment() const { return attachmentName && !attachmentName->isEmpty(); }
};

struct SupportTicket
{
    qint64 id = 0;
    QString reference;
    QString subject;
    QString category = QStringLiteral("other");
    QString priority = QStringLiteral("normal");
    // canReply compares this text case-sensitively, so "Closed" would still allow a reply.
    QString status = QStringLiteral("open");
    QList<SupportMessage> messages;
    QString createdAt;
    std::optional<UserProfile> user;
    std::optional<QString> assignedToName;

    static SupportTicket fromJson(const Json::Object &json);

    // Only the exact status "closed" ends the conversation.
    bool canReply() const { return status != QLatin1String("closed"); }
};

struct FeedbackEntry
{
    qint64 id = 0;
    QString category = QStringLiteral("other");
    QString subject;
    QString message;
    QString status = QStringLiteral("new");
    // No value means no rating, which stays distinct from a rating of 0.
    std::optional<qint64> rating;
    QString createdAt;
    std::optional<UserProfile> user;

    static FeedbackEntry fromJson(const Json::Object &json);
};
