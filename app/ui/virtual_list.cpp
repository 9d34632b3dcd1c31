#include "ui/virtual_list.h"

#include "ui/focus_traversal.h"
#include "ui/focus_visibility.h"
#include "ui/paint.h"
#include "ui/scroll_bar.h"
#include "ui/theme.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QSet>
#include <QWheelEvent>
#include <algorithm>
#include <climits>
#include <optional>

namespace {
constexpr int kScrollBarWidth = 10;
constexpr int kOverscan = 120;   // pixels laid out below the view, so a small step binds nothing
constexpr int kPoolPerKind = 12; // recycled widgets kept per kind beyond those in view
constexpr int kMaxWidthsPerId = 3;
// Rows without a control that Tab passes before it leaves the list.
constexpr int kMaxRowsWithoutStop = 40;

// The ring the list shows while it holds the keyboard focus itself, over its rows.
class ListFocusRing : public QWidget
{
public:
    explicit ListFocusRing(QWidget *parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Paint only: assistive technologies are told of the list's focus, not of this.
        setProperty("varnelPaintOnly", true);
        hide();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        Paint::focusRing(p, QRectF(rect()).adjusted(3, 3, -3, -3), 12);
    }
};

} // namespace

VirtualList::VirtualList(QWidget *parent)
    : ThemedWidget(parent), _viewport(new QWidget(this)),
      _scrollBar(new ScrollBar(Qt::Vertical, this)), _focusRing(new ListFocusRing(this))
{
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    _viewport->setObjectName(QStringLiteral("virtualListViewport"));
    _scrollBar->setSingleStep(48);
    _scrollBar->hide();
    connect(_scrollBar, &QScrollBar::valueChanged, this, &VirtualList::_onScrollBar);
    connect(&FocusVisibility::instance(), &FocusVisibility::changed, this,
            &VirtualList::_syncFocusRing);
    // A row widget without a layout that calls updateGeometry() posts a layout request to
    // its parent, the viewport.
    _viewport->installEventFilter(this);
    // The rows take their new fonts on Theme::changed, which comes after metricsChanged:
    // measure once that has run.
    connect(&Theme::instance(), &Theme::metricsChanged, this, &VirtualList::_queueInvalidateAll);
}

VirtualList::~VirtualList()
{
    // Widgets are children of the viewport and go with it; the adapter is told nothing.
}

QSize VirtualList::sizeHint() const
{
    return {320, 480};
}

void VirtualList::setAdapter(VirtualListAdapter *adapter)
{
    for (auto it = _live.begin(); it != _live.end(); ++it) {
        delete it->widget;
    }
    _live.clear();
    for (auto &list : _pool) {
        qDeleteAll(list);
    }
    _pool.clear();
    _cache.clear();
    _remeasureQueued = _invalidateQueued = false;
    _ids.clear();
    _kinds.clear();
    _index.clear();
    _heights.clear();
    _measuredNow.clear();
    _offset = 0;
    _pinnedBottom = _stickToBottom;
    _startReported = _endReported = false;
    _adapter = adapter;
    reload();
}

void VirtualList::setSpacing(int px)
{
    _spacing = std::max(0, px);
    _treeBuild();
    _layout();
}

void VirtualList::setPadding(int top, int bottom, int left, int right)
{
    const bool widthChanged = left != _padLeft || right != _padRight;
    _padTop = top;
    _padBottom = bottom;
    _padLeft = left;
    _padRight = right;
    if (widthChanged) {
        _width = -1; // re-read heights for the new row width
    }
    _layout();
}

void VirtualList::setStickToBottom(bool stick)
{
    _stickToBottom = stick;
    _pinnedBottom = stick;
    _layout();
}

void VirtualList::setBottomAligned(bool aligned)
{
    _bottomAligned = aligned;
    _layout();
}

bool VirtualList::isAtBottom() const
{
    return _offset >= _maxOffset() - 2;
}

// ---- prefix sums ---------------------------------------------------------------------

void VirtualList::_treeBuild()
{
    const size_t n = _heights.size();
    _tree.assign(n + 1, 0);
    for (size_t i = 1; i <= n; ++i) {
        _tree[i] += _heights[i - 1] + _spacing;
        const size_t j = i + (i & (~i + 1));
        if (j <= n) {
            _tree[j] += _tree[i];
        }
    }
}

void VirtualList::_treeAdd(int row, qint64 delta)
{
    const size_t n = _heights.size();
    for (size_t i = size_t(row) + 1; i <= n; i += i & (~i + 1)) {
        _tree[i] += delta;
    }
}

qint64 VirtualList::_prefix(int row) const
{
    qint64 sum = 0;
    for (size_t i = size_t(std::clamp<qsizetype>(row, 0, qsizetype(_heights.size()))); i > 0;
         i -= i & (~i + 1)) {
        sum += _tree[i];
    }
    return sum;
}

int VirtualList::_rowAtContent(qint64 y) const
{
    const size_t n = _heights.size();
    if (n == 0) {
        return -1;
    }
    qint64 rest = y - _padTop - _slack();
    if (rest <= 0) {
        return 0;
    }
    size_t pos = 0;
    size_t step = 1;
    while (step * 2 <= n) {
        step *= 2;
    }
    for (; step > 0; step /= 2) {
        if (pos + step <= n && _tree[pos + step] <= rest) {
            pos += step;
            rest -= _tree[pos];
        }
    }
    return int(std::min(pos, n - 1));
}

qint64 VirtualList::contentHeight() const
{
    const qint64 rows = _prefix(int(_heights.size()));
    return _padTop + rows - (_heights.empty() ? 0 : _spacing) + _bottomRoom();
}

qint64 VirtualList::_slack() const
{
    if (!_bottomAligned || _heights.empty()) {
        return 0;
    }
    return std::max<qint64>(0, viewportHeight() - contentHeight());
}

int VirtualList::viewportHeight() const
{
    return _viewport->height();
}

qint64 VirtualList::_maxOffset() const
{
    return std::max<qint64>(0, contentHeight() - viewportHeight());
}

int VirtualList::rowWidth() const
{
    return std::max(1, width() - kScrollBarWidth - _padLeft - _padRight);
}

int VirtualList::_rowWidth() const
{
    return std::max(1, _viewport->width() - _padLeft - _padRight);
}

qint64 VirtualList::rowTop(int row) const
{
    return _rowContentTop(row) - _offset;
}

// ---- data ----------------------------------------------------------------------------

void VirtualList::_setHeight(int row, int height)
{
    const int old = _heights[size_t(row)];
    if (old != height) {
        _heights[size_t(row)] = height;
        _treeAdd(row, height - old);
    }
}

void VirtualList::_applyCachedHeights()
{
    const int n = int(_ids.size());
    _heights.assign(size_t(n), 0);
    _measuredNow.assign(size_t(n), 0);
    // The cache holds only ids of the current rows (reload drops the others), usually far
    // fewer than the rows: the estimates go first, then each cached id finds its row.
    QHash<int, int> estimates;
    for (int row = 0; row < n; ++row) {
        const int kind = _kinds[row];
        auto estimate = estimates.constFind(kind);
        if (estimate == estimates.constEnd()) {
            estimate = estimates.insert(kind, std::max(1, _adapter->estimatedRowHeight(kind)));
        }
        _heights[size_t(row)] = *estimate;
    }
    for (auto it = _cache.cbegin(); it != _cache.cend(); ++it) {
        const int row = _rowOfCached(it.key());
        if (row < 0 || it->isEmpty()) {
            continue;
        }
        _heights[size_t(row)] = _cachedHeight(row, *it);
    }
    _treeBuild();
}

int VirtualList::_cachedHeight(int row, const QList<Measured> &measures)
{
    const quint64 revision = _adapter->rowRevision(row);
    for (const Measured &m : measures) {
        if (m.width == _width && m.revision == revision) {
            _measuredNow[size_t(row)] = 1;
            return m.height;
        }
    }
    return measures.first().height; // another width: a good estimate
}

void VirtualList::_appendHeights(int from)
{
    const int n = int(_ids.size());
    _heights.resize(size_t(n));
    _measuredNow.resize(size_t(n));
    int estimateKind = 0;
    int estimate = -1;
    for (int row = from; row < n; ++row) {
        if (estimate < 0 || _kinds[row] != estimateKind) {
            estimateKind = _kinds[row];
            estimate = std::max(1, _adapter->estimatedRowHeight(estimateKind));
        }
        const auto cached = _cache.constFind(_ids[row]);
        _measuredNow[size_t(row)] = 0;
        _heights[size_t(row)] = cached != _cache.constEnd() && !cached->isEmpty()
                                    ? _cachedHeight(row, *cached)
                                    : estimate;
    }
    if (_tree.size() != size_t(from) + 1) {
        _treeBuild();
        return;
    }
    // The sums of the rows before stay; each new node adds its row to the nodes under it.
    _tree.resize(size_t(n) + 1);
    for (size_t i = size_t(from) + 1; i <= size_t(n); ++i) {
        const size_t low = i - (i & (~i + 1));
        qint64 sum = _heights[i - 1] + _spacing;
        for (size_t j = i - 1; j > low; j -= j & (~j + 1)) {
            sum += _tree[j];
        }
        _tree[i] = sum;
    }
}

void VirtualList::IdIndex::rebuild(const QVector<QString> &ids)
{
    size_t capacity = 16;
    while (capacity < size_t(ids.size()) * 2) {
        capacity *= 2;
    }
    _mask = capacity - 1;
    _slots.assign(capacity, 0);
    _hashes.resize(capacity);
    for (int row = 0; row < int(ids.size()); ++row) {
        const size_t hash = qHash(ids[row]);
        for (size_t at = hash & _mask;; at = (at + 1) & _mask) {
            int &slot = _slots[at];
            if (slot == 0) {
                slot = row + 1;
                _hashes[at] = hash;
                break;
            }
            if (_hashes[at] == hash && ids[slot - 1] == ids[row]) {
                slot = row + 1;
                break;
            }
        }
    }
}

void VirtualList::IdIndex::append(const QVector<QString> &ids, int from)
{
    if (_slots.empty() || size_t(ids.size()) * 2 > _mask + 1) {
        rebuild(ids);
        return;
    }
    for (int row = from; row < int(ids.size()); ++row) {
        const size_t hash = qHash(ids[row]);
        for (size_t at = hash & _mask;; at = (at + 1) & _mask) {
            int &slot = _slots[at];
            if (slot == 0 || (_hashes[at] == hash && ids[slot - 1] == ids[row])) {
                slot = row + 1;
                _hashes[at] = hash;
                break;
            }
        }
    }
}

int VirtualList::IdIndex::find(const QVector<QString> &ids, const QString &id) const
{
    if (_slots.empty()) {
        return -1;
    }
    const size_t hash = qHash(id);
    for (size_t at = hash & _mask;; at = (at + 1) & _mask) {
        const int slot = _slots[at];
        if (slot == 0) {
            return -1;
        }
        if (_hashes[at] == hash && ids[slot - 1] == id) {
            return slot - 1;
        }
    }
}

void VirtualList::IdIndex::clear()
{
    _slots.clear();
    _hashes.clear();
    _mask = 0;
}

void VirtualList::reload()
{
    if (!_adapter) {
        return;
    }
    // Remember where the rows in view are, to put them back there.
    struct Anchor
    {
        QString id;
        qint64 top;
    };
    std::vector<Anchor> anchors;
    {
        std::vector<std::pair<int, QString>> inView;
        for (auto it = _live.cbegin(); it != _live.cend(); ++it) {
            const qint64 top = rowTop(it->row);
            if (top + _heights[size_t(it->row)] > 0 && top < viewportHeight()) {
                inView.emplace_back(it->row, it.key());
            }
        }
        std::sort(inView.begin(), inView.end());
        for (const auto &[row, id] : inView) {
            anchors.push_back({id, rowTop(row)});
        }
    }
    const bool wasPinned = _pinnedBottom || (_stickToBottom && !_ids.isEmpty() && isAtBottom());
    const int oldCount = int(_ids.size());

    const int n = std::max(0, _adapter->rowCount());
    // The ids are read when first needed: the rows in view at once, all of them only when
    // an id is looked up (a chat of ten thousand messages opens with the ids of a screenful).
    _ids.clear();
    _ids.resize(n);
    _indexStale = true;
    _kinds.resize(n);
    for (int row = 0; row < n; ++row) {
        _kinds[row] = _adapter->rowKind(row);
    }
    // Heights of ids that left the data go: a long session would otherwise keep one
    // entry per row it ever showed, and an id that comes back may look different.
    for (auto it = _cache.begin(); it != _cache.end();) {
        if (_find(it.key()) >= 0) {
            ++it;
        } else {
            it = _cache.erase(it);
        }
    }
    if (_width < 0) {
        _width = _rowWidth();
    }
    _applyCachedHeights();

    // Live widgets follow their ids; those whose row is gone, or whose kind changed, are
    // recycled. All are bound again: the data behind an id may have changed.
    QWidget *focus = QApplication::focusWidget();
    // A row that leaves the data with the keyboard in it: where it was, and at which of its
    // controls.
    std::optional<std::pair<int, int>> lostFocus;
    for (auto it = _live.begin(); it != _live.end();) {
        const int found = _find(it.key());
        if (found < 0 && it->widget && it->widget->isAncestorOf(focus)) {
            const QList<QWidget *> stops = FocusTraversal::tabStops(it->widget);
            const auto at = std::find_if(stops.begin(), stops.end(), [focus](QWidget *stop) {
                return stop->isAncestorOf(focus);
            });
            lostFocus = {it->row, at == stops.end() ? 0 : int(at - stops.begin())};
        }
        if (found < 0 || _kinds[found] != it->kind) {
            _recycle(*it);
            it = _live.erase(it);
        } else {
            it->row = found;
            it->revision = ~quint64(0);
            ++it;
        }
    }

    if (n != oldCount) {
        _startReported = _endReported = false;
    }
    if (wasPinned && _stickToBottom) {
        _pinnedBottom = true;
    } else {
        _pinnedBottom = false;
        for (const Anchor &a : anchors) {
            const int found = _find(a.id);
            if (found >= 0) {
                _offset = _rowContentTop(found) - a.top;
                break;
            }
        }
    }
    _layout();
    if (lostFocus && QApplication::focusWidget() == this) {
        _focusRowInPlaceOf(lostFocus->first, lostFocus->second);
    }
}

void VirtualList::_focusRowInPlaceOf(int row, int stop)
{
    // The row that came after it (now in its place), else the list's first one; at the same
    // control of that row where it has one.
    if (row >= int(_ids.size())) {
        row = 0;
    }
    if (!_focusRowFrom(row, 1) || stop == 0) {
        return;
    }
    for (int r = row; r < int(_ids.size()); ++r) {
        QWidget *widget = rowWidget(r);
        if (widget && widget->isAncestorOf(QApplication::focusWidget())) {
            const QList<QWidget *> stops = FocusTraversal::tabStops(widget);
            if (stop < stops.size()) {
                stops.at(stop)->setFocus(Qt::TabFocusReason);
            }
            return;
        }
    }
}

void VirtualList::reloadAppended()
{
    const int oldCount = int(_ids.size());
    const int n = _adapter ? std::max(0, _adapter->rowCount()) : 0;
    if (!_adapter || n <= oldCount || _width < 0 || _heights.size() != size_t(oldCount)) {
        reload();
        return;
    }
    // The rows in view keep their places: rows were added only below them.
    const bool wasPinned = _pinnedBottom || (_stickToBottom && !_ids.isEmpty() && isAtBottom());
    std::optional<std::pair<QString, qint64>> anchor;
    for (auto it = _live.cbegin(); it != _live.cend(); ++it) {
        const qint64 top = rowTop(it->row);
        if (top + _heights[size_t(it->row)] > 0 && top < viewportHeight() &&
            (!anchor || top < anchor->second)) {
            anchor = std::make_pair(it.key(), top);
        }
    }
    _ids.resize(n);
    _kinds.resize(n);
    for (int row = oldCount; row < n; ++row) {
        _ids[row] = _adapter->rowId(row);
        _kinds[row] = _adapter->rowKind(row);
    }
    if (!_indexStale) {
        _index.append(_ids, oldCount);
    }
    // The rows before keep their heights; a row in view is bound again only when its
    // revision changed.
    _appendHeights(oldCount);
    for (auto it = _live.cbegin(); it != _live.cend(); ++it) {
        if (it->row >= 0 && it->row < oldCount && _adapter->rowRevision(it->row) != it->revision) {
            _measuredNow[size_t(it->row)] = 0; // measured again with its new content
        }
    }
    _startReported = _endReported = false;
    if (wasPinned && _stickToBottom) {
        _pinnedBottom = true;
    } else {
        _pinnedBottom = false;
        if (anchor) {
            _offset = _rowContentTop(_find(anchor->first)) - anchor->second;
        }
    }
    _layout();
}

void VirtualList::rebindVisibleRows()
{
    for (auto it = _live.begin(); it != _live.end(); ++it) {
        if (it->row >= 0 && it->row < _ids.size()) {
            _adapter->bindRow(it->widget, it->row);
        }
    }
}

void VirtualList::rebindRows(const std::function<bool(int row)> &changed)
{
    for (auto it = _live.begin(); it != _live.end(); ++it) {
        if (it->row >= 0 && it->row < _ids.size() && changed(it->row)) {
            _adapter->bindRow(it->widget, it->row);
        }
    }
}

void VirtualList::invalidateRow(const QString &id)
{
    _cache.remove(id);
    const int found = _find(id);
    if (found >= 0) {
        _measuredNow[size_t(found)] = 0;
        auto live = _live.find(id);
        if (live != _live.end()) {
            live->revision = ~quint64(0);
        }
    }
    _layout();
}

void VirtualList::invalidateAll()
{
    _cache.clear();
    std::fill(_measuredNow.begin(), _measuredNow.end(), 0);
    for (auto it = _live.begin(); it != _live.end(); ++it) {
        it->revision = ~quint64(0);
    }
    _layout();
}

QString VirtualList::rowId(int row) const
{
    return row >= 0 && row < _ids.size() ? _idAt(row) : QString();
}

int VirtualList::indexOfId(const QString &id) const
{
    return _find(id);
}

const QString &VirtualList::_idAt(int row) const
{
    QString &id = _ids[row];
    if (id.isNull()) {
        id = _adapter->rowId(row);
    }
    return id;
}

int VirtualList::_rowOfCached(const QString &id) const
{
    // Usually a row in view: the rows keep their ids until the next reload.
    const auto live = _live.constFind(id);
    if (live != _live.constEnd() && live->row >= 0 && live->row < _ids.size() &&
        _ids[live->row] == id) {
        return live->row;
    }
    return _find(id);
}

int VirtualList::_find(const QString &id) const
{
    if (_indexStale) {
        for (int row = 0; row < int(_ids.size()); ++row) {
            _idAt(row);
        }
        _index.rebuild(_ids);
        _indexStale = false;
    }
    return _index.find(_ids, id);
}

// ---- widgets -------------------------------------------------------------------------

int VirtualList::_measure(QWidget *widget, int row)
{
    int h = widget->hasHeightForWidth() ? widget->heightForWidth(_width) : -1;
    if (h < 0) {
        h = widget->sizeHint().height();
    }
    h = std::clamp(std::max(h, widget->minimumHeight()), 1, std::max(1, widget->maximumHeight()));
    QList<Measured> &entries = _cache[_ids[row]];
    const quint64 revision = _adapter->rowRevision(row);
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [&](const Measured &m) {
                                     return m.width == _width || m.revision != revision;
                                 }),
                  entries.end());
    entries.prepend({_width, h, revision});
    while (entries.size() > kMaxWidthsPerId) {
        entries.removeLast();
    }
    _measuredNow[size_t(row)] = 1;
    return h;
}

VirtualList::Live *VirtualList::_ensureLive(int row, bool *bound)
{
    *bound = false;
    const QString &id = _idAt(row);
    auto it = _live.find(id);
    const quint64 revision = _adapter->rowRevision(row);
    if (it != _live.end()) {
        it->row = row;
        if (it->revision != revision) {
            _adapter->bindRow(it->widget, row);
            it->revision = revision;
            *bound = true;
        }
        return &*it;
    }
    const int kind = _kinds[row];
    QWidget *widget = nullptr;
    auto pool = _pool.find(kind);
    bool shown = false;
    if (pool != _pool.end() && !pool->isEmpty()) {
        widget = pool->takeLast();
        shown = _parked.removeOne(widget);
    } else {
        widget = _adapter->createRow(kind, _viewport);
        widget->setParent(_viewport);
        // A row with a layout posts its layout requests to itself.
        widget->installEventFilter(this);
    }
    _adapter->bindRow(widget, row);
    *bound = true;
    if (!shown) {
        widget->show();
    }
    return &*_live.insert(id, Live{row, kind, revision, widget});
}

void VirtualList::_recycle(Live &live)
{
    if (!live.widget) {
        return;
    }
    _adapter->unbindRow(live.widget);
    QList<QWidget *> &pool = _pool[live.kind];
    // Keep as many spare widgets as a screenful needs; delete the rest.
    const bool kept = pool.size() < kPoolPerKind + _live.size();
    // A row that holds the focus is hidden at once, so that the focus leaves it before the
    // widget shows another row.
    const QWidget *focus = QApplication::focusWidget();
    const bool focused = focus && (focus == live.widget || live.widget->isAncestorOf(focus));
    if (kept && _inLayout && !focused && live.widget->isVisible()) {
        _parked.append(live.widget);
    } else {
        // The list itself takes the focus over (focusNextPrevChild), scrolling nowhere.
        const FocusTraversal::Pause pause;
        live.widget->hide();
    }
    if (kept) {
        pool.append(live.widget);
    } else {
        live.widget->deleteLater();
    }
    live.widget = nullptr;
}

void VirtualList::_hideParked()
{
    const QList<QWidget *> parked = std::exchange(_parked, {});
    for (QWidget *widget : parked) {
        widget->hide();
    }
}

int VirtualList::liveRowWidgetCount() const
{
    int count = int(_live.size());
    for (const auto &pool : _pool) {
        count += int(pool.size());
    }
    return count;
}

void VirtualList::_queueRemeasure()
{
    if (_remeasureQueued) {
        return;
    }
    _remeasureQueued = true;
    // Queued behind the layout request, so that the row's own layout has settled.
    QMetaObject::invokeMethod(this, &VirtualList::_remeasureLive, Qt::QueuedConnection);
}

void VirtualList::_remeasureLive()
{
    _remeasureQueued = false;
    if (!_adapter || _inLayout || _live.isEmpty()) {
        return;
    }
    // The first row in view keeps its place; a row that grew pushes the rows below it.
    const int anchor = firstVisibleRow();
    const qint64 anchorTop = anchor >= 0 ? rowTop(anchor) : 0;
    bool changed = false;
    for (auto it = _live.begin(); it != _live.end(); ++it) {
        const int row = it->row;
        if (row < 0 || row >= _ids.size() || !it->widget) {
            continue;
        }
        const int h = _measure(it->widget, row);
        if (h != _heights[size_t(row)]) {
            _setHeight(row, h);
            changed = true;
        }
    }
    if (!changed) {
        return;
    }
    if (!_pinnedBottom && anchor >= 0) {
        _offset = _rowContentTop(anchor) - anchorTop;
    }
    _layout();
}

void VirtualList::_queueInvalidateAll()
{
    if (_invalidateQueued) {
        return;
    }
    _invalidateQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            _invalidateQueued = false;
            invalidateAll();
        },
        Qt::QueuedConnection);
}

bool VirtualList::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest &&
        (watched == _viewport || watched->parent() == _viewport)) {
        _queueRemeasure();
    }
    return ThemedWidget::eventFilter(watched, event);
}

void VirtualList::changeEvent(QEvent *event)
{
    ThemedWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        _queueInvalidateAll();
    }
}

// ---- layout --------------------------------------------------------------------------

void VirtualList::_layout()
{
    if (!_adapter || _inLayout) {
        return;
    }
    _inLayout = true;
    _coverBottom = 0;
    if (const int covered = FocusTraversal::coveredMargins(_viewport).bottom(); covered > 0) {
        _coverBottom = covered + FocusTraversal::kGap;
    }
    const int width = _rowWidth();
    if (width != _width) {
        _width = width;
        _applyCachedHeights();
    }
    for (int pass = 0; pass < 6; ++pass) {
        bool changed = false;
        if (!_layoutPass(&changed)) {
            break;
        }
        if (!changed) {
            break;
        }
    }
    // Rows move once, to where the last pass put them.
    _placeLive();
    _hideParked();
    if (_stickToBottom && !_ids.isEmpty() && isAtBottom()) {
        _pinnedBottom = true;
    }
    _updateScrollBar();
    _inLayout = false;
    // Every move is reported, whoever made it: the layout (anchoring), the wheel, the keys,
    // the scroll bar or a call.
    if (_offset != _reportedOffset) {
        _reportedOffset = _offset;
        emit scrolled(_offset);
    }
    _reportEnds();
}

bool VirtualList::_layoutPass(bool *changed)
{
    const int n = int(_ids.size());
    if (n == 0) {
        for (auto it = _live.begin(); it != _live.end(); ++it) {
            _recycle(*it);
        }
        _live.clear();
        _offset = 0;
        return false;
    }
    const int vh = viewportHeight();
    if (_pinnedBottom) {
        _offset = _maxOffset();
    }
    _offset = std::clamp<qint64>(_offset, 0, _maxOffset());
    // A list at its top stays there: rows measured in view grow downwards. Anchored on a row
    // further down, a first row taller than its estimate (a chat that came up from below
    // the view) would push the list off its top.
    const bool atTop = !_pinnedBottom && _offset == 0;

    const int first = _rowAtContent(_offset);
    // The row whose place in the view must not move: the first row in view that was
    // measured before this pass; rows measured now above it would otherwise push it.
    int reference = first;
    for (int row = first; row < n && _rowContentTop(row) < _offset + vh; ++row) {
        if (_measuredNow[size_t(row)] && _live.contains(_ids[row])) {
            reference = row;
            break;
        }
    }
    const qint64 referenceTop = _rowContentTop(reference) - _offset;

    // Rows out of view go first, so that the rows coming into view can take their widgets.
    for (auto it = _live.begin(); it != _live.end();) {
        const int row = it->row;
        if (row < first || row >= n || _rowContentTop(row) - _offset >= vh + kOverscan) {
            _recycle(*it);
            it = _live.erase(it);
        } else {
            ++it;
        }
    }

    QSet<QString> keep;
    keep.reserve(64);
    for (int row = first; row < n; ++row) {
        const qint64 top = _rowContentTop(row) - _offset;
        if (top >= vh + kOverscan) {
            break;
        }
        bool bound = false;
        Live *live = _ensureLive(row, &bound);
        if (!_measuredNow[size_t(row)]) {
            const int h = _measure(live->widget, row);
            if (h != _heights[size_t(row)]) {
                _setHeight(row, h);
                *changed = true;
            }
        }
        keep.insert(_ids[row]);
    }
    for (auto it = _live.begin(); it != _live.end();) {
        if (!keep.contains(it.key())) {
            _recycle(*it);
            it = _live.erase(it);
        } else {
            ++it;
        }
    }

    const qint64 old = _offset;
    if (_pinnedBottom) {
        _offset = _maxOffset();
    } else if (atTop) {
        _offset = 0;
    } else {
        _offset += (_rowContentTop(reference) - _offset) - referenceTop;
    }
    _offset = std::clamp<qint64>(_offset, 0, _maxOffset());
    if (_offset != old) {
        *changed = true;
    }
    return true;
}

void VirtualList::_placeLive()
{
    for (auto it = _live.cbegin(); it != _live.cend(); ++it) {
        const QRect r(_padLeft, int(_rowContentTop(it->row) - _offset), _width,
                      _heights[size_t(it->row)]);
        if (it->widget->geometry() != r) {
            it->widget->setGeometry(r);
        }
    }
}

void VirtualList::_updateScrollBar()
{
    const qint64 max = _maxOffset();
    _syncingScrollBar = true;
    _scrollBar->setRange(0, int(std::min<qint64>(max, INT_MAX)));
    _scrollBar->setPageStep(std::max(1, viewportHeight()));
    _scrollBar->setValue(int(std::min<qint64>(_offset, INT_MAX)));
    _scrollBar->setVisible(max > 0);
    _syncingScrollBar = false;
}

void VirtualList::_reportEnds()
{
    if (_ids.isEmpty()) {
        return;
    }
    const bool nearTop = _offset <= _threshold;
    const bool nearBottom = _maxOffset() - _offset <= _threshold;
    if (!nearTop) {
        _startReported = false;
    }
    if (!nearBottom) {
        _endReported = false;
    }
    if (nearTop && !_startReported) {
        _startReported = true;
        emit nearStart();
    }
    if (nearBottom && !_endReported) {
        _endReported = true;
        emit nearEnd();
    }
}

// ---- scrolling -----------------------------------------------------------------------

void VirtualList::setScrollOffset(qint64 offset)
{
    _pinnedBottom = false;
    _offset = std::clamp<qint64>(offset, 0, _maxOffset());
    _layout();
}

void VirtualList::scrollBy(qint64 delta)
{
    if (delta == 0) {
        return;
    }
    _pinnedBottom = false;
    _offset = std::clamp<qint64>(_offset + delta, 0, _maxOffset());
    _layout();
}

void VirtualList::scrollToTop()
{
    setScrollOffset(0);
}

void VirtualList::scrollToBottom()
{
    _pinnedBottom = true;
    _layout();
    if (!_stickToBottom) {
        _pinnedBottom = false;
    }
}

void VirtualList::scrollToRow(int row, Position position)
{
    if (row < 0 || row >= _ids.size()) {
        return;
    }
    _pinnedBottom = false;
    // Twice: the first pass measures the row, the second places it by its real height.
    for (int pass = 0; pass < 2; ++pass) {
        const qint64 top = _rowContentTop(row);
        const int h = _heights[size_t(row)];
        const int vh = viewportHeight();
        switch (position) {
        case Position::top:
            _offset = top;
            break;
        case Position::centre:
            _offset = top - (vh - h) / 2;
            break;
        case Position::bottom:
            _offset = top + h - vh;
            break;
        case Position::visible:
            if (top < _offset) {
                _offset = top;
            } else if (top + h > _offset + vh) {
                _offset = top + h - vh;
            }
            break;
        }
        _offset = std::clamp<qint64>(_offset, 0, _maxOffset());
        _layout();
    }
}

bool VirtualList::scrollToId(const QString &id, Position position)
{
    const int row = indexOfId(id);
    if (row < 0) {
        return false;
    }
    scrollToRow(row, position);
    return true;
}

void VirtualList::_onScrollBar(int value)
{
    if (_syncingScrollBar || _inLayout) {
        return;
    }
    setScrollOffset(value);
}

int VirtualList::firstVisibleRow() const
{
    return _ids.isEmpty() ? -1 : _rowAtContent(_offset);
}

int VirtualList::lastVisibleRow() const
{
    if (_ids.isEmpty()) {
        return -1;
    }
    return _rowAtContent(_offset + std::max(0, viewportHeight() - 1));
}

int VirtualList::rowAt(const QPoint &pos) const
{
    if (_ids.isEmpty() || !_viewport->geometry().contains(pos)) {
        return -1;
    }
    const int row = _rowAtContent(_offset + pos.y());
    const qint64 top = rowTop(row);
    return pos.y() < top + _heights[size_t(row)] ? row : -1;
}

QWidget *VirtualList::rowWidget(int row) const
{
    if (row < 0 || row >= _ids.size()) {
        return nullptr;
    }
    const auto it = _live.constFind(_ids[row]);
    return it == _live.constEnd() ? nullptr : it->widget;
}

// ---- events --------------------------------------------------------------------------

void VirtualList::resizeEvent(QResizeEvent *event)
{
    ThemedWidget::resizeEvent(event);
    _viewport->setGeometry(0, 0, std::max(0, width() - kScrollBarWidth), height());
    _scrollBar->setGeometry(width() - kScrollBarWidth, 0, kScrollBarWidth, height());
    if (_focusRing->isVisible()) {
        _placeFocusRing();
    }
    _layout();
}

void VirtualList::showEvent(QShowEvent *event)
{
    ThemedWidget::showEvent(event);
    _layout();
}

int VirtualList::wheelStep()
{
    // A notch moves the desktop's lines of body text, never fewer than three: rows are tall
    // cards, and a smaller step made a card take several notches.
    const int lines = std::max(3, QApplication::wheelScrollLines());
    return lines * Theme::instance().lineHeight(TextRole::bodyLarge);
}

void VirtualList::wheelEvent(QWheelEvent *event)
{
    qint64 delta = 0;
    if (!event->pixelDelta().isNull()) {
        delta = -event->pixelDelta().y();
    } else {
        delta = -qint64(event->angleDelta().y()) * wheelStep() / 120;
    }
    const qint64 before = _offset;
    scrollBy(delta);
    if (_offset == before) {
        event->ignore(); // at an end: let an enclosing view scroll
    } else {
        event->accept();
    }
}

void VirtualList::focusInEvent(QFocusEvent *event)
{
    ThemedWidget::focusInEvent(event);
    _syncFocusRing();
}

void VirtualList::_syncFocusRing()
{
    if (!FocusVisibility::shownOn(this)) {
        _focusRing->hide();
        return;
    }
    _placeFocusRing();
    _focusRing->raise();
    _focusRing->show();
}

void VirtualList::_placeFocusRing()
{
    // Around the part of the view that nothing floats over.
    const QMargins covered = FocusTraversal::coveredMargins(_viewport);
    _focusRing->setGeometry(_viewport->geometry().adjusted(0, covered.top(), 0, -covered.bottom()));
}

void VirtualList::focusOutEvent(QFocusEvent *event)
{
    ThemedWidget::focusOutEvent(event);
    _syncFocusRing();
}

// ---- the keyboard --------------------------------------------------------------------

int VirtualList::_rowHolding(const QWidget *w) const
{
    while (w && w->parentWidget() != _viewport) {
        w = w->parentWidget();
    }
    if (!w) {
        return -1;
    }
    for (auto it = _live.cbegin(); it != _live.cend(); ++it) {
        if (it->widget == w) {
            return it->row;
        }
    }
    return -1;
}

bool VirtualList::_focusRowFrom(int row, int step)
{
    const qint64 before = _offset;
    const bool pinned = _pinnedBottom;
    for (int tried = 0; row >= 0 && row < _ids.size() && tried < kMaxRowsWithoutStop;
         row += step, ++tried) {
        QWidget *widget = rowWidget(row);
        if (!widget) {
            scrollToRow(row, Position::visible);
            widget = rowWidget(row);
        }
        if (!widget) {
            continue;
        }
        const QList<QWidget *> stops = FocusTraversal::tabStops(widget);
        if (!stops.isEmpty()) {
            (step > 0 ? stops.first() : stops.last())
                ->setFocus(step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    // Nothing to stop at: the list stays where it was.
    _pinnedBottom = pinned;
    _offset = before;
    _layout();
    return false;
}

bool VirtualList::focusNextPrevChild(bool next)
{
    QWidget *focus = QApplication::focusWidget();
    if (!_adapter || _ids.isEmpty() || !focus || (focus != this && !isAncestorOf(focus))) {
        return ThemedWidget::focusNextPrevChild(next);
    }
    if (FocusTraversal::isPaused()) {
        // A row that held the focus is being hidden (it scrolled away or left the data): the
        // list keeps the focus, and builds and scrolls nothing meanwhile.
        setFocus(Qt::OtherFocusReason);
        return true;
    }
    // Where Qt would go: the next control of the rows that exist, or out of the list.
    QWidget *candidate = next ? focus->nextInFocusChain() : focus->previousInFocusChain();
    while (candidate && candidate != focus && !FocusTraversal::takesTabFocus(candidate)) {
        candidate = next ? candidate->nextInFocusChain() : candidate->previousInFocusChain();
    }
    const int row = _rowHolding(focus);
    if (candidate && candidate != focus && _rowHolding(candidate) >= 0) {
        return ThemedWidget::focusNextPrevChild(next);
    }
    // Leaving the rows that have widgets: the rows beyond them are built as Tab comes to them.
    if (next && _focusRowFrom(row >= 0 ? row + 1 : firstVisibleRow(), 1)) {
        return true;
    }
    if (!next && row > 0 && _focusRowFrom(row - 1, -1)) {
        return true;
    }
    return ThemedWidget::focusNextPrevChild(next);
}

bool VirtualList::reveal(QWidget *descendant)
{
    if (!descendant || !_viewport->isAncestorOf(descendant)) {
        return false;
    }
    const QRect r(descendant->mapTo(_viewport, QPoint(0, 0)), descendant->size());
    const QMargins covered = FocusTraversal::coveredMargins(_viewport, r.left(), r.right());
    const int dy = FocusTraversal::scrollToShow(r, _viewport->height(), covered);
    if (dy == 0) {
        return false;
    }
    const qint64 before = _offset;
    setScrollOffset(_offset + dy);
    return _offset != before;
}

void VirtualList::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_PageDown:
        scrollBy(std::max(40, viewportHeight() - 40));
        break;
    case Qt::Key_PageUp:
        scrollBy(-std::max(40, viewportHeight() - 40));
        break;
    case Qt::Key_Down:
        scrollBy(48);
        break;
    case Qt::Key_Up:
        scrollBy(-48);
        break;
    case Qt::Key_Home:
        scrollToTop();
        break;
    case Qt::Key_End:
        scrollToBottom();
        break;
    default:
        ThemedWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

#include "moc_virtual_list.cpp"
