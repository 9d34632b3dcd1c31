/*
 * Shows the rows of an item model through a recycling list, with an adapter standing between the
 * two. The list asks the adapter for row count, ids, kinds and widgets; the adapter passes these
 * questions on to the DataList, which uses its default tile or card or the delegate's widget.
 * Model signals flow the other way and end in a reload or a rebind. The row id ties this together:
 * it is stored on each bound widget, so a click can find the row that widget stands for at that
 * moment.
 */
#include "ui/data_list.h"

#include "ui/card.h"
#include "ui/icon.h"
#include "ui/list_tile.h"
#include "ui/text_label.h"

#include <QAbstractItemModel>
#include <QBoxLayout>

namespace {

// Dynamic properties kept on the row widgets: the id of the bound row, and the icon last set on a
// tile.
const char *const kIdProperty = "dataListId";
const char *const kIconProperty = "dataListIcon";

enum Kind { tileKind = 0, cardKind = 1, customKind = 2 };

} // namespace

class DataList::Adapter : public VirtualListAdapter
{
public:
    explicit Adapter(DataList *owner) : _owner(owner) {}

    int rowCount() const override { return _owner->_model ? _owner->_model->rowCount() : 0; }
    QString rowId(int row) const override { return _owner->_idOf(row); }
    int rowKind(int) const override
    {
        if (_owner->_delegate.create) {
            // The first setDelegate() call makes the kind 2 + 1 = 3, the second 4. Custom kinds
            // have no upper limit, so customKind must stay the highest value of the enum for the
            // >= tests below to work.
            return customKind + generation;
        }
        return _owner->_style == Style::cards ? cardKind : tileKind;
    }
    QWidget *createRow(int kind, QWidget *parent) override
    {
        if (kind >= customKind) {
            return _owner->_delegate.create(parent);
        }
        return _owner->_createDefault(parent);
    }
    void bindRow(QWidget *widget, int row) override
    {
        const QModelIndex index = _owner->indexAt(row);
        // Set before binding, because _bindDefault() compares this property with the current id to
        // mark the selected tile.
        widget->setProperty(kIdProperty, rowId(row));
        if (_owner->_delegate.bind) {
            _owner->_delegate.bind(widget, index);
        } else {
            _owner->_bindDefault(widget, index);
        }
    }
    int estimatedRowHeight(int kind) const override
    {
        if (kind >= customKind) {
            return _owner->_delegate.estimatedHeight;
        }
        return kind == cardKind ? 96 : 64;
    }

    // Bumped with every new delegate, so widgets of an older one are never reused.
    int generation = 0;

private:
    DataList *_owner;
};

DataList::DataList(Style style, QWidget *parent)
    : ThemedWidget(parent), _adapter(std::make_unique<Adapter>(this)), _style(style)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _list = new VirtualList;
    _list->setObjectName(QStringLiteral("dataListRows"));
    layout->addWidget(_list);
    // A child of the DataList but not part of the layout, so it can lie over the list;
    // _updateEmpty() gives it its geometry.
    _empty = new TextLabel({}, TextRole::bodyLarge, ColorRole::mutedText, this);
    _empty->setObjectName(QStringLiteral("dataListEmpty"));
    _empty->setAlignment(Qt::AlignCenter);
    _empty->setWordWrap(true);
    _empty->hide();
    _applyStyle();
    _list->setAdapter(_adapter.get());
    connect(_list, &VirtualList::nearEnd, this, &DataList::endReached);
}

// The adapter is a member and dies before QWidget deletes its children, so the list has to let go
// of it here.
DataList::~DataList()
{
    // The list asks the adapter while it is torn down.
    _list->setAdapter(nullptr);
}

void DataList::setModel(QAbstractItemModel *model)
{
    // Drops exactly the connections made for the previous model, so its later signals no longer
    // reload this list.
    for (const QMetaObject::Connection &c : std::as_const(_connections)) {
        disconnect(c);
    }
    _connections.clear();
    _model = model;
    if (model) {
        // Also serves destroyed(): by then the QPointer to the model is already null, so
        // rowCount() gives 0 and the list empties.
        auto reload = [this] { _reload(); };
        _connections << connect(model, &QAbstractItemModel::modelReset, this, reload)
                     << connect(model, &QAbstractItemModel::rowsInserted, this, reload)
                     << connect(model, &QAbstractItemModel::rowsRemoved, this, reload)
                     << connect(model, &QAbstractItemModel::rowsMoved, this, reload)
                     << connect(model, &QAbstractItemModel::layoutChanged, this, reload)
                     << connect(model, &QAbstractItemModel::dataChanged, this,
                                &DataList::_onDataChanged)
                     << connect(model, &QObject::destroyed, this, reload);
    }
    _reload();
}

void DataList::setStyle(Style style)
{
    if (_style == style) {
        return;
    }
    _style = style;
    _applyStyle();
    // Reloading first drops the widgets of the old kind before anything is measured.
    _reload();
    _list->invalidateAll();
}

void DataList::_applyStyle()
{
    if (_style == Style::cards) {
        _list->setSpacing(Spacing::sm);
        _list->setPadding(Spacing::md, Spacing::md, Spacing::lg, Spacing::lg);
    } else {
        _list->setSpacing(0);
        _list->setPadding(Spacing::xs, Spacing::xs);
    }
}

void DataList::setDelegate(Delegate delegate)
{
    _delegate = std::move(delegate);
    // Changes the row kind even when one delegate follows another, which keeps the old delegate's
    // widgets away from the new bind function.
    ++_adapter->generation;
    _reload();
    _list->invalidateAll();
}

void DataList::setEmptyText(const QString &text)
{
    _empty->setText(text);
    _updateEmpty();
}

void DataList::setCurrentId(const QString &id)
{
    _currentId = id;
    // Selection is applied while binding, so the rows in view are bound again to move the
    // highlight; other rows pick it up when they are bound.
    _list->rebindVisibleRows();
}

QModelIndex DataList::indexAt(int row) const
{
    return _model ? _model->index(row, 0) : QModelIndex();
}

QString DataList::_idOf(int row) const
{
    // Without a model or an IdRole value the row number serves as id, so row 3 becomes "3". Such
    // an id belongs to the position and passes to another record when rows are inserted above.
    const QVariant id = _model ? _model->index(row, 0).data(IdRole) : QVariant();
    return id.isValid() ? id.toString() : QString::number(row);
}

void DataList::_reload()
{
    _list->reload();
    _updateEmpty();
}

void DataList::_onDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight)
{
    // A changed text may change a row's height.
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        _list->invalidateRow(_idOf(row));
    }
    // Needed besides the invalidation, since only binding copies the model's new data into the
    // widgets.
    _list->rebindVisibleRows();
}

void DataList::_updateEmpty()
{
    // The message needs both an empty list and a text; without a text an empty list stays blank.
    const bool empty = _list->rowCount() == 0 && !_empty->text().isEmpty();
    _empty->setVisible(empty);
    _empty->setGeometry(rect().adjusted(Spacing::xl, Spacing::xl, -Spacing::xl, -Spacing::xl));
    // Puts the message above the list, which covers the same area.
    _empty->raise();
}

void DataList::resizeEvent(QResizeEvent *event)
{
    ThemedWidget::resizeEvent(event);
    _updateEmpty();
}

QWidget *DataList::_createDefault(QWidget *parent)
{
    QWidget *widget = nullptr;
    if (_style == Style::cards) {
        auto *card = new Card(Card::Kind::outlined, parent);
        card->setClickable(true);
        auto *layout = new QVBoxLayout(card);
        layout->setContentsMargins(Spacing::lg, Spacing::md, Spacing::lg, Spacing::md);
        layout->setSpacing(Spacing::xs);
        auto *top = new QHBoxLayout;
        top->setSpacing(Spacing::sm);
        auto *title = new TextLabel({}, TextRole::titleMedium, ColorRole::onSurface);
        title->setObjectName(QStringLiteral("title"));
        title->setElided(true);
        auto *meta = new TextLabel({}, TextRole::labelMedium, ColorRole::mutedText);
        meta->setObjectName(QStringLiteral("meta"));
        top->addWidget(title, 1);
        top->addWidget(meta, 0, Qt::AlignTop);
        auto *subtitle = new TextLabel({}, TextRole::bodyMedium, ColorRole::onSurfaceVariant);
        subtitle->setObjectName(QStringLiteral("subtitle"));
        subtitle->setWordWrap(true);
        layout->addLayout(top);
        layout->addWidget(subtitle);
        for (QWidget *label : {static_cast<QWidget *>(title), static_cast<QWidget *>(meta),
                               static_cast<QWidget *>(subtitle)}) {
            // Lets presses on the text fall through to the card, which would otherwise miss clicks
            // on its labels.
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        connect(card, &Card::clicked, this, [this, card] {
            // The row is looked up at click time, not captured: the widget may since have been
            // bound to another row, or its row may have moved. An id no longer in the list gives a
            // negative row and no signal.
            const int row = _list->indexOfId(card->property(kIdProperty).toString());
            if (row >= 0) {
                emit activated(indexAt(row));
            }
        });
        widget = card;
    } else {
        auto *tile = new ListTile({}, {}, parent);
        auto *meta = new TextLabel({}, TextRole::labelMedium, ColorRole::mutedText);
        meta->setObjectName(QStringLiteral("meta"));
        meta->setAttribute(Qt::WA_TransparentForMouseEvents);
        tile->setTrailing(meta);
        connect(tile, &ListTile::clicked, this, [this, tile] {
            const QString id = tile->property(kIdProperty).toString();
            const int row = _list->indexOfId(id);
            if (row >= 0) {
                // Selects before emitting, so a slot that reads currentId() gets the clicked row.
                // Cards have no such step, as they show no selection.
                setCurrentId(id);
                emit activated(indexAt(row));
            }
        });
        widget = tile;
    }
    return widget;
}

void DataList::_bindDefault(QWidget *widget, const QModelIndex &index)
{
    const QString title = index.data(Qt::DisplayRole).toString();
    const QString subtitle = index.data(SubtitleRole).toString();
    const QString meta = index.data(MetaRole).toString();
    if (auto *tile = qobject_cast<ListTile *>(widget)) {
        tile->setTitle(title);
        tile->setSubtitle(subtitle);
        const QString icon = index.data(IconRole).toString();
        // A recycled tile often keeps its icon, so it is set only on a change. A new tile has no
        // property yet, which reads as an empty name, so a row without an icon leaves it
        // untouched.
        if (widget->property(kIconProperty).toString() != icon) {
            tile->setLeadingIcon(icon);
            widget->setProperty(kIconProperty, icon);
        }
        // The cast relies on _createDefault(), which makes the trailing widget of a tile a
        // TextLabel.
        auto *metaLabel = static_cast<TextLabel *>(tile->trailing());
        metaLabel->setText(meta);
        // Set on every bind in both directions, because a recycled widget may still be hidden from
        // a row without this text.
        metaLabel->setVisible(!meta.isEmpty());
        tile->setSelected(!_currentId.isEmpty() &&
                          widget->property(kIdProperty).toString() == _currentId);
        return;
    }
    // Cards are filled through the object names given in _createDefault(); renaming a label there
    // must be matched here.
    widget->findChild<TextLabel *>(QStringLiteral("title"))->setText(title);
    auto *sub = widget->findChild<TextLabel *>(QStringLiteral("subtitle"));
    sub->setText(subtitle);
    sub->setVisible(!subtitle.isEmpty());
    auto *metaLabel = widget->findChild<TextLabel *>(QStringLiteral("meta"));
    metaLabel->setText(meta);
    metaLabel->setVisible(!meta.isEmpty());
}

#include "moc_data_list.cpp"
