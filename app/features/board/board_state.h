#pragma once

// The exchange board's view state, shared by the boards a DiruzadaScreen shows (one on
// wide windows, one per mode in the narrow pager): the filter values, the mode, the two
// panel flags, the filtered lists and the posts being contacted. It lives as long as the
// screen.

#include "features/board/board_filter.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class AppState;
class ApiClient;
class QWidget;
class UrlLauncher;

class BoardState : public QObject
{
    Q_OBJECT
public:
    BoardState(AppState &store, UrlLauncher &launcher, QObject *parent = nullptr);

    AppState &store() const { return _store; }
    UrlLauncher &launcher() const { return _launcher; }

    const BoardFilterValues &values() const { return _values; }
    // Emits valuesChanged() when anything differs.
    void setValues(const BoardFilterValues &values);
    void setSearch(const QString &text);

    BoardMode mode() const { return _mode; }
    void setMode(BoardMode mode);

    bool filtersVisible() const { return _filtersVisible; }
    bool statsVisible() const { return _statsVisible; }
    void toggleFilters();
    void toggleStats();

    // The store's lists filtered and sorted by the values; computed again only when the
    // list or the values its mode reads changed.
    const std::vector<int> &filteredLoads();
    const QList<FreightLoad> &loadPosts() const { return _loads.posts(); }
    const std::vector<int> &filteredVehicles();
    const QList<VehiclePost> &vehiclePosts() const { return _vehicles.posts(); }
    quint64 filterRuns() const { return _loads.runs() + _vehicles.runs(); }
    quint64 loadFilterRuns() const { return _loads.runs(); }
    quint64 vehicleFilterRuns() const { return _vehicles.runs(); }
    quint64 loadResultChanges() const { return _loads.changes(); }
    quint64 vehicleResultChanges() const { return _vehicles.changes(); }
    // Loads in the store marked urgent (counted once per list).
    qint64 urgentLoadCount();

    // Whether the post belongs to the signed-in user's company.
    bool isOwn(const Company &company) const;

    // The contact action of a card: the click event, the contact request, the chat-started
    // event (sent also when the board went meanwhile) and opening the chat. A failure shows
    // its text in a snack bar over `context`. The post's button stays disabled while its
    // request runs.
    QCoro::Task<void> contactLoad(FreightLoad load, QPointer<QWidget> context);
    QCoro::Task<void> contactVehicle(VehiclePost vehicle, QPointer<QWidget> context);
    bool isContacting(const QString &postKey) const { return _contacting.contains(postKey); }
    static QString loadKey(qint64 id) { return QStringLiteral("load:%1").arg(id); }
    static QString vehicleKey(qint64 id) { return QStringLiteral("vehicle:%1").arg(id); }

    // Opens the chat after a contact (the screen's side panel or the shell's chats).
    std::function<void()> openChat;

    // Counts the advertisement's event without waiting; nothing without an id, and a
    // failure is only logged.
    static void recordAdEvent(ApiClient &api, std::optional<qint64> advertisementId,
                              const QString &event);

signals:
    void valuesChanged();
    void modeChanged();
    void flagsChanged();
    void contactingChanged();

private:
    QCoro::Task<void> _contact(QString key, std::optional<qint64> advertisementId,
                               std::function<QCoro::Task<void>()> request,
                               QPointer<QWidget> context);

    AppState &_store;
    UrlLauncher &_launcher;
    BoardFilterValues _values;
    BoardMode _mode = BoardMode::loads;
    bool _filtersVisible = false;
    bool _statsVisible = false;
    LoadFilter _loads;
    VehicleFilter _vehicles;
    std::optional<quint64> _urgentRevision;
    qint64 _urgentCount = 0;
    QSet<QString> _contacting;
};
