#pragma once

// The company's own loads and vehicle posts, in two tabs, with a status filter per tab, a
// search sent on Enter and, for users who may manage all the company's posts, a choice
// between their own posts and the company's. Each card has a menu of status actions, Edit
// (the post dialogs), duplicate, delete and restore. Windows 820 px wide or wider get an
// app bar with tabs and a toolbar; narrower ones a collapsing header, an expanding search,
// a floating Loads/Vehicles switch and a status wheel.

#include "features/posts/my_posts_rules.h"
#include "ui/kit_clock.h"
#include "ui/themed_widget.h"

#include <QCoro/QCoroTask>
#include <functional>

class KitClock;
class AppState;
class Button;
class CollapsingMobileHeader;
class DropdownField;
class ExpandingSearchAction;
class IconButton;
class LinearProgress;
class MyPostsPage;
class PostsKindPill;
class PostsPager;
class TabBar;
class TextField;
class TextLabel;

class MyPostsScreen : public ThemedWidget
{
    Q_OBJECT
public:
    static constexpr int kWideBreakpoint = 820;

    MyPostsScreen(AppState &state, std::function<void()> onCreatePost, QWidget *parent = nullptr);
    ~MyPostsScreen() override;

    // The status wheel's panel opens on this clock (tests); the system's by default.
    void setAnimationClock(KitClock *clock) { _animationClock = clock; }

    bool isWideLayout() const { return _wide; }
    int tabIndex() const { return _tabIndex; }
    const QString &loadStatus() const { return _loadStatus; }
    const QString &vehicleStatus() const { return _vehicleStatus; }
    const QString &scope() const { return _scope; }
    bool isLoading() const { return _loading; }
    const std::optional<QString> &error() const { return _error; }
    bool isMobileSearchOpen() const { return _mobileSearchOpen; }
    bool isCompactTitle() const { return _compactTitle; }
    QString searchText() const;
    // Whether the user may switch to the company's posts.
    bool hasCompanyPermission() const;
    QString selectedFilterValue() const;
    QList<StatusFilterOption> filterOptions() const;
    MyPostsPage *page(int index) const;

    QCoro::Task<void> refresh();
    void setFilter(const QString &value);
    void selectTab(int index);
    void toggleMobileSearch();
    void closeMobileSearch();
    QCoro::Task<void> showStatusWheelPicker();
    // Runs a card's menu entry as a click on it does.
    QCoro::Task<void> runAction(PostKind kind, qint64 id, QString action);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void _buildWide();
    void _buildNarrow();
    void _applyLayout();
    void _rebuild();
    void _setStatus(const QString &value);
    void _handlePageChanged(int index);
    void _syncCompactMobileTitle(qint64 offset);
    void _placeNarrowOverlays();
    void _showFailure(const QString &text);
    QCoro::Task<void> _refresh(bool reportFailure);
    QCoro::Task<void> _postAction(PostKind kind, qint64 id, QString action);
    QCoro::Task<std::optional<QString>> _pickExpiry();
    QCoro::Task<bool> _confirmDelete(QString kind);
    QCoro::Task<bool> _runStoreAction(QCoro::Task<void> action);

    AppState &_state;
    std::function<void()> _onCreatePost;
    KitClock *_animationClock = nullptr;

    int _tabIndex = 0;
    QString _loadStatus;
    QString _vehicleStatus;
    QString _scope = QStringLiteral("mine");
    bool _loading = true;
    std::optional<QString> _error;
    bool _mobileSearchOpen = false;
    bool _compactTitle = false;
    bool _wide = true;
    bool _shownOnce = false;
    // Only the refresh started last sets the loading state and the error.
    quint64 _refreshes = 0;
    quint64 _loadsRevision = ~0ull;
    quint64 _vehiclesRevision = ~0ull;

    // Wide layout.
    QWidget *_wideView = nullptr;
    TextLabel *_title = nullptr;
    Button *_createButton = nullptr;
    Button *_refreshButton = nullptr;
    TabBar *_tabs = nullptr;
    TextField *_search = nullptr;
    IconButton *_clearSearch = nullptr;
    DropdownField *_statusField = nullptr;
    LinearProgress *_wideProgress = nullptr;
    QWidget *_wideListHost = nullptr;

    // Narrow layout.
    QWidget *_narrowView = nullptr;
    QWidget *_narrowListHost = nullptr;
    CollapsingMobileHeader *_header = nullptr;
    ExpandingSearchAction *_mobileSearch = nullptr;
    IconButton *_filterButton = nullptr;
    IconButton *_mobileCreate = nullptr;
    IconButton *_mobileRefresh = nullptr;
    LinearProgress *_narrowProgress = nullptr;
    PostsKindPill *_pill = nullptr;

    PostsPager *_pager = nullptr;
    MyPostsPage *_pages[2] = {nullptr, nullptr};
};
