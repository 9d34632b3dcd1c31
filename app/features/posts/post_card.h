#pragma once

// A card of My posts: a status square, the route or the vehicle as title, the details line
// and the post's menu. The screen binds a load or a vehicle into it and gets the chosen
// menu entry back.

#include "core/models/board_models.h"
#include "features/posts/my_posts_rules.h"
#include "ui/card.h"

class Icon;
class IconButton;
class Surface;
class TextLabel;

class PostCard : public Card
{
    Q_OBJECT
public:
    explicit PostCard(QWidget *parent = nullptr);

    void setLoad(const FreightLoad &load);
    void setVehicle(const VehiclePost &vehicle);

    PostKind kind() const { return _kind; }
    qint64 postId() const { return _id; }
    const QList<PostAction> &menuActions() const { return _actions; }
    IconButton *menuButton() const { return _menu; }
    QString title() const;
    QString subtitle() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    // A menu entry was chosen.
    void actionChosen(PostKind kind, qint64 id, const QString &action);

private:
    void _setStatus(const QString &status, bool deleted);
    void _openMenu();

    PostKind _kind = PostKind::load;
    qint64 _id = 0;
    QList<PostAction> _actions;
    QWidget *_square;
    Icon *_statusIcon;
    bool _offered = false;
    TextLabel *_title;
    TextLabel *_subtitle;
    IconButton *_menu;
};
