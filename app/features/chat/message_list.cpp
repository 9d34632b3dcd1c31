#include "features/chat/message_list.h"

#include "l10n/app_localizations.h"
#include "l10n/localization_scope.h"
#include "ui/text_label.h"

#include <QBoxLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QResizeEvent>
#include <algorithm>
#include <numeric>

namespace ChatWallpaper {

QList<QPointF> doodleCentres(int width, int height)
{
    QList<QPointF> out;
    for (int y = 20; y < height + 80; y += 92) {
        const int row = qRound(y / 92.0);
        const int shift = row % 2 == 1 ? 54 : 0;
        for (int x = 18; x < width + 80; x += 112) {
            out.append(QPointF(x + shift, y));
        }
    }
    return out;
}

void paintDoodles(QPainter &p, const QSize &size, bool dark)
{
    paintDoodles(p, doodleCentres(size.width(), size.height()), dark);
}

void paintDoodles(QPainter &p, const QList<QPointF> &centres, bool dark)
{
    QColor line =
        dark ? Theme::instance().data().app.onBrand : Theme::instance().data().app.brandDeep;
    QColor fill = line;
    line.setAlphaF(dark ? 0.045f : 0.055f);
    fill.setAlphaF(dark ? 0.028f : 0.035f);
    p.setRenderHint(QPainter::Antialiasing);
    const QPen outline(line, 1.1);
    for (const QPointF &c : centres) {
        p.setPen(outline);
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c, 12, 12);
        p.drawRoundedRect(QRectF(c.x() + 28, c.y() - 10, 30, 20), 5, 5);
        p.drawLine(QPointF(c.x() - 28, c.y() + 22), QPointF(c.x() + 8, c.y() + 46));
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(QPointF(c.x() + 60, c.y() + 38), 4, 4);
    }
}

} // namespace ChatWallpaper

namespace {

// The wallpaper is made of one picture, a tile holding one whole cell of doodles: each row
// of cells is a band of tiles, odd rows shifted (see ChatWallpaper::doodleCentres).
constexpr QSize kWallpaperTile(112, 92);
constexpr QPoint kTileCell(38, 32);  // the cell's centre in its tile
constexpr QPoint kFirstCell(18, 20); // the first cell's centre in the area
constexpr int kOddRowShift = 54;

// The tile on its colour, kept in the process's pixmap cache, so every message list shares
// it; `drawn` counts the drawings.
QPixmap wallpaperTile(const QColor &color, bool dark, qreal dpr, int *drawn)
{
    const QString key = QStringLiteral("varnel-chat-wallpaper-%1-%2-%3")
                            .arg(color.rgba(), 8, 16, QLatin1Char('0'))
                            .arg(int(dark))
                            .arg(dpr);
    QPixmap tile;
    if (QPixmapCache::find(key, &tile)) {
        return tile;
    }
    tile = QPixmap(kWallpaperTile * dpr);
    tile.setDevicePixelRatio(dpr);
    tile.fill(color);
    QPainter painter(&tile);
    ChatWallpaper::paintDoodles(painter, {QPointF(kTileCell)}, dark);
    painter.end();
    QPixmapCache::insert(key, tile);
    ++*drawn;
    return tile;
}

quint64 rowRevision(const ChatMessage &m, const MessageListState &s)
{
    size_t h = qHashMulti(0, m.body.value_or(QString()), m.editedAt.value_or(QString()),
                          m.isDeletedForEveryone, m.attachmentUrl.value_or(QString()),
                          s.starred.contains(m.id), s.notes.value(m.id), !s.selected.isEmpty());
    for (const MessageReaction &r : m.reactions) {
        h = qHashMulti(h, r.reaction);
    }
    return quint64(h);
}

// The text case-folded as a case-insensitive comparison folds it: code point by code point.
QString caseFolded(const QString &text)
{
    QString out = text;
    const qsizetype n = out.size();
    QChar *d = n > 0 ? out.data() : nullptr;
    for (qsizetype i = 0; i < n; ++i) {
        if (d[i].isHighSurrogate() && i + 1 < n && d[i + 1].isLowSurrogate()) {
            const char32_t folded = QChar::toCaseFolded(QChar::surrogateToUcs4(d[i], d[i + 1]));
            if (QChar::requiresSurrogates(folded)) {
                d[i] = QChar(QChar::highSurrogate(folded));
                d[i + 1] = QChar(QChar::lowSurrogate(folded));
            }
            ++i;
        } else {
            d[i] = QChar(char16_t(QChar::toCaseFolded(char32_t(d[i].unicode()))));
        }
    }
    return out;
}

} // namespace

MessageList::MessageList(QWidget *parent) : ThemedWidget(parent)
{
    setObjectName(QStringLiteral("message-list"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _list = new VirtualList;
    _list->setObjectName(QStringLiteral("message-list-rows"));
    _list->setPadding(kPadding, kPadding, kPadding, kPadding);
    _list->setStickToBottom(true);
    // A chat too short to fill the list sits above the composer, its newest message last.
    _list->setBottomAligned(true);
    layout->addWidget(_list);
    _list->installEventFilter(this);
    _noMatch = new TextLabel(QString(), TextRole::bodyMedium, ColorRole::mutedText, this);
    _noMatch->setObjectName(QStringLiteral("message-list-no-match"));
    _noMatch->setAlignment(Qt::AlignCenter);
    _noMatch->hide();

    _adapter = std::make_unique<VirtualListFunctions>();
    _adapter->count = [this] { return int(_rows.size()); };
    _adapter->id = [this](int row) {
        // A search reads the ids of most rows again on every key: each is written once.
        const int index = _rows.at(row);
        if (_idTexts.size() <= index) {
            _idTexts.resize(_room.messages.size());
        }
        QString &text = _idTexts[index];
        if (text.isNull()) {
            text = QString::number(messageAt(row).id);
        }
        return text;
    };
    _adapter->revision = [this](int row) { return rowRevision(messageAt(row), _state); };
    _adapter->estimate = [](int) { return 64; };
    _adapter->create = [this](int, QWidget *parent) {
        auto *bubble = new MessageBubble(parent);
        connect(bubble, &MessageBubble::actionChosen, this, &MessageList::actionChosen);
        connect(bubble, &MessageBubble::reactionChosen, this, &MessageList::reactionChosen);
        connect(bubble, &MessageBubble::selectToggled, this, &MessageList::selectToggled);
        connect(bubble, &MessageBubble::previewRequested, this, &MessageList::previewRequested);
        connect(bubble, &MessageBubble::downloadRequested, this, &MessageList::downloadRequested);
        bubble->setEditCheck([this](const ChatMessage &m) { return _canEdit && _canEdit(m); });
        return bubble;
    };
    _adapter->bind = [this](QWidget *widget, int row) {
        const ChatMessage &m = messageAt(row);
        BubbleState b;
        b.isMine = _state.userId && m.sender->id == *_state.userId;
        b.isStarred = _state.starred.contains(m.id);
        b.isSelected = _state.selected.contains(m.id);
        b.selectionMode = !_state.selected.isEmpty();
        b.note = _state.notes.value(m.id);
        b.canEdit = b.isMine && _canEdit && _canEdit(m);
        b.canReport = _state.canReport && !b.isMine;
        // The record itself, so that a bubble bound again with an unchanged message skips.
        static_cast<MessageBubble *>(widget)->bind(_room.messages.recordAt(_rows.at(row)), b);
    };
    _list->setAdapter(_adapter.get());
    connect(&LocalizationScope::instance(), &LocalizationScope::changed, this,
            &MessageList::_retranslate);
    _retranslate();
}

MessageList::~MessageList()
{
    // The rows go before the adapter that made them.
    delete _list;
}

bool MessageList::eventFilter(QObject *watched, QEvent *event)
{
    // A list that showed its newest message keeps showing it when it changes height (the
    // selection toolbar took the composer's place, the composer grew).
    if (watched == _list && event->type() == QEvent::Resize) {
        const auto *resize = static_cast<QResizeEvent *>(event);
        const int oldHeight = resize->oldSize().height();
        if (oldHeight > 0 && _list->scrollOffset() + oldHeight >= _list->contentHeight() - 1) {
            QMetaObject::invokeMethod(_list, &VirtualList::scrollToBottom, Qt::QueuedConnection);
        }
    }
    return ThemedWidget::eventFilter(watched, event);
}

void MessageList::setCanEdit(std::function<bool(const ChatMessage &)> canEdit)
{
    _canEdit = std::move(canEdit);
}

const ChatMessage &MessageList::messageAt(int row) const
{
    return _room.messages.at(_rows.at(row));
}

void MessageList::setRoom(const ChatRoom &room)
{
    const bool sameMessages = room.id == _room.id && room.messages.isSharedWith(_room.messages);
    const bool otherChat = room.id != _room.id;
    // Messages that only arrived after the ones shown (the usual change of an open chat)
    // add rows below the others, which stay as they are.
    bool keptRecords = true;
    const bool appended = !otherChat && !sameMessages && _appendsTo(room.messages, &keptRecords);
    const qsizetype before = _room.messages.size();
    _room = room;
    if (sameMessages) {
        return;
    }
    if (appended) {
        _appendRows(before, keptRecords);
        return;
    }
    const qsizetype n = _room.messages.size();
    _messageIds.resize(n);
    if (otherChat) {
        // None of the messages was shown: their id texts are written when first asked for.
        _idTexts.clear();
        for (qsizetype i = 0; i < n; ++i) {
            _messageIds[i] = _room.messages.at(i).id;
        }
    } else {
        if (_idTexts.size() > n) {
            _idTexts.resize(n);
        }
        for (qsizetype i = 0; i < n; ++i) {
            const qint64 id = _room.messages.at(i).id;
            if (_messageIds[i] != id) {
                _messageIds[i] = id;
                if (i < _idTexts.size()) {
                    _idTexts[i] = QString();
                }
            }
        }
    }
    if (_searchKeys.size() > _room.messages.size()) {
        _searchKeys.resize(_room.messages.size());
    }
    _rebuildRows();
    if (otherChat) {
        _list->scrollToBottom();
    }
}

bool MessageList::_appendsTo(const ChatMessages &messages, bool *keptRecords) const
{
    if (messages.size() <= _messageIds.size() || _messageIds.size() != _room.messages.size()) {
        return false;
    }
    // The very records of the rows shown are compared without reading them.
    *keptRecords = true;
    if (messages.knownToStartWith(_room.messages)) {
        return true;
    }
    for (qsizetype i = 0; i < _messageIds.size(); ++i) {
        if (messages.sharesRecord(i, _room.messages, i)) {
            continue;
        }
        *keptRecords = false;
        if (messages.at(i).id != _messageIds.at(i)) {
            return false;
        }
    }
    return true;
}

void MessageList::_appendRows(qsizetype from, bool keptRecords)
{
    const QString query = MessageRules::searchQuery(_state.search);
    const bool wasEmpty = _rows.isEmpty();
    _messageIds.reserve(_room.messages.size());
    for (qsizetype i = from; i < _room.messages.size(); ++i) {
        const ChatMessage &m = _room.messages.at(i);
        _messageIds.append(m.id);
        if (MessageRules::matchesSearch(m, query)) {
            _rows.append(int(i));
        }
    }
    // When a message shown before changed too (a reaction came with the new one), all rows
    // are read again.
    if (wasEmpty || !keptRecords) {
        _list->reload();
    } else {
        _list->reloadAppended();
    }
    _updateNoMatch();
}

void MessageList::setListState(const MessageListState &state)
{
    if (state == _state) {
        return;
    }
    const bool searchChanged = state.search != _state.search;
    _state = state;
    if (searchChanged) {
        _rebuildRows(true);
    } else {
        _list->reload();
    }
}

bool MessageList::_matches(qsizetype index, const QString &query, const QString &foldedQuery)
{
    const ChatMessage &m = _room.messages.at(index);
    // A query with a blank looks in the texts joined, as the rules say.
    if (query.isEmpty() || query.contains(QLatin1Char(' '))) {
        return MessageRules::matchesSearch(m, query);
    }
    if (_searchKeys.size() <= index) {
        _searchKeys.resize(_room.messages.size());
    }
    SearchKey &key = _searchKeys[index];
    const QString &body = m.body ? *m.body : QString();
    const QString &name = m.attachmentName ? *m.attachmentName : QString();
    // The same texts as when the key was made are the same strings, not copies.
    if (!key.body.isSharedWith(body) || key.foldedBody.size() != body.size()) {
        key.body = body;
        key.foldedBody = caseFolded(body);
    }
    if (!key.name.isSharedWith(name) || key.foldedName.size() != name.size()) {
        key.name = name;
        key.foldedName = caseFolded(name);
    }
    if (!key.sender.isSharedWith(m.sender->name) ||
        key.foldedSender.size() != m.sender->name.size()) {
        key.sender = m.sender->name;
        key.foldedSender = caseFolded(m.sender->name);
    }
    return key.foldedBody.contains(foldedQuery) || key.foldedName.contains(foldedQuery) ||
           key.foldedSender.contains(foldedQuery);
}

void MessageList::_rebuildRows(bool narrow)
{
    const QString query = MessageRules::searchQuery(_state.search);
    const QString foldedQuery = caseFolded(query);
    // Every message that holds the longer query holds the shorter one it starts from, so
    // typing on filters the rows already kept.
    const QLatin1Char blank(' ');
    narrow = narrow && !_rowsQuery.isEmpty() && !query.isEmpty() && query.contains(_rowsQuery) &&
             !query.contains(blank) && !_rowsQuery.contains(blank);
    if (narrow) {
        QVector<int> kept;
        kept.reserve(_rows.size());
        for (const int index : std::as_const(_rows)) {
            if (_matches(index, query, foldedQuery)) {
                kept.append(index);
            }
        }
        _rows = std::move(kept);
    } else if (query.isEmpty()) {
        // No search: every message is a row.
        _rows.resize(_room.messages.size());
        std::iota(_rows.begin(), _rows.end(), 0);
    } else {
        _rows.clear();
        _rows.reserve(_room.messages.size());
        for (qsizetype i = 0; i < _room.messages.size(); ++i) {
            if (_matches(i, query, foldedQuery)) {
                _rows.append(int(i));
            }
        }
    }
    _rowsQuery = query;
    _list->reload();
    _updateNoMatch();
}

void MessageList::_updateNoMatch()
{
    const bool noMatch = _rows.isEmpty() && !MessageRules::searchQuery(_state.search).isEmpty();
    _noMatch->setVisible(noMatch);
    if (noMatch) {
        _noMatch->setGeometry(rect());
        _noMatch->raise();
    }
}

bool MessageList::showsNoMatch() const
{
    return !_noMatch->isHidden();
}

MessageBubble *MessageList::bubbleFor(qint64 messageId) const
{
    const int row = _list->indexOfId(QString::number(messageId));
    return row < 0 ? nullptr : qobject_cast<MessageBubble *>(_list->rowWidget(row));
}

void MessageList::setWallpaper(const QColor &color, bool doodles)
{
    if (color == _wallpaper && doodles == _doodles) {
        return;
    }
    _wallpaper = color;
    _doodles = doodles;
    // Every paint covers the area (the colour, or tiles of it), so the window behind it is
    // not filled first when the colour has no transparency.
    setAttribute(Qt::WA_OpaquePaintEvent, color.isValid() && color.alpha() == 255);
    update();
}

void MessageList::_retranslate()
{
    _noMatch->setText(AppLocalizations::current().noMessagesMatchSearch());
    _list->setAccessibleName(AppLocalizations::current().messages());
    _list->rebindVisibleRows();
}

void MessageList::resizeEvent(QResizeEvent *event)
{
    ThemedWidget::resizeEvent(event);
    _noMatch->setGeometry(rect());
}

void MessageList::themeChanged()
{
    update();
}

void MessageList::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    // The raster engine copies a picture row by row only under a clip that is one rectangle.
    // Under a region of several, which a frame gets whenever the scroll bar or another opaque
    // piece cuts into it, it blends every pixel through the region's spans instead, several
    // times slower. So each rectangle of the region is painted under a clip of its own.
    const QRegion &region = event->region();
    for (const QRect &r : region) {
        if (region.rectCount() > 1) {
            p.setClipRect(r);
        }
        _paintWallpaper(p, r);
    }
}

void MessageList::_paintWallpaper(QPainter &p, const QRect &r)
{
    if (!_doodles) {
        p.fillRect(r, _wallpaper);
        return;
    }
    const bool dark = theme().isDark();
    const qreal dpr = devicePixelRatioF();
    // The tiles fall on whole device pixels where every offset of them (all even) does.
    if (2 * dpr == qRound(2 * dpr)) {
        if (_tile.isNull() || _tileDark != dark || _tileColor != _wallpaper ||
            _tile.devicePixelRatio() != dpr) {
            _tile = wallpaperTile(_wallpaper, dark, dpr, &_doodlePaints);
            _tileDark = dark;
            _tileColor = _wallpaper;
            _doodleCache = QPixmap();
        }
        const int w = kWallpaperTile.width();
        const int h = kWallpaperTile.height();
        const QPoint origin = kFirstCell - kTileCell; // of the first row's first tile
        for (int row = std::max(0, (r.top() - origin.y()) / h); origin.y() + row * h <= r.bottom();
             ++row) {
            const int top = origin.y() + row * h;
            const int left = origin.x() + (row % 2 == 1 ? kOddRowShift : 0);
            // Left of an odd row's first cell is the bare colour.
            const QRect bare = r & QRect(0, top, std::max(0, left), h);
            if (!bare.isEmpty()) {
                p.fillRect(bare, _wallpaper);
            }
            for (int x = left + std::max(0, (r.left() - left) / w) * w; x <= r.right(); x += w) {
                const QRect part = r & QRect(x, top, w, h);
                if (part.isEmpty()) {
                    continue;
                }
                const QRectF source((part.x() - x) * dpr, (part.y() - top) * dpr,
                                    part.width() * dpr, part.height() * dpr);
                p.drawPixmap(part, _tile, source.toRect());
            }
        }
        return;
    }
    // Otherwise the colour and the doodles are drawn once per size, colour and theme into an
    // opaque picture of the whole area, so a paint copies the exposed part of it.
    if (_doodleCache.isNull() || _doodleCache.size() != size() * dpr || _doodleCacheDark != dark ||
        _doodleCacheColor != _wallpaper) {
        _doodleCache = QPixmap(size() * dpr);
        _doodleCache.setDevicePixelRatio(dpr);
        _doodleCache.fill(_wallpaper);
        QPainter cache(&_doodleCache);
        ChatWallpaper::paintDoodles(cache, size(), dark);
        _doodleCacheDark = dark;
        _doodleCacheColor = _wallpaper;
        _tile = QPixmap();
        ++_doodlePaints;
    }
    p.drawPixmap(r, _doodleCache,
                 QRectF(r.x() * dpr, r.y() * dpr, r.width() * dpr, r.height() * dpr).toRect());
}

#include "moc_message_list.cpp"
