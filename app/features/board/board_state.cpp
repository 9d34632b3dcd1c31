/*
 * Holds the board's shared view state and runs the contact action. Setters emit only on a real
 * change, which ends the round trip between the state and the controls that follow it. The
 * filtered lists are computed on request from the store's current lists and revisions. A contact
 * marks its post as busy, sends the request, reports the advertisement events and then opens the
 * chat or shows the failure.
 */
#include "features/board/board_state.h"

#include "base/errors.h"
#include "base/tasks.h"
#include "core/state/app_state.h"
#include "features/board/board_requests.h"
#include "ui/overlay_host.h"

#include <QLoggingCategory>
#include <QWidget>

Q_LOGGING_CATEGORY(lcBoard, "varnel.board")

BoardState::BoardState(AppState &store, UrlLauncher &launcher, QObject *parent)
    : QObject(parent), _store(store), _launcher(launcher)
{
}

void BoardState::setValues(const BoardFilterValues &values)
{
    if (values == _values) {
        return;
    }
    _values = values;
    emit valuesChanged();
}

void BoardState::setSearch(const QString &text)
{
    BoardFilterValues next = _values;
    next.search = text;
    setValues(next);
}

void BoardState::setMode(BoardMode mode)
{
    if (mode != _mode) {
        _mode = mode;
        emit modeChanged();
    }
}

void BoardState::toggleFilters()
{
    _filtersVisible = !_filtersVisible;
    emit flagsChanged();
}

void BoardState::toggleStats()
{
    _statsVisible = !_statsVisible;
    emit flagsChanged();
}

// The rows are indices into loadPosts(). The reference points into the filter's cache, so a later
// call with a new list or new values may replace its contents.
const std::vector<int> &BoardState::filteredLoads()
{
    return _loads.apply(_store.loadsRevision(), _store.loads(), _values);
}

const std::vector<int> &BoardState::filteredVehicles()
{
    return _vehicles.apply(_store.vehiclesRevision(), _store.vehicles(), _values);
}

qint64 BoardState::urgentLoadCount()
{
    // The stored revision starts out empty, so the first call counts whatever the store's revision
    // is. Later calls walk the list again only when the revision has moved.
    if (_urgentRevision != _store.loadsRevision()) {
        _urgentRevision = _store.loadsRevision();
        _urgentCount = 0;
        for (const FreightLoad &load : _store.loads()) {
            _urgentCount += load.urgent ? 1 : 0;
        }
    }
    return _urgentCount;
}

bool BoardState::isOwn(const Company &company) const
{
    // Without a signed-in user no post counts as own.
    const std::optional<UserProfile> &user = _store.user();
    return user && user->company.id == company.id;
}

void BoardState::recordAdEvent(ApiClient &api, std::optional<qint64> advertisementId,
                               const QString &event)
{
    if (!advertisementId) {
        return;
    }
    runDetached(BoardRequests::recordAdEvent(api, *advertisementId, event),
                QStringLiteral("Advertisement event %1 not recorded").arg(event), lcBoard());
}

QCoro::Task<void> BoardState::contactLoad(FreightLoad load, QPointer<QWidget> context)
{
    AppState *store = &_store;
    // Captures a copy of the load and the store pointer, not this, so the request does not depend
    // on the board state staying alive.
    std::function<QCoro::Task<void>()> request = [store, load]() {
        return store->contactLoad(load);
    };
    QCoro::Task<void> task =
        _contact(loadKey(load.id), load.activeAdvertisementId, std::move(request), context);
    co_await std::move(task);
}

QCoro::Task<void> BoardState::contactVehicle(VehiclePost vehicle, QPointer<QWidget> context)
{
    AppState *store = &_store;
    std::function<QCoro::Task<void>()> request = [store, vehicle]() {
        return store->contactVehicle(vehicle);
    };
    QCoro::Task<void> task = _contact(vehicleKey(vehicle.id), vehicle.activeAdvertisementId,
                                      std::move(request), context);
    co_await std::move(task);
}

QCoro::Task<void> BoardState::_contact(QString key, std::optional<qint64> advertisementId,
                                       std::function<QCoro::Task<void>()> request,
                                       QPointer<QWidget> context)
{
    if (_contacting.contains(key)) {
        co_return;
    }
    QPointer<BoardState> self(this);
    QPointer<ApiClient> api(&_store.api());
    // Marked before the first wait, so a second click on the same post returns above without
    // sending another request or click event.
    _contacting.insert(key);
    emit contactingChanged();
    recordAdEvent(*api, advertisementId, QStringLiteral("click"));
    std::optional<QString> failure;
    try {
        QCoro::Task<void> contact = request();
        co_await std::move(contact);
    } catch (const RefreshAfterActionError &error) {
        // The chat was opened; only the chat list's refresh after it failed.
        qCDebug(lcBoard).noquote()
            << "Chat list not refreshed after a contact:" << errorText(error);
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    // The advertiser's figures count the chat whether or not the board is still there.
    if (!failure && api) {
        recordAdEvent(*api, advertisementId, QStringLiteral("chat-started"));
    }
    // Members may be touched only after this test. The event above needs none, because
    // recordAdEvent() is static and api has its own guard.
    if (!self) {
        co_return;
    }
    // The key is removed on success and on failure alike, so that the post can be contacted again.
    _contacting.remove(key);
    emit contactingChanged();
    if (failure) {
        if (context) {
            OverlayHost::of(context->window())->showSnackBar(*failure);
        }
        co_return;
    }
    if (openChat) {
        openChat();
    }
}

#include "moc_board_state.cpp"
