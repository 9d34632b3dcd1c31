#pragma once

// The exchange board, the shell's first section: loads or vehicles, each with a search,
// a filter panel, statistics, the sponsored banner and the post cards.
//
// Windows from 1080 px get the wide layout: a title row and one board with a segmented
// mode switch; from 1500 px the chat side panel sits beside it while it is wanted.
// Narrower windows get a pager with one compact board per mode under a collapsing header
// and a floating mode pill. Contacting a post opens the side panel where it shows, and
// switches the shell to its chats otherwise.

#include "features/board/board_filter.h"
#include "ui/control.h"
#include "ui/themed_widget.h"

#include <QPointer>
#include <functional>
#include <memory>

class AppState;
class BoardState;
class BoardView;
class ChatScreen;
class CollapsingMobileHeader;
class ExpandingSearchAction;
class IconButton;
class MobileModeBar;
class SponsoredBanner;
class BoardPager;
class UrlLauncher;
class ClockAnimation;

class DiruzadaScreen : public ThemedWidget
{
    Q_OBJECT
public:
    static constexpr int kWideMinWidth = 1080;
    static constexpr int kChatPanelMinWidth = 1500;
    static constexpr int kChatPanelWidth = 430;
    static constexpr int kMaxContentWidth = 1480;
    static constexpr int kCompactTitleOffset = 34;
    static constexpr int kPagerAnimationMs = 260;

    // `launcher` opens banner links (the desktop's browser when null).
    DiruzadaScreen(AppState &state, int shellRequest, std::function<void()> onOpenChats,
                   std::function<void()> onCreatePost, UrlLauncher *launcher = nullptr,
                   QWidget *parent = nullptr);
    ~DiruzadaScreen() override;

    BoardState &boardState() const { return *_board; }
    BoardMode mode() const;
    bool isWide() const { return _wide; }
    bool chatPanelOpen() const { return _chatPanelOpen; }
    // The side panel is on screen.
    bool chatPanelShown() const;
    bool compactTitle() const { return _compactTitle; }
    bool mobileSearchOpen() const { return _mobileSearchOpen; }
    // The boards shown now (one wide, two in the pager).
    QList<BoardView *> boards() const;
    int currentPage() const;

    // The open-chat callback of the top bar, the cards and the banner.
    void openChatPanel();
    void setModeValue(BoardMode mode);
    void toggleMobileSearch();
    void closeMobileSearch();
    // The scroll offset of the narrow board in view (the title collapses past 34 px).
    void syncCompactTitle(qint64 offset);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void _layout(bool force = false);
    void _buildWide(SponsoredBanner *keptBanner);
    void _buildNarrow();
    void _placeNarrowOverlays();
    void _syncChatPanel();
    void _dropChatScreen();
    void _syncMobileHeader();
    void _retranslate();
    // The board's search takes the keyboard where the control that had it has no place in a
    // new layout (the docked chat beside the narrow board). Narrow, a search that holds text
    // is opened first; an empty one stays closed, with the keyboard on its button.
    void _focusSearch();

    AppState &_state;
    std::function<void()> _onOpenChats;
    std::function<void()> _onCreatePost;
    std::unique_ptr<UrlLauncher> _ownedLauncher;
    BoardState *_board;
    bool _chatPanelOpen = true;
    bool _compactTitle = false;
    bool _mobileSearchOpen = false;
    bool _wide = false;
    bool _built = false;
    bool _rebuildQueued = false;
    // The layout shown now; rebuilt when the window crosses 1080 px.
    QWidget *_content = nullptr;
    QWidget *_chatPanel = nullptr;
    // The embedded chat screen while the side panel shows.
    QPointer<ChatScreen> _chatScreen;
    BoardView *_wideBoard = nullptr;
    BoardPager *_pager = nullptr;
    CollapsingMobileHeader *_mobileHeader = nullptr;
    ExpandingSearchAction *_mobileSearch = nullptr;
    IconButton *_createPost = nullptr;
    MobileModeBar *_modeBar = nullptr;
};

// One item of the mode pill, over the part the pill paints for it: what the keyboard and
// assistive technologies reach (one choice of two, named by its mode). It paints only its
// focus ring.
class MobileModePill : public Control
{
    Q_OBJECT
    Q_PROPERTY(bool checked READ isChecked)
public:
    MobileModePill(BoardMode mode, QWidget *parent);
    BoardMode mode() const { return _mode; }
    bool isChecked() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    BoardMode _mode;
};

// The narrow floating pill: Loads and Vehicles, the current one tinted.
class MobileModeBar : public ThemedWidget
{
    Q_OBJECT
public:
    // The highlight moves to the chosen item over this long.
    static constexpr int kHighlightMs = 180;

    explicit MobileModeBar(QWidget *parent = nullptr);
    void setMode(BoardMode mode);
    BoardMode mode() const { return _mode; }
    bool isAnimating() const;
    // Where the highlight is drawn now, and in what.
    QRectF highlightRect() const;
    QColor highlightColor() const;
    // The item's area, for taps in tests.
    QRect itemRect(BoardMode mode) const;
    QSize sizeHint() const override;
    MobileModePill *pill(BoardMode mode) const;

signals:
    void modeChosen(BoardMode mode);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    int _itemWidth(BoardMode mode) const;
    void _placePills();
    BoardMode _mode = BoardMode::loads;
    MobileModePill *_pills[2] = {};
    QRectF _highlightFrom;
    ClockAnimation *_highlight;
};

// The narrow pager: two pages side by side, one filling the width; it slides between them.
// A horizontal swipe of a touchpad or a horizontal mouse drag anywhere on a page turns it
// (a drag that starts in a text field or on a slider is theirs).
class BoardPager : public QWidget
{
    Q_OBJECT
public:
    // A drag further than this share of the width, or a quick flick, turns the page.
    static constexpr double kTurnShare = 0.2;
    explicit BoardPager(QWidget *parent = nullptr);
    void setPages(QWidget *first, QWidget *second);
    int page() const { return _page; }
    // Moves to the page, sliding over `ms` (0: at once); emits pageChanged when it differs.
    void animateTo(int page, int ms);
    bool isAnimating() const;
    bool isDragging() const { return _dragging; }

signals:
    void pageChanged(int page);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _place();
    // Stops the animation where the position stands.
    void _stopAnimation();
    bool _dragEvent(QWidget *target, QMouseEvent *event);
    QWidget *_pages[2] = {nullptr, nullptr};
    int _page = 0;
    double _position = 0; // 0 … 1
    // The position runs from _from to _to along the animation.
    ClockAnimation *_animation;
    double _from = 0;
    double _to = 0;
    // A left-button press on a page, followed until it is a horizontal drag or ends.
    bool _tracking = false;
    bool _dragging = false;
    // The press's own widget is being told to let go.
    bool _cancelling = false;
    QPointF _pressAt; // global
    double _dragFrom = 0;
    qint64 _lastMoveMs = 0;
    double _lastMoveX = 0;
    double _velocity = 0; // pixels per millisecond, positive to the right
};
