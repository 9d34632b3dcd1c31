#pragma once

// The shell's inbox: the store's notifications, read marks for one entry (a tap, which also
// follows the entry's deep link) and for all of them, a refresh, and in narrow windows a
// search in the collapsing page header. The screen keeps no notification data: it shows
// what the store holds and rebuilds on every change the store announces.

#include "core/models/account_models.h"
#include "ui/themed_widget.h"
#include "ui/virtual_list.h"

#include <QCoro/QCoroTask>
#include <functional>

class AppState;
class Button;
class CollapsingMobileHeader;
class ExpandingSearchAction;
class IconButton;
class TextLabel;

class NotificationInboxScreen : public ThemedWidget
{
    Q_OBJECT
public:
    static constexpr int kWideMinWidth = 820;
    static constexpr int kMaxContentWidth = 920;
    static constexpr int kCollapseOffset = 34;

    NotificationInboxScreen(AppState &state, std::function<void(const QString &)> onOpenLink,
                            QWidget *parent = nullptr);
    ~NotificationInboxScreen() override;

    bool isCompact() const { return _compact; }
    bool titleCollapsed() const { return _titleCollapsed; }
    bool searchOpen() const { return _searchOpen; }
    QString query() const;
    VirtualList *list() const { return _list; }
    // The entries shown now (the store's, filtered by the query).
    const QList<AppNotification> &shown() const { return _shown; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    class Rows;

    void _rebuild();
    void _applyLayout();
    void _retranslate();
    void _syncHeaderActions();
    void _toggleMobileSearch();
    void _closeMobileSearch();
    void _syncCompactNotificationsTitle(qint64 offset);
    void _refresh();
    void _markAllRead();
    QCoro::Task<void> _open(AppNotification notification);

    AppState &_state;
    std::function<void(const QString &)> _onOpenLink;
    bool _compact = false;
    bool _titleCollapsed = false;
    bool _searchOpen = false;
    bool _refreshedOnce = false;
    QList<AppNotification> _shown;
    std::unique_ptr<Rows> _rows;
    VirtualList *_list;
    CollapsingMobileHeader *_header;
    ExpandingSearchAction *_search;
    IconButton *_mobileMarkAll;
    IconButton *_mobileRefresh;
};
