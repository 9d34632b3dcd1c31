/*
 * Draws one post as a row of status square, two text lines and a menu button. setLoad and
 * setVehicle bind a post: they store its kind, id and menu entries, fill the texts, then let
 * _setStatus colour the square and choose its icon. A click on the menu button runs _openMenu,
 * which lists the stored entries and sends the chosen one out through actionChosen.
 */
#include "features/posts/post_card.h"

#include "l10n/localization_scope.h"
#include "ui/icon.h"
#include "ui/icon_button.h"
#include "ui/popup_menu.h"
#include "ui/text_label.h"
#include "ui/theme.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPointer>

namespace {

// The 44 px square at the card's start: the primary container while the post is on offer,
// a neutral surface otherwise.
class StatusSquare : public ThemedWidget
{
public:
    explicit StatusSquare(QWidget *parent = nullptr) : ThemedWidget(parent)
    {
        setFixedSize(44, 44);
    }
    // Plain data that triggers no repaint: whoever sets it must call update() afterwards, as
    // _setStatus does.
    bool offered = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ColorScheme &c = Theme::instance().colors();
        p.setPen(Qt::NoPen);
        p.setBrush(offered ? c.primaryContainer : c.surfaceContainerHighest);
        p.drawRoundedRect(QRectF(rect()), 12, 12);
    }
};

} // namespace

PostCard::PostCard(QWidget *parent) : Card(Kind::outlined, parent)
{
    setObjectName(QStringLiteral("postCard"));
    // The square's 44 px with 12 px above and below make this row at least 68 px high.
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 6, 12);
    row->setSpacing(14);
    auto *square = new StatusSquare;
    _square = square;
    auto *squareLayout = new QVBoxLayout(square);
    squareLayout->setContentsMargins(0, 0, 0, 0);
    _statusIcon = new Icon(QStringLiteral("local_shipping"), 24);
    squareLayout->addWidget(_statusIcon, 0, Qt::AlignCenter);
    row->addWidget(square, 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    _title = new TextLabel({}, TextRole::titleMedium);
    _title->setObjectName(QStringLiteral("postTitle"));
    _title->setWeight(QFont::Bold);
    _title->setElided(true);
    _subtitle = new TextLabel({}, TextRole::bodyMedium, ColorRole::onSurfaceVariant);
    _subtitle->setObjectName(QStringLiteral("postSubtitle"));
    _subtitle->setElided(true);
    texts->addWidget(_title);
    texts->addWidget(_subtitle);
    // Stretch 1 gives the texts the spare width, so a narrow card cuts the title and subtitle
    // while the square and the button keep their size.
    row->addLayout(texts, 1);

    const QString tooltip = LocalizationScope::instance().localizations().postActions();
    _menu = new IconButton(QStringLiteral("more_vert"));
    _menu->setObjectName(QStringLiteral("postMenu"));
    _menu->setToolTip(tooltip);
    _menu->setAccessibleName(tooltip);
    row->addWidget(_menu, 0, Qt::AlignVCenter);
    connect(_menu, &IconButton::clicked, this, &PostCard::_openMenu);
}

// _kind has to be set before _setStatus runs, which reads it for the status label. A post counts
// as deleted once deletedAt holds a value.
void PostCard::setLoad(const FreightLoad &load)
{
    _kind = PostKind::load;
    _id = load.id;
    _actions = MyPostsRules::actions(_kind, load.status, load.deletedAt.has_value());
    _title->setText(MyPostsRules::loadTitle(load));
    _subtitle->setText(MyPostsRules::loadSubtitle(load));
    _setStatus(load.status, load.deletedAt.has_value());
}

void PostCard::setVehicle(const VehiclePost &vehicle)
{
    _kind = PostKind::vehicle;
    _id = vehicle.id;
    _actions = MyPostsRules::actions(_kind, vehicle.status, vehicle.deletedAt.has_value());
    _title->setText(MyPostsRules::vehicleTitle(vehicle));
    _subtitle->setText(MyPostsRules::vehicleSubtitle(vehicle));
    _setStatus(vehicle.status, vehicle.deletedAt.has_value());
}

// The label is elided, so this asks for the whole text and not for the part that fits.
QString PostCard::title() const
{
    return _title->fullText();
}

QString PostCard::subtitle() const
{
    return _subtitle->fullText();
}

void PostCard::_setStatus(const QString &status, bool deleted)
{
    // The square shows the status by its icon alone; a screen reader reads it by name.
    _statusIcon->setAccessibleName(MyPostsRules::statusLabel(_kind, status, deleted));
    const bool offered = MyPostsRules::onOffer(status);
    // The constructor puts a StatusSquare in _square and nothing reassigns it, so the cast holds.
    static_cast<StatusSquare *>(_square)->offered = offered;
    _statusIcon->setName(offered ? QStringLiteral("local_shipping")
                                 : QStringLiteral("inventory_2"));
    _statusIcon->setColorRole(offered ? ColorRole::onPrimaryContainer
                                      : ColorRole::onSurfaceVariant);
    _square->update();
}

int PostCard::heightForWidth(int width) const
{
    return layout()->totalHeightForWidth(width);
}

void PostCard::_openMenu()
{
    auto *menu = new PopupMenu;
    menu->setObjectName(QStringLiteral("postActionsMenu"));
    for (const PostAction &action : std::as_const(_actions)) {
        menu->addItem(action.value, action.label, action.icon);
    }
    QPointer<PostCard> self(this);
    // Kind and id are copied when the menu opens: if the card is bound to another post meanwhile,
    // the choice still goes out for the post the menu was opened on.
    const PostKind kind = _kind;
    const qint64 id = _id;
    connect(menu, &PopupMenu::triggered, this, [self, kind, id](const QString &chosen) {
        if (self && !chosen.isEmpty()) {
            emit self->actionChosen(kind, id, chosen);
        }
    });
    menu->popup(_menu);
}

#include "moc_post_card.cpp"
