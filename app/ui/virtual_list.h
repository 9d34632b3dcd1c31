#pragma once

// VirtualList: a vertical list of any length that keeps widgets only for the rows in view.
//
// Rows come from an adapter (VirtualListAdapter) that the list asks for:
//   - rowCount(), rowId(row): a stable text id per row (record id, or "header" for
//     rows that are not records: put headers, banners and empty-state bands in as rows
//     of their own kind);
//   - rowKind(row): which widget type shows the row (0 … n); widgets are recycled only
//     among rows of the same kind;
//   - createRow(kind, parent): a new widget for a kind; the list owns it;
//   - bindRow(widget, row): fills a widget (new or recycled) with the row's data. Bind
//     must set everything the row shows: a recycled widget still shows its last row;
//   - rowRevision(row) (optional): a number that changes when the row's content changes
//     in a way that changes its height (an edited message), so its height is measured
//     again;
//   - estimatedRowHeight(kind) (optional): the height assumed for rows not measured yet.
//
// Heights are measured once per (row id, width) with the widget's heightForWidth (or
// its size hint) and cached; rows never shown keep their estimate. A row in view is
// measured again when its widget asks for it with updateGeometry() (a picture arrived, a
// text changed; a row with a layout does so by itself), and all rows are after a change
// of the text scale or of the font. The cache holds only ids of the current rows. The scroll bar's
// range is the sum of the known and estimated heights, and moves are anchored on a row in view, so
// measuring rows never makes the content jump.
//
// The keyboard reaches every row: Tab goes from the list itself through the controls of the
// rows in their order (FocusTraversal keeps the window's Tab order in the order it shows),
// building the rows beyond those in view as it comes to them, and only then leaves the
// list. Whatever takes the focus is scrolled into view, clear of what floats over the list,
// and the list's end can be scrolled clear of a floating bar over its bottom. The list
// itself takes the focus to scroll by keys; screens name it (setAccessibleName) for screen
// readers.
//
// When the data changes, call reload(): rows are matched by id, so the rows in view stay
// where they are even when rows were inserted or removed above them (older messages
// loaded on top). A row that leaves the data with the keyboard in it hands the keyboard to
// the row that came after it (the same control of it), else to the list's first row. With
// setStickToBottom(true) the list starts at the bottom and stays there while the user has not
// scrolled away from it (new messages come into view). nearStart() / nearEnd() are emitted once
// each time the view comes within endThreshold() pixels of an end (and again after the view left
// that zone or after a reload), for paging.
//
//   class ChatRows : public VirtualListAdapter { ... };
//   auto *list = new VirtualList;
//   list->setAdapter(&_rows);          // not owned; must outlive the list's use of it
//   list->setSpacing(10);
//   list->setPadding(16, 104);         // top, bottom
//   connect(&state, &AppState::changed, list, [=] { _rows.setItems(state.chats()); list->reload();
//   });

#include "ui/themed_widget.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVector>
#include <functional>
#include <vector>

class ScrollBar;

class VirtualListAdapter
{
public:
    virtual ~VirtualListAdapter() = default;

    virtual int rowCount() const = 0;
    virtual QString rowId(int row) const = 0;
    virtual int rowKind(int row) const
    {
        Q_UNUSED(row);
        return 0;
    }
    virtual quint64 rowRevision(int row) const
    {
        Q_UNUSED(row);
        return 0;
    }
    virtual QWidget *createRow(int kind, QWidget *parent) = 0;
    virtual void bindRow(QWidget *widget, int row) = 0;
    // Called when a widget leaves the view (to drop pictures or timers it holds).
    virtual void unbindRow(QWidget *widget) { Q_UNUSED(widget); }
    virtual int estimatedRowHeight(int kind) const
    {
        Q_UNUSED(kind);
        return 64;
    }
};

// An adapter made of functions, for lists that need no class of their own.
class VirtualListFunctions : public VirtualListAdapter
{
public:
    std::function<int()> count;
    std::function<QString(int)> id;
    std::function<int(int)> kind;
    std::function<quint64(int)> revision;
    std::function<QWidget *(int kind, QWidget *parent)> create;
    std::function<void(QWidget *, int)> bind;
    std::function<int(int kind)> estimate;

    int rowCount() const override { return count ? count() : 0; }
    QString rowId(int row) const override { return id ? id(row) : QString::number(row); }
    int rowKind(int row) const override { return kind ? kind(row) : 0; }
    quint64 rowRevision(int row) const override { return revision ? revision(row) : 0; }
    QWidget *createRow(int k, QWidget *parent) override { return create(k, parent); }
    void bindRow(QWidget *widget, int row) override { bind(widget, row); }
    int estimatedRowHeight(int k) const override { return estimate ? estimate(k) : 64; }
};

class VirtualList : public ThemedWidget
{
    Q_OBJECT
public:
    explicit VirtualList(QWidget *parent = nullptr);
    ~VirtualList() override;

    // The adapter is not owned. Setting one reloads.
    void setAdapter(VirtualListAdapter *adapter);
    VirtualListAdapter *adapter() const { return _adapter; }

    // Reads the rows again, keeping the rows in view in place (matched by id).
    void reload();
    // As reload, when rows were only added after the last one: the rows before keep their
    // ids, kinds and content, which are not read again (a message arriving in a long chat);
    // a row in view is bound again only when its revision changed. Costs as many rows as
    // were added.
    void reloadAppended();
    // Binds the rows in view again (their content changed, their heights did not).
    void rebindVisibleRows();
    // Binds again the rows in view for which `changed(row)` holds.
    void rebindRows(const std::function<bool(int row)> &changed);
    // Forgets the measured heights of one row / of all rows; they are measured again
    // when next in view.
    void invalidateRow(const QString &id);
    void invalidateAll();
    // Ids with a measured height in the cache.
    int cachedHeightCount() const { return int(_cache.size()); }
    // The width the rows are laid out at (the list's width less the scroll bar and the side
    // padding), also before the list has been shown.
    int rowWidth() const;

    void setSpacing(int px);
    int spacing() const { return _spacing; }
    // Free space above the first and below the last row, and at the sides.
    void setPadding(int top, int bottom, int left = 0, int right = 0);

    void setStickToBottom(bool stick);
    bool sticksToBottom() const { return _stickToBottom; }
    // Rows that do not fill the view sit at its bottom, the last one above the bottom
    // padding (a chat); rows that fill it are laid out as in any list.
    void setBottomAligned(bool aligned);
    bool bottomAligned() const { return _bottomAligned; }
    bool isAtBottom() const;
    bool isAtTop() const { return _offset <= 0; }

    void setEndThreshold(int px) { _threshold = px; }
    int endThreshold() const { return _threshold; }

    // Scrolling. Offsets are content pixels from the top.
    qint64 scrollOffset() const { return _offset; }
    void setScrollOffset(qint64 offset);
    void scrollBy(qint64 delta);
    enum class Position { top, centre, bottom, visible };
    void scrollToRow(int row, Position position = Position::top);
    bool scrollToId(const QString &id, Position position = Position::top);
    void scrollToTop();
    // Pixels one notch of a mouse wheel scrolls (the text size counts).
    static int wheelStep();
    void scrollToBottom();

    // What is in view.
    int rowCount() const { return int(_ids.size()); }
    int firstVisibleRow() const;
    int lastVisibleRow() const;
    int rowAt(const QPoint &pos) const;
    // The live widget of a row in view, or null.
    QWidget *rowWidget(int row) const;
    QString rowId(int row) const;
    int indexOfId(const QString &id) const;
    // Widgets that exist for rows (in view and kept for reuse).
    int liveRowWidgetCount() const;
    // Height of all rows, known and estimated, with spacing and padding.
    qint64 contentHeight() const;
    int viewportHeight() const;
    // The top of a row relative to the top of the view (negative when above it).
    qint64 rowTop(int row) const;

    // Scrolls as little as it can to show the whole of a widget of a row, clear of what
    // floats over the list; true when the list moved.
    bool reveal(QWidget *descendant);

    QSize sizeHint() const override;

signals:
    void scrolled(qint64 offset);
    void nearStart();
    void nearEnd();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    struct Live
    {
        int row = -1;
        int kind = 0;
        quint64 revision = 0;
        QWidget *widget = nullptr;
    };
    struct Measured
    {
        int width = 0;
        int height = 0;
        quint64 revision = 0;
    };

    // Prefix sums of row extents (height + spacing).
    void _treeBuild();
    void _treeAdd(int row, qint64 delta);
    qint64 _prefix(int row) const; // sum of extents of rows [0, row)
    int _rowAtContent(qint64 y) const;

    int _rowWidth() const;
    qint64 _rowContentTop(int row) const { return _padTop + _slack() + _prefix(row); }
    // The room above the rows of a bottom-aligned list shorter than the view.
    qint64 _slack() const;
    qint64 _maxOffset() const;
    int _extent(int row) const { return _heights[size_t(row)] + _spacing; }
    void _setHeight(int row, int height);
    void _applyCachedHeights();
    // The heights of the rows from `from` on, which were just added after the others.
    void _appendHeights(int from);
    // The height kept for a row from its measures (non-empty); marks the row measured when
    // one is at the current width and revision.
    int _cachedHeight(int row, const QList<Measured> &measures);

    void _layout();
    bool _layoutPass(bool *changedHeights);
    Live *_ensureLive(int row, bool *bound);
    int _measure(QWidget *widget, int row);
    // Puts every live widget at its row's place.
    void _placeLive();
    void _recycle(Live &live);
    // Hides the widgets recycled during a layout that no row took again.
    void _hideParked();
    void _queueRemeasure();
    void _remeasureLive();
    void _queueInvalidateAll();
    void _updateScrollBar();
    void _reportEnds();
    void _onScrollBar(int value);
    void _placeFocusRing();
    void _syncFocusRing();
    // The row whose widget holds w, or -1.
    int _rowHolding(const QWidget *w) const;
    // Builds the rows from `row` on (step +1) or back (step -1) until one has a control that
    // takes the focus, and gives it the focus; false when none did.
    bool _focusRowFrom(int row, int step);
    // After the row that held the keyboard left the data (see reload()).
    void _focusRowInPlaceOf(int row, int stop);
    qint64 _bottomRoom() const { return std::max<qint64>(_padBottom, _coverBottom); }

    VirtualListAdapter *_adapter = nullptr;
    QWidget *_viewport;
    ScrollBar *_scrollBar;

    // Rows by id: open addressing over _ids, rebuilt on each reload without an allocation
    // per row (a board filter reloads tens of thousands of rows for a key typed). With an id
    // given twice, the later row is found.
    class IdIndex
    {
    public:
        void rebuild(const QVector<QString> &ids);
        // Adds the rows from `from` on, or rebuilds when the table is too full for them.
        void append(const QVector<QString> &ids, int from);
        int find(const QVector<QString> &ids, const QString &id) const;
        void clear();

    private:
        std::vector<int> _slots; // row + 1; 0 is empty
        std::vector<size_t> _hashes;
        size_t _mask = 0;
    };

    // A row's id, read from the adapter when first asked for (a null id is not read yet).
    const QString &_idAt(int row) const;
    // The row of an id, or -1; the first look-up after a reload reads every id.
    int _find(const QString &id) const;
    // The row of an id with a measured height, found through the rows in view when it is one.
    int _rowOfCached(const QString &id) const;

    mutable QVector<QString> _ids;
    QVector<int> _kinds;
    mutable IdIndex _index;
    mutable bool _indexStale = false; // the index is not of the current ids
    std::vector<int> _heights;
    std::vector<char> _measuredNow; // measured at the current width and revision
    std::vector<qint64> _tree;
    QHash<QString, QList<Measured>> _cache;

    QHash<QString, Live> _live; // by row id
    QHash<int, QList<QWidget *>> _pool;
    // Recycled during the layout running now and still shown: a row coming into view in the
    // same layout takes one as it stands, so that a row scrolling out and one scrolling in
    // cost a move instead of a hide and a show. The rest are hidden when the layout ends.
    QList<QWidget *> _parked;

    int _spacing = 0;
    int _padTop = 0;
    int _padBottom = 0;
    int _padLeft = 0;
    int _padRight = 0;
    int _width = -1;
    qint64 _offset = 0;
    qint64 _reportedOffset = 0;
    bool _stickToBottom = false;
    bool _bottomAligned = false;
    bool _pinnedBottom = false;
    int _threshold = 400;
    bool _startReported = false;
    bool _endReported = false;
    bool _inLayout = false;
    bool _syncingScrollBar = false;
    bool _remeasureQueued = false;
    bool _invalidateQueued = false;
    // Room kept below the last row for what floats over the list's bottom (the narrow bar).
    int _coverBottom = 0;
    QWidget *_focusRing;
};
