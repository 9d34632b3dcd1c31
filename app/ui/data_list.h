#pragma once

// The administration console's lists: the rows of a QAbstractItemModel (column 0) shown
// as list rows or as cards, on a VirtualList, so only the rows in view have widgets.
//
// The default look reads these roles of each index:
//   Qt::DisplayRole          title (plain text, one line)
//   DataList::SubtitleRole   second line (cards let it wrap)
//   DataList::MetaRole       a short text at the end (a status, a date)
//   DataList::IconRole       a Material icon name at the start of a row
//   DataList::IdRole         a stable id (a record id), so rows keep their place and their
//                            measured height across reloads; the row number without one
// A console list with its own cards gives setDelegate() a create and a bind function.
//
// The list follows the model's signals: resets, inserts, removes, moves and layout changes
// reload it, data changes rebind the rows in view. A click emits activated(index);
// endReached() asks for the next page.
//
//   auto *list = new DataList(DataList::Style::cards);
//   list->setModel(&_usersModel);                       // not owned
//   list->setEmptyText(tr("No users found"));
//   connect(list, &DataList::activated, this, &UsersPage::openUser);

#include "ui/themed_widget.h"
#include "ui/virtual_list.h"

#include <QModelIndex>
#include <QPointer>
#include <functional>

class QAbstractItemModel;
class TextLabel;

class DataList : public ThemedWidget
{
    Q_OBJECT
public:
    enum class Style { rows, cards };
    enum ItemRole {
        IdRole = Qt::UserRole + 0x100,
        SubtitleRole,
        MetaRole,
        IconRole,
    };

    struct Delegate
    {
        std::function<QWidget *(QWidget *parent)> create;
        // Fills a new or recycled widget; must set everything it shows.
        std::function<void(QWidget *widget, const QModelIndex &index)> bind;
        int estimatedHeight = 72;
    };

    explicit DataList(Style style = Style::rows, QWidget *parent = nullptr);
    ~DataList() override;

    void setModel(QAbstractItemModel *model);
    QAbstractItemModel *model() const { return _model; }
    void setStyle(Style style);
    Style style() const { return _style; }
    // Replaces the default row or card; an empty delegate goes back to the default.
    void setDelegate(Delegate delegate);
    void setEmptyText(const QString &text);

    // Highlights the row with this id (rows style); empty for none.
    void setCurrentId(const QString &id);
    QString currentId() const { return _currentId; }

    VirtualList *list() const { return _list; }
    // The widget showing a model row while it is in view, else null.
    QWidget *widgetForRow(int row) const { return _list->rowWidget(row); }
    QModelIndex indexAt(int row) const;

signals:
    void activated(const QModelIndex &index);
    void endReached();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    class Adapter;
    void _reload();
    void _onDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight);
    QString _idOf(int row) const;
    QWidget *_createDefault(QWidget *parent);
    void _bindDefault(QWidget *widget, const QModelIndex &index);
    void _updateEmpty();
    void _applyStyle();

    std::unique_ptr<Adapter> _adapter;
    VirtualList *_list;
    TextLabel *_empty;
    QPointer<QAbstractItemModel> _model;
    QList<QMetaObject::Connection> _connections;
    Style _style;
    Delegate _delegate;
    QString _currentId;
};
