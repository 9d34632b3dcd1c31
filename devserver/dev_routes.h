#pragma once

#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

// Each area of the API registers its routes from its own file.

#include "devserver/dev_server.h"

#include <QByteArray>
#include <QString>
#include <boost/json.hpp>
#include <initializer_list>
#include <optional>
#include <string_view>

class DevServer;
struct DevPart;
struct DevRequest;
struct DevReply;

void registerAccountRoutes(DevServer &server);
void registerSessionRoutes(DevServer &server);
void registerBroadcastRoutes(DevServer &server);
void registerBoardRoutes(DevServer &server);
void registerChatRoutes(DevServer &server);
void registerQrRoutes(DevServer &server);
void registerCompanyRoutes(DevServer &server);
void registerAdRoutes(DevServer &server);
void registerCountryRoutes(DevServer &server);
void registerTeamRoutes(DevServer &server);
void registerBillingRoutes(DevServer &server);
void registerAdminRoutes(DevServer &server);
void registerSupportRoutes(DevServer &server);
void registerSecurityRoutes(DevServer &server);
void registerAdminSupportRoutes(DevServer &server);
void registerAdminPaymentRoutes(DevServer &server);
// Moves the seed's "seeded_company_documents" into the companies they name.
void applySeededDocuments(DevServer &server);

// Small helpers the route and seed files share.
namespace DevData {

// A user record as the API shows it: without the password.
boost::json::object publicUser(const boost::json::object &user);
// The company with that id, taken from the users that belong to it.
const boost::json::object *company(DevServer &server, qint64 id);
// Text under key, or empty when absent or not text.
QString text(const boost::json::object &object, std::string_view key);
std::optional<qint64> integer(const boost::json::object &object, std::string_view key);
boost::json::string str(const QString &text);
// The array under key, made (in place of whatever was there) when it is not one.
boost::json::array &arrayAt(boost::json::object &data, std::string_view key);
// The current time as ISO-8601 UTC text.
QString nowIso();
// The bearer token the request was sent with.
QString bearer(const DevRequest &request);
// The uploaded file sent in the multipart field of that name, or none.
const DevPart *filePart(const DevRequest &request, const QByteArray &name);

// {"data": data}
boost::json::object wrap(boost::json::value data);
// A post with its "company_id" replaced by the company record (or null).
boost::json::object withCompany(DevServer &server, const boost::json::object &post,
                                boost::json::storage_ptr storage = {});
// Whether a post was deleted: its "deleted_at" holds a time (a post created, duplicated or
// restored carries "deleted_at": null).
bool postDeleted(const boost::json::object &post);
// Not deleted and in one of the statuses.
bool onBoard(const boost::json::object &post, std::initializer_list<std::string_view> statuses);
// Whether the array value holds the id.
bool listed(const boost::json::value *array, qint64 id);
// The public user record, or null.
boost::json::value userById(DevServer &server, qint64 id);
// A stored message as the API shows it, with its sender record, its reactions and the
// message it replies to; a message deleted for everyone keeps neither body nor attachment.
boost::json::object messageOut(DevServer &server, const boost::json::object &message);
// Which of a chat's messages are shown: all of them, those newer than an id, or at most a
// number of them (the oldest newer ones after an id, else the latest).
struct MessageWindow
{
    std::optional<qint64> after;
    std::optional<qint64> limit;
};
// Whether the participant still sees the message (not cleared or deleted for them).
bool messageVisible(const boost::json::object &chat, const boost::json::object &message,
                    qint64 userId);
// The stored messages of each chat room, in their stored order (a list of all chats reads
// them once instead of once per chat).
using MessagesByChat = std::unordered_map<qint64, std::vector<const boost::json::object *>>;
MessagesByChat messagesByChat(DevServer &server);
// A stored chat room as the given participant sees it; `stored` are the room's own stored
// messages where the caller has them grouped already. With `shown`, the messages shown are
// put there instead, and the room's "messages" stay empty (for ChatTexts to write).
std::optional<boost::json::object>
chatOut(DevServer &server, const boost::json::object &chat, qint64 userId,
        const MessageWindow &window = {},
        const std::vector<const boost::json::object *> *stored = nullptr,
        std::vector<const boost::json::object *> *shown = nullptr);
// Whether a person searching for the text would find the room (from chatOut) with these
// stored messages shown in it.
bool chatMatches(const boost::json::object &room,
                 const std::vector<const boost::json::object *> &shown, const QString &search);

// JSON text put together from parts, byte for byte what serializing the whole value gives:
// a list of thousands of records is written without first copying every record into one
// value (at scale most of a chat list is the same few sender records again and again).
class JsonText
{
public:
    using Splice = std::function<std::optional<std::string_view>(std::string_view key)>;

    void raw(std::string_view text);
    void value(const boost::json::value &value);
    // The object's keys in its own order; where splice gives text for a key, that text is
    // written as the key's value (a splice may also write the value itself and give none).
    void object(const boost::json::object &object, const Splice &splice);
    QByteArray take() { return std::exchange(_bytes, {}); }

private:
    void drain();
    QByteArray _bytes;
    boost::json::serializer _serializer;
};

// Room for the short-lived copy of one record that a list written as text is made of: on the
// stack, so that tens of thousands of them cost no allocation.
class FrameArena
{
public:
    FrameArena() : _resource(_buffer, sizeof _buffer) {}
    boost::json::storage_ptr storage() { return &_resource; }

private:
    unsigned char _buffer[16384];
    boost::json::monotonic_resource _resource;
};

// Posts as withCompany shows them, written as text: each company is serialized once.
class PostTexts
{
public:
    explicit PostTexts(DevServer &server) : _server(server) {}
    void write(JsonText &out, const boost::json::object &post);

private:
    DevServer &_server;
    std::unordered_map<qint64, std::string> _companies;
};

// Chats as the API shows them, written as text: each user record is serialized once, and
// each message straight from its stored record.
class ChatTexts
{
public:
    explicit ChatTexts(DevServer &server) : _server(server) {}
    // The room from chatOut (with `shown`) and its shown messages, as chatOut without `shown`
    // would have shown it.
    void write(JsonText &out, const boost::json::object &room,
               const std::vector<const boost::json::object *> &shown);

private:
    void writeMessage(JsonText &out, const boost::json::object &message, int depth);
    std::string_view userText(qint64 id);

    DevServer &_server;
    std::unordered_map<qint64, std::string> _users;
};
// A 422 answer naming the field that was refused.
DevReply invalid(const QString &key, const QString &message);

// The route's {name} segment as an id, or none when it is not a whole number.
std::optional<qint64> pathId(const DevRequest &request, const QString &name = QStringLiteral("id"));
// What a route's {id} names: the record, or the 404 to answer instead (with `missing` as its
// message) when the segment is not a number, no record has that id or `accept` refuses the
// record (one the caller may not see).
struct PathRecord
{
    boost::json::object *record = nullptr;
    std::optional<DevReply> missing;
};
using RecordFilter = std::function<bool(const boost::json::object &record)>;
// The record of the collection with the route's {id}, or null.
boost::json::object *recordAt(DevServer &server, const DevRequest &request,
                              std::string_view collection);
// Looked up in the collection.
PathRecord pathRecord(DevServer &server, const DevRequest &request, std::string_view collection,
                      const QString &missing, const RecordFilter &accept = {});
// Looked up by `find`.
PathRecord pathRecord(const DevRequest &request,
                      const std::function<boost::json::object *(qint64 id)> &find,
                      const QString &missing, const RecordFilter &accept = {});
// A person the console lists: a seed user or one of the generated members.
boost::json::object *consolePerson(DevServer &server, qint64 id);
// The id of the user's company, if the user has one.
std::optional<qint64> companyIdOf(DevServer &server, qint64 userId);
bool hasPermission(DevServer &server, qint64 userId, std::string_view permission);
// The "per_page" query value, 20 when absent or not a positive number.
qint64 perPageOf(const DevRequest &r);
// Whether a code is the user's own current two-step code: the seed's fixed code for the
// user ("two_factor_codes") or, once an authenticator is enrolled, its TOTP code.
bool ownTwoFactorCodeMatches(DevServer &server, qint64 userId, const QString &code);

// The company's team as billing and the team page both show it: its members, and the
// limit of its plan (the subscribed plan's "members" limit, else the company's entry in
// "company_member_limits"; none without either).
struct TeamUsage
{
    qint64 members = 0;
    std::optional<qint64> limit;
};
TeamUsage teamUsage(DevServer &server, qint64 companyId);

} // namespace DevData

namespace AdminRoutes {
// A staff member's download of one of the console's verification documents, or none.
std::optional<DevReply> documentDownload(DevServer &server, const DevRequest &request);
} // namespace AdminRoutes
