#pragma once

// One tab of My posts: the store's list of that kind as cards in a virtualised list, or,
// while it is empty, a panel that tells why (loading, a failed refresh with Refresh, or no
// posts for these filters).

#include "core/models/board_models.h"
#include "features/posts/my_posts_rules.h"
#include "ui/themed_widget.h"
#include "ui/virtual_list.h"

class Button;
class CircularProgress;
class Icon;
class TextLabel;

class MyPostsPage : public ThemedWidget
{
    Q_OBJECT
public:
    MyPostsPage(PostKind kind, QWidget *parent = nullptr);
    ~MyPostsPage() override;

    PostKind kind() const { return _kind; }
    void setLoads(const QList<FreightLoad> &loads);
    void setVehicles(const QList<VehiclePost> &vehicles);
    int postCount() const;

    struct EmptyState
    {
        bool loading = false;
        std::optional<QString> error;
        bool wide = true;
        QString kindLabel; // "Loads" or "Vehicles", for the narrow loading text
        QString hint;      // the narrow hint
    };
    void setEmptyState(const EmptyState &state);
    // Space around the cards.
    void setListPadding(int top, int bottom, int sides);

    VirtualList *list() const { return _list; }
    QWidget *emptyPanel() const { return _empty; }
    TextLabel *emptyMessage() const { return _message; }
    TextLabel *emptyHint() const { return _hint; }
    Button *emptyRefreshButton() const { return _refresh; }

signals:
    void actionChosen(PostKind kind, qint64 id, const QString &action);
    void refreshRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _reload();
    void _placeEmpty();

    PostKind _kind;
    QList<FreightLoad> _loads;
    QList<VehiclePost> _vehicles;
    VirtualListFunctions _rows;
    VirtualList *_list;
    QWidget *_empty;
    QWidget *_emptyPanel;
    CircularProgress *_spinner;
    Icon *_icon;
    TextLabel *_message;
    TextLabel *_hint;
    Button *_refresh;
    EmptyState _state;
    int _sidePadding = 16;
    int _topPadding = 16;
};
