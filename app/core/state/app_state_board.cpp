// The board refresh, the inbox and its read state, the company's own posts and their
// actions, saved load filters, the city lookup and the drafts of the post forms.

#include "core/state/app_state.h"

#include "base/clock.h"
#include "base/tasks.h"
#include "platform/key_value_store.h"

#include <QCoro/QCoroTimer>
#include <QDateTime>
#include <algorithm>
#include <span>
#include <vector>

namespace {

// The key of the plain local cache, for example "draft:load". saveDraft writes it only when no
// user id is known; with one, the draft goes to LocalDrafts instead.
QString draftKey(const QString &kind)
{
    return QStringLiteral("draft:") + kind;
}

// The server's place for the same draft: kind "load" gives "/drafts/load/default".
QString draftPath(const QString &kind)
{
    return QStringLiteral("/drafts/") + ApiClient::pathSegment(kind) + QStringLiteral("/default");
}

// "meta"."unread_count" read through its text form; anything else gives 0.
// The own-posts lists come as "data" or as a page under "data"."data".
const Json::Array *resourceList(const Json::Object &reply)
{
    // Null means that neither shape was found, which is not the same as an empty list: ownPosts
    // turns it into no posts, and _wasPublished takes it as an answer that does not show the post.
    // The pointer leads into the reply, which must stay alive.
    const Json::Value *data = reply.if_contains("data");
    if (!data) {
        return nullptr;
    }
    if (data->is_array()) {
        return &data->get_array();
    }
    if (data->is_object()) {
        const Json::Value *inner = data->get_object().if_contains("data");
        if (inner && inner->is_array()) {
            return &inner->get_array();
        }
    }
    return nullptr;
}

// An element that is not an object is skipped with a debug line; an object that cannot be
// read fails the whole list.
template <class T> QList<T> ownPosts(const Json::Object &reply, const QString &label)
{
    QList<T> out;
    const Json::Array *items = resourceList(reply);
    if (!items) {
        return out;
    }
    out.reserve(qsizetype(items->size()));
    for (const Json::Value &item : *items) {
        if (!item.is_object()) {
            qCDebug(lcStore).noquote()
                << QStringLiteral("Unable to parse a %1 item: The item is not an object.")
                       .arg(label);
            continue;
        }
        out.append(T::fromJson(item.get_object()));
    }
    return out;
}

// The locally cached draft. A cache that no longer reads as a JSON object counts as none,
// so that a damaged entry cannot keep the post dialog from opening.
std::optional<Json::Object> cachedDraft(KeyValueStore &store, const QString &kind)
{
    const std::optional<QString> text = store.getString(draftKey(kind));
    if (!text || text->isEmpty()) {
        return std::nullopt;
    }
    try {
        // Kept in a named variable because the string_view handed to the parser only points at
        // these bytes.
        const QByteArray utf8 = text->toUtf8();
        Json::Value value = Json::parse(std::string_view(utf8.constData(), size_t(utf8.size())));
        if (value.is_object()) {
            // The parsed value ends with this block, so the result has to be a copy of its own.
            return Json::detachedCopy(value.get_object());
        }
        qCDebug(lcStore).noquote()
            << QStringLiteral("Unable to read the cached %1 draft: it is not an object.").arg(kind);
    } catch (const std::exception &error) {
        qCDebug(lcStore).noquote()
            << QStringLiteral("Unable to read the cached %1 draft: %2").arg(kind, errorText(error));
    }
    return std::nullopt;
}

} // namespace

// Loads the three board lists at the same time and replaces them together with one notification,
// so no screen sees new loads beside old vehicles. If any of the requests fails, none of the lists
// is changed.
QCoro::Task<void> AppState::refreshDiruzadaBoard()
{
    const Epoch epoch = _epochNow();
    // All three are in flight together; the lists are read off the UI thread when large.
    Decoded<ParsedList<FreightLoad>> loads;
    Decoded<ParsedList<VehiclePost>> vehicles;
    Decoded<ParsedList<AdvertisementBanner>> banners;
    std::vector<QCoro::Task<void>> tasks;
    tasks.push_back(
        _into(loads, _api->getDecoded(QStringLiteral("/loads"), std::nullopt,
                                      TolerantListReader<FreightLoad>{QStringLiteral("loads")})));
    tasks.push_back(_into(
        vehicles, _api->getDecoded(QStringLiteral("/vehicles"), std::nullopt,
                                   TolerantListReader<VehiclePost>{QStringLiteral("vehicles")})));
    tasks.push_back(
        _into(banners, _api->getDecoded(QStringLiteral("/advertisements/banners"), std::nullopt,
                                        TolerantListReader<AdvertisementBanner>{
                                            QStringLiteral("banner advertisements")})));
    QCoro::Task<void> all = _awaitAll(std::move(tasks));
    try {
        co_await std::move(all);
    } catch (...) {
        // A failure that belongs to an earlier epoch is no longer of interest and ends quietly; a
        // current one goes on to the caller.
        if (_stale(epoch)) {
            co_return;
        }
        throw;
    }
    if (_stale(epoch)) {
        co_return;
    }
    _loads.assign(_takeList(loads.take()));
    _vehicles.assign(_takeList(vehicles.take()));
    _banners.assign(_takeList(banners.take()));
    notify();
}

// Collects a burst of refresh wishes into one refresh. Nobody awaits it, so it runs detached and a
// failure ends up in the log.
void AppState::_scheduleDiruzadaRefresh()
{
    _restartDebounce(_diruzadaRefreshTimer, _timings.boardRefreshDebounce, [this] {
        runDetached(refreshDiruzadaBoard(), QStringLiteral("Unable to refresh the board"),
                    lcStore(), QtWarningMsg);
    });
}

// Reads the own loads and then the own vehicles, with the search and scope shared by both and a
// status for each. Every call counts _myPostsLoads up, and one that finds a higher number after an
// answer stops. If call 1 is still waiting when call 2 begins, the counter is 2 and call 1 leaves
// the lists alone.
QCoro::Task<void> AppState::refreshMyPosts(MyPostsQuery query)
{
    const Epoch epoch = _epochNow();
    // Screens reload these lists with their filters right after an action reloaded them
    // without: only the load started last may set them, whichever answer comes last.
    const quint64 load = ++_myPostsLoads;

    ApiQuery common{{QStringLiteral("per_page"), QStringLiteral("100")}};
    if (!query.search.isEmpty()) {
        common.append({QStringLiteral("search"), query.search});
    }
    if (!query.scope.isEmpty()) {
        common.append({QStringLiteral("scope"), query.scope});
    }
    ApiQuery loadsQuery = common;
    if (!query.loadStatus.isEmpty()) {
        loadsQuery.append({QStringLiteral("status"), query.loadStatus});
    }
    ApiQuery vehiclesQuery = common;
    if (!query.vehicleStatus.isEmpty()) {
        vehiclesQuery.append({QStringLiteral("status"), query.vehicleStatus});
    }

    QCoro::Task<Json::Object> loadsRequest = _api->get(QStringLiteral("/my/loads"), loadsQuery);
    const Json::Object loadsReply = co_await std::move(loadsRequest);
    // Checked after each of the two answers. Stopping here also saves the vehicles request when a
    // newer load has taken over.
    if (_stale(epoch) || load != _myPostsLoads) {
        co_return;
    }
    QList<FreightLoad> loads = ownPosts<FreightLoad>(loadsReply, QStringLiteral("my loads"));

    QCoro::Task<Json::Object> vehiclesRequest =
        _api->get(QStringLiteral("/my/vehicles"), vehiclesQuery);
    const Json::Object vehiclesReply = co_await std::move(vehiclesRequest);
    if (_stale(epoch) || load != _myPostsLoads) {
        co_return;
    }
    QList<VehiclePost> vehicles =
        ownPosts<VehiclePost>(vehiclesReply, QStringLiteral("my vehicles"));

    // Both lists are set only after both answers were read, so a failure of the second request
    // leaves the two old lists in place together.
    _myLoads.assign(std::move(loads));
    _myVehicles.assign(std::move(vehicles));
    notify();
}

// Takes the epoch of the action that led here instead of a new one, so a change of epoch during
// that action is noticed too. The own posts are reloaded without filters first, then everything
// else if asked for.
QCoro::Task<void> AppState::_refreshAfterPostChange(Epoch epoch, bool refreshEverything)
{
    if (_stale(epoch)) {
        co_return;
    }
    QCoro::Task<void> own = refreshMyPosts();
    co_await std::move(own);
    if (!refreshEverything || _stale(epoch)) {
        co_return;
    }
    QCoro::Task<void> all = refreshAll();
    co_await std::move(all);
}

// The post actions of loads and vehicles differ only in their paths: "/loads" and
// "/my/loads" or "/vehicles" and "/my/vehicles", and the draft kind.
namespace {

QString postsPath(bool vehicles)
{
    return vehicles ? QStringLiteral("/vehicles") : QStringLiteral("/loads");
}

// Builds, for example, "/my/loads/7/status" from false, 7 and "status".
QString ownPostPath(bool vehicles, qint64 id, const QString &action)
{
    return QStringLiteral("/my") + postsPath(vehicles) + QLatin1Char('/') +
           ApiClient::pathSegment(id) + QLatin1Char('/') + action;
}

// Without an expiry the key is left out altogether instead of being sent as null.
Json::Object statusBody(const QString &status, const std::optional<QString> &expiresAt)
{
    Json::Object body;
    body["status"] = Json::fromQString(status);
    if (expiresAt) {
        body["expires_at"] = Json::fromQString(*expiresAt);
    }
    return body;
}

// What tells a published post from another of the company's: the fields the user chose,
// compared as the server may write them back (a number as a whole or a decimal, a time
// with "T" and a zone). A reference left empty is made by the server, so it tells nothing.
bool sameSentValue(const Json::Value &sent, const Json::Value *stored)
{
    // The server may leave out an empty field or store it as null, so an empty text or null that
    // was sent matches both. Any other sent value needs a stored one.
    if (!stored || stored->is_null()) {
        return sent.is_null() || (sent.is_string() && sent.get_string().empty());
    }
    // Compared as doubles so that 12 and 12.0 are equal.
    if (sent.is_number() && stored->is_number()) {
        return sent.to_number<double>() == stored->to_number<double>();
    }
    if (!sent.is_string() || !stored->is_string()) {
        // Booleans, nested values and pairs of different kinds have no second spelling here and
        // must be equal as they are.
        return sent == *stored;
    }
    const QString a = Json::toQString(sent.get_string()).trimmed();
    const QString b = Json::toQString(stored->get_string()).trimmed();
    if (a == b) {
        return true;
    }
    // Brings the spellings of a time to one form: a blank between date and time becomes "T" and a
    // final "Z" is cut off. "08:30:00Z" and "08:30:00" after the same date are then the same
    // moment. Other zone offsets are left to Qt's ISO reader.
    const auto moment = [](QString text) {
        text.replace(QLatin1Char(' '), QLatin1Char('T'));
        if (text.endsWith(QLatin1Char('Z'))) {
            text.chop(1);
        }
        return QDateTime::fromString(text, Qt::ISODate);
    };
    const QDateTime at = moment(a);
    // Texts that are not times fail the validity test, so two different notes do not count as
    // equal.
    return at.isValid() && at == moment(b);
}

// True when every compared field that was sent has the same value in the stored post. Fields
// outside the two key lists, and listed fields the form did not contain, are not compared. A new
// form field that should tell posts apart has to be added here.
bool holdsSentPost(const Json::Object &post, const Json::Object &sent, bool vehicles)
{
    static const std::string_view loadKeys[] = {
        "reference_number", "origin_city_id", "destination_city_id",
        "pickup_at",        "expires_at",     "equipment_type_id",
        "weight",           "notes"};
    static const std::string_view vehicleKeys[] = {"equipment_type_id",      "current_city_id",
                                                   "destination_preference", "capacity",
                                                   "available_date",         "expires_at"};
    const auto keys = vehicles ? std::span<const std::string_view>(vehicleKeys)
                               : std::span<const std::string_view>(loadKeys);
    return std::all_of(keys.begin(), keys.end(), [&](std::string_view key) {
        const Json::Value *value = sent.if_contains(key);
        if (!value) {
            return true;
        }
        if (key == "reference_number" && value->is_string() &&
            Json::toQString(value->get_string()).trimmed().isEmpty()) {
            return true;
        }
        return sameSentValue(*value, post.if_contains(key));
    });
}

// How often the own posts are read after a create whose answer was lost, while the server
// does not answer them either.
constexpr int kMostPublishedLooks = 4;

} // namespace

// Thrown by _wasPublished when its looks are used up. It is a TransportError, so handlers for that
// type catch it as well; code that wants to treat it apart must catch it first.
PostOutcomeUnknownError::PostOutcomeUnknownError()
    : TransportError(QStringLiteral("The server did not answer, so it is not known whether this "
                                    "was published. Look at My posts before publishing it "
                                    "again."),
                     true)
{
}

// Thrown by _createPost when the earlier post turns out to be published and the form now sent is a
// different one. The record of the earlier attempt is cleared by then, so the next Publish sends
// the new form.
EarlierPostPublishedError::EarlierPostPublishedError()
    : VarnelError(QStringLiteral("The earlier Publish went through: that post is in My posts. "
                                 "Publish again only to add this one as well."))
{
}

// The highest id among the board posts and the own posts held locally, or 0 when there are none.
// _createPost takes it before sending, as the line between older posts and one created by the
// request.
qint64 AppState::_newestPostId(bool vehicles) const
{
    qint64 newest = 0;
    const auto take = [&newest](const auto &list) {
        for (const auto &post : list) {
            newest = std::max(newest, post.id);
        }
    };
    if (vehicles) {
        take(_vehicles.items);
        take(_myVehicles.items);
    } else {
        take(_loads.items);
        take(_myLoads.items);
    }
    return newest;
}

// Looks through the own posts for one that is newer than before and holds the sent fields. A list
// that was read settles the question with true or false. Failed reads are repeated up to
// kMostPublishedLooks times, and then PostOutcomeUnknownError is thrown. It also returns false
// when the epoch changed or the client was closed, so the caller must check the epoch itself.
QCoro::Task<bool> AppState::_wasPublished(bool vehicles, Json::Object sent, qint64 before)
{
    const Epoch epoch = _epochNow();
    std::chrono::milliseconds wait = _timings.sentCheckRetryFirst;
    for (int look = 0; look < kMostPublishedLooks; ++look) {
        if (look > 0) {
            QCoro::Task<> sleeping = QCoro::sleepFor(wait);
            co_await std::move(sleeping);
            if (_stale(epoch)) {
                co_return false;
            }
            // The first look does not wait; the later ones wait twice as long each time, up to the
            // longest. If the first wait were 2 s and the longest 5 s, the waits would be 2, 4 and
            // 5 s.
            wait = std::min(wait * 2, _timings.sentCheckRetryLongest);
        }
        std::optional<Json::Object> reply;
        try {
            QCoro::Task<Json::Object> reading =
                _api->get(QStringLiteral("/my") + postsPath(vehicles));
            reply = co_await std::move(reading);
        } catch (const ClientClosedError &) {
            co_return false;
        } catch (const TransportError &) {
        } catch (const ApiException &) {
            // The server answered; what it holds is not known yet.
        }
        if (_stale(epoch)) {
            co_return false;
        }
        if (!reply) {
            qCDebug(lcStore).noquote()
                << QStringLiteral("A published post's list cannot be read yet; asking again.");
            continue;
        }
        const Json::Array *posts = resourceList(*reply);
        // The server did answer, but without a list, so asking again is not expected to help.
        if (!posts) {
            co_return false;
        }
        co_return std::any_of(posts->begin(), posts->end(), [&](const Json::Value &item) {
            if (!item.is_object()) {
                return false;
            }
            const Json::Value *id = item.get_object().if_contains("id");
            // Both conditions are needed. With before at 41, an equal post with id 41 is an older
            // twin and does not count, while id 42 counts if its fields match. An id that is not a
            // whole number is passed over.
            return id && id->is_int64() && id->get_int64() > before &&
                   holdsSentPost(item.get_object(), sent, vehicles);
        });
    }
    throw PostOutcomeUnknownError();
}

// Publishes a post so that a lost answer does not put it on the board twice. It first settles an
// earlier attempt with unknown outcome, then sends the form unless it is already there, and if no
// answer comes it asks _wasPublished. Once the post is known to be stored, the draft is deleted
// and everything is refreshed; every other outcome throws, except that a changed epoch can end it
// quietly.
QCoro::Task<void> AppState::_createPost(bool vehicles, Json::Object form)
{
    const Epoch epoch = _epochNow();
    // Slot 0 is for loads and slot 1 for vehicles, so an open question about one kind does not
    // hold up the other.
    std::optional<UnknownCreate> &unknown = _unknownCreates[vehicles ? 1 : 0];
    // A record from another epoch says nothing about the present state and is forgotten without a
    // look.
    if (unknown && unknown->epoch != _epoch) {
        unknown.reset();
    }
    // The last Publish of this kind may have put the post on the board: a second one looks
    // first, as the first one did, and sends only when it is not there.
    bool publishedEarlier = false;
    if (unknown) {
        // A copy, because the record in the member can be changed or reset while the look below is
        // suspended.
        const UnknownCreate earlier = *unknown;
        // If this throws because the server still does not answer, the record stays and the new
        // form is not sent. The next Publish then begins with the same look.
        QCoro::Task<bool> looking = _wasPublished(vehicles, earlier.sent, earlier.before);
        publishedEarlier = co_await std::move(looking);
        if (_stale(epoch)) {
            co_return;
        }
        _unknownCreates[vehicles ? 1 : 0].reset();
        // The same form found on the server needs no second sending: the code goes straight on to
        // the clean-up below. A different form must not be taken for published, so the user is
        // told.
        if (publishedEarlier && earlier.sent != form) {
            throw EarlierPostPublishedError();
        }
    }
    if (!publishedEarlier) {
        // Has to be read before the request goes out. Taken later, the lists might already contain
        // the new post, and its own id would then not be above the line.
        const qint64 before = _newestPostId(vehicles);
        // The form is moved into the request, but its fields are needed afterwards for the
        // comparison and for the record.
        Json::Object sent = form;
        QCoro::Task<Json::Object> request = _api->post(postsPath(vehicles), std::move(form));
        QCoro::Task<ChangeOutcome<Json::Object>> sending = awaitChange(std::move(request));
        const ChangeOutcome<Json::Object> outcome = co_await std::move(sending);
        // A failure whose outcome is known, such as a refusal by the server, goes to the caller as
        // it is. So does one from an earlier epoch, for which no look is made.
        if (outcome.failure && (!outcome.unknown || _stale(epoch))) {
            std::rethrow_exception(outcome.failure);
        }
        // The request went out and no answer came: the server may have stored the post, and
        // a second Publish would put it on the board twice. The own posts tell.
        if (outcome.failure) {
            bool published = false;
            try {
                QCoro::Task<bool> looking = _wasPublished(vehicles, sent, before);
                published = co_await std::move(looking);
            } catch (const PostOutcomeUnknownError &) {
                if (!_stale(epoch)) {
                    // Remembers what was sent and the line between old and new posts, so that the
                    // next Publish of this kind can look for it first.
                    _unknownCreates[vehicles ? 1 : 0] = UnknownCreate{sent, before, _epoch};
                }
                throw;
            }
            // The post was not found, so the original failure is reported and no record is kept;
            // another Publish sends the form normally.
            if (!published) {
                std::rethrow_exception(outcome.failure);
            }
        }
    }
    if (_stale(epoch)) {
        co_return;
    }
    // Only now is the post known to be stored. Deleting the draft earlier would lose the user's
    // input when publishing fails. deleteDraft logs a server failure and does not throw it, so a
    // published post is not reported as failed.
    QCoro::Task<void> draft =
        deleteDraft(vehicles ? QStringLiteral("vehicle") : QStringLiteral("load"));
    co_await std::move(draft);
    if (_stale(epoch)) {
        co_return;
    }
    QCoro::Task<void> all = _refreshAfterAction(refreshAll());
    co_await std::move(all);
}

// The shared end of update, delete, status change, duplicate and restore. The caller has already
// built the request; this awaits it and reloads the lists. If the request fails, the exception
// passes through and nothing is reloaded.
QCoro::Task<void> AppState::_changePost(QCoro::Task<Json::Object> request, bool refreshEverything)
{
    const Epoch epoch = _epochNow();
    co_await std::move(request);
    if (_gone(epoch)) {
        co_return;
    }
    QCoro::Task<void> after =
        _refreshAfterAction(_refreshAfterPostChange(epoch, refreshEverything));
    co_await std::move(after);
}

// Not a coroutine itself: it hands back the task of _createPost, where false stands for loads and
// true for vehicles.
QCoro::Task<void> AppState::createLoad(Json::Object form)
{
    return _createPost(false, std::move(form));
}

// Passes true to reload the whole state after the own posts, as deleting and status changes do.
QCoro::Task<void> AppState::updateLoad(qint64 loadId, Json::Object form)
{
    return _changePost(
        _api->put(postsPath(false) + QLatin1Char('/') + ApiClient::pathSegment(loadId),
                  std::move(form)),
        true);
}

QCoro::Task<void> AppState::deleteLoad(qint64 loadId)
{
    return _changePost(
        _api->del(postsPath(false) + QLatin1Char('/') + ApiClient::pathSegment(loadId)), true);
}

// The status goes to the path under "/my", whereas updateLoad and deleteLoad use the one under
// "/loads".
QCoro::Task<void> AppState::transitionLoad(qint64 loadId, QString status,
                                           std::optional<QString> expiresAt)
{
    return _changePost(_api->post(ownPostPath(false, loadId, QStringLiteral("status")),
                                  statusBody(status, expiresAt)),
                       true);
}

// The id in the path says all there is to say, so the body is an empty object. The false limits
// the reload to the own posts.
QCoro::Task<void> AppState::duplicateLoad(qint64 loadId)
{
    return _changePost(
        _api->post(ownPostPath(false, loadId, QStringLiteral("duplicate")), Json::Object()), false);
}

QCoro::Task<void> AppState::restoreLoad(qint64 loadId)
{
    return _changePost(
        _api->post(ownPostPath(false, loadId, QStringLiteral("restore")), Json::Object()), false);
}

// The vehicle methods from here on mirror those of the loads and differ in the true that selects
// the vehicle paths. A change to one kind usually has to be made to the other as well.
QCoro::Task<void> AppState::createVehicle(Json::Object form)
{
    return _createPost(true, std::move(form));
}

QCoro::Task<void> AppState::updateVehicle(qint64 vehicleId, Json::Object form)
{
    return _changePost(
        _api->put(postsPath(true) + QLatin1Char('/') + ApiClient::pathSegment(vehicleId),
                  std::move(form)),
        true);
}

QCoro::Task<void> AppState::deleteVehicle(qint64 vehicleId)
{
    return _changePost(
        _api->del(postsPath(true) + QLatin1Char('/') + ApiClient::pathSegment(vehicleId)), true);
}

QCoro::Task<void> AppState::transitionVehicle(qint64 vehicleId, QString status,
                                              std::optional<QString> expiresAt)
{
    return _changePost(_api->post(ownPostPath(true, vehicleId, QStringLiteral("status")),
                                  statusBody(status, expiresAt)),
                       true);
}

QCoro::Task<void> AppState::duplicateVehicle(qint64 vehicleId)
{
    return _changePost(
        _api->post(ownPostPath(true, vehicleId, QStringLiteral("duplicate")), Json::Object()),
        false);
}

QCoro::Task<void> AppState::restoreVehicle(qint64 vehicleId)
{
    return _changePost(
        _api->post(ownPostPath(true, vehicleId, QStringLiteral("restore")), Json::Object()), false);
}

// Stores the filter on the server and puts the version from its reply, which is what later calls
// need for the id, at the front of the list. With A and B listed, the result is new, A, B.
QCoro::Task<void> AppState::saveLoadFilter(Json::Object filters, QString name, bool pushEnabled)
{
    const Epoch epoch = _epochNow();
    Json::Object body;
    body["name"] = Json::fromQString(name);
    body["push_enabled"] = pushEnabled;
    body["filters"] = std::move(filters);
    QCoro::Task<Json::Object> request =
        _api->post(QStringLiteral("/saved-load-filters"), std::move(body));
    const Json::Object reply = co_await std::move(request);
    if (_stale(epoch)) {
        co_return;
    }
    SavedLoadFilter saved = SavedLoadFilter::fromJson(dataOrBody(reply));
    QList<SavedLoadFilter> next;
    next.reserve(_savedLoadFilters.items.size() + 1);
    next.append(std::move(saved));
    next.append(_savedLoadFilters.items);
    _savedLoadFilters.assign(std::move(next));
    notify();
}

// Changes only the push setting, but sends the name and filters of the given copy along with it.
// An outdated copy would therefore write its old name and filters back.
QCoro::Task<void> AppState::updateSavedLoadFilterPush(SavedLoadFilter filter, bool pushEnabled)
{
    const Epoch epoch = _epochNow();
    Json::Object body;
    body["name"] = Json::fromQString(filter.name);
    body["push_enabled"] = pushEnabled;
    body["filters"] = filter.filters;
    QCoro::Task<Json::Object> request =
        _api->put(QStringLiteral("/saved-load-filters/") + ApiClient::pathSegment(filter.id),
                  std::move(body));
    const Json::Object reply = co_await std::move(request);
    if (_stale(epoch)) {
        co_return;
    }
    const SavedLoadFilter updated = SavedLoadFilter::fromJson(dataOrBody(reply));
    QList<SavedLoadFilter> next;
    next.reserve(_savedLoadFilters.items.size());
    for (const SavedLoadFilter &listed : std::as_const(_savedLoadFilters.items)) {
        // The place is found by the id that was asked for, and the order of the list stays. If the
        // filter has been removed meanwhile, no entry is replaced and none is added.
        next.append(listed.id == filter.id ? updated : listed);
    }
    _savedLoadFilters.assign(std::move(next));
    notify();
}

// The entry leaves the list only after the server has accepted the deletion; a failure throws and
// keeps it.
QCoro::Task<void> AppState::deleteSavedLoadFilter(qint64 filterId)
{
    const Epoch epoch = _epochNow();
    QCoro::Task<Json::Object> request =
        _api->del(QStringLiteral("/saved-load-filters/") + ApiClient::pathSegment(filterId));
    co_await std::move(request);
    if (_stale(epoch)) {
        co_return;
    }
    QList<SavedLoadFilter> next;
    for (const SavedLoadFilter &listed : std::as_const(_savedLoadFilters.items)) {
        if (listed.id != filterId) {
            next.append(listed);
        }
    }
    _savedLoadFilters.assign(std::move(next));
    notify();
}

// Hands the cities to the caller and stores nothing, so it needs no epoch check. The caller has to
// sort out answers that arrive late.
QCoro::Task<QList<LocationOption>> AppState::searchCities(QString query)
{
    const QString trimmed = query.trimmed();
    // The length counts after trimming: "a " is one character and gives an empty list without a
    // request.
    if (trimmed.size() < 2) {
        co_return QList<LocationOption>();
    }
    ApiQuery params{{QStringLiteral("query"), trimmed}};
    QCoro::Task<Json::Object> request = _api->get(QStringLiteral("/locations/cities"), params);
    const Json::Object reply = co_await std::move(request);
    co_return Json::recordList<LocationOption>(reply, "data");
}

// Chooses between the local draft and the server's. A local change not yet sent wins, then the
// server's payload, then the local copy. No value means that no draft could be found; an empty
// object means that there is none or that it was deleted. Failures while asking the server are
// logged, and the local copy is returned.
QCoro::Task<std::optional<Json::Object>> AppState::loadDraft(QString kind)
{
    const Epoch epoch = _epochNow();
    const std::optional<qint64> userId = _currentUserId();
    const std::optional<LocalDraft> local =
        userId ? LocalDrafts(*_localStore).post(*userId, kind) : std::nullopt;
    std::optional<Json::Object> cached;
    // A record for this user decides alone, even one marked as deleted. Falling back to the plain
    // cache in that case could bring a deleted draft back.
    if (local) {
        if (!local->deleted) {
            cached = local->payload;
        }
    } else {
        cached = cachedDraft(*_localStore, kind);
    }
    // Without a token the server is not asked, and the local copy is the whole answer.
    if (!_api->tokens().token()) {
        co_return cached;
    }
    std::optional<Json::Object> result = cached;
    try {
        QCoro::Task<Json::Object> request = _api->get(draftPath(kind));
        const Json::Object reply = co_await std::move(request);
        if (_stale(epoch)) {
            co_return cached;
        }
        const Json::Object *data = Json::nestedObject(reply, "data");
        const Json::Value *payload = data ? Json::find(*data, "payload") : nullptr;
        if (local && local->pending) {
            // Typed here while the server was away: newer than the server's copy, and sent
            // to it now that it answers.
            result = local->deleted ? Json::Object() : local->payload;
            // Runs detached so that the form opens without waiting for the sending.
            runDetached(_resendPostDraft(kind), QStringLiteral("Unable to save a draft"), lcStore(),
                        QtWarningMsg);
        } else if (payload && payload->is_object()) {
            // Copied because the payload lies inside the reply, which ends with this block.
            result = Json::detachedCopy(payload->get_object());
        } else if (!payload && !cached) {
            result = Json::Object();
        }
    } catch (...) {
        qCDebug(lcStore).noquote() << QStringLiteral("Unable to load the %1 draft: %2")
                                          .arg(kind, errorText(std::current_exception()));
    }
    co_return result;
}

// Writes the draft locally, sends it, and marks the local copy as sent if it is still the same. A
// failed request throws to the caller, but the record stays pending, and loadDraft sends it again
// at a later open.
QCoro::Task<void> AppState::saveDraft(QString kind, Json::Object draft)
{
    const Epoch epoch = _epochNow();
    const std::optional<qint64> userId = _currentUserId();
    // The local copy first: it is what a later open falls back to when the server fails, and
    // what is sent again once it answers.
    if (userId) {
        LocalDraft local;
        // Set before the request, so the draft still counts as unsent if the program ends or the
        // request fails on the way.
        local.pending = true;
        local.payload = draft;
        LocalDrafts(*_localStore).putPost(*userId, kind, local);
    } else {
        const std::string text = Json::serialize(draft);
        _localStore->setString(draftKey(kind), Json::toQString(std::string_view(text)));
    }
    if (!_api->tokens().token()) {
        co_return;
    }
    Json::Object body;
    body["payload"] = draft;
    QCoro::Task<Json::Object> request = _api->put(draftPath(kind), std::move(body));
    co_await std::move(request);
    // Without a user id there is no record to mark; the plain cache has no pending state.
    if (_stale(epoch) || !userId) {
        co_return;
    }
    // The server holds it, unless the form changed meanwhile.
    LocalDrafts drafts(*_localStore);
    std::optional<LocalDraft> local = drafts.post(*userId, kind);
    // The record is read again because it can have changed during the request. If A was sent and B
    // was saved meanwhile, the payloads differ and B stays pending. A draft deleted meanwhile
    // keeps its mark as well.
    if (local && local->pending && !local->deleted && Json::equal(local->payload, draft)) {
        local->pending = false;
        drafts.putPost(*userId, kind, *local);
    }
}

// Removes the draft here at once and on the server when it can be reached. Server failures are
// only logged; the mark left behind makes loadDraft try the deletion again.
QCoro::Task<void> AppState::deleteDraft(QString kind)
{
    const Epoch epoch = _epochNow();
    const std::optional<qint64> userId = _currentUserId();
    // The plain cache is cleared for a known user too, since loadDraft falls back to it once the
    // user's record is gone.
    _localStore->remove(draftKey(kind));
    if (userId) {
        // Kept as "no draft" until the server has forgotten its copy too, which would
        // otherwise come back with the next form.
        LocalDraft local;
        local.pending = true;
        local.deleted = true;
        LocalDrafts(*_localStore).putPost(*userId, kind, local);
    }
    if (!_api->tokens().token()) {
        co_return;
    }
    try {
        QCoro::Task<Json::Object> request = _api->del(draftPath(kind));
        co_await std::move(request);
        if (!_stale(epoch) && userId) {
            LocalDrafts drafts(*_localStore);
            const std::optional<LocalDraft> local = drafts.post(*userId, kind);
            // A draft saved while the deletion was under way has replaced the mark and must not be
            // thrown away with it.
            if (local && local->deleted) {
                drafts.removePost(*userId, kind);
            }
        }
    } catch (...) {
        qCDebug(lcStore).noquote() << QStringLiteral("Unable to delete the %1 draft: %2")
                                          .arg(kind, errorText(std::current_exception()));
    }
}

// Sends what loadDraft found unsent. It reads the record afresh, so it uses the latest state and
// does nothing if another call has settled it. The work is left to deleteDraft and saveDraft,
// which also clear the pending mark on success.
QCoro::Task<void> AppState::_resendPostDraft(QString kind)
{
    const std::optional<qint64> userId = _currentUserId();
    if (!userId) {
        co_return;
    }
    const std::optional<LocalDraft> local = LocalDrafts(*_localStore).post(*userId, kind);
    if (!local || !local->pending) {
        co_return;
    }
    if (local->deleted) {
        QCoro::Task<void> deleting = deleteDraft(kind);
        co_await std::move(deleting);
    } else {
        QCoro::Task<void> saving = saveDraft(kind, local->payload);
        co_await std::move(saving);
    }
}
