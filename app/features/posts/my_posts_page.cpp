/*
 * Shows one kind of post as virtualised cards, or a centred panel when that kind has no rows. The
 * list pulls its rows through the callbacks in _rows, which read _loads or _vehicles at the moment
 * of the call, so new data takes effect once _reload tells the list to ask again. What the panel
 * says comes separately through setEmptyState; whether it shows depends on the row count alone.
 * Card menus and the Refresh button only emit signals, and the owner acts on them.
 */
#include "features/posts/my_posts_page.h"

#include "features/posts/post_card.h"
#include "l10n/localization_scope.h"
#include "ui/button.h"
#include "ui/circular_progress.h"
#include "ui/icon.h"
#include "ui/text_label.h"

#include <QBoxLayout>

MyPostsPage::MyPostsPage(PostKind kind, QWidget *parent) : ThemedWidget(parent), _kind(kind)
{
    setObjectName(kind == PostKind::load ? QStringLiteral("myLoadsPage")
                                         : QStringLiteral("myVehiclesPage"));
    _list = new VirtualList(this);
    _list->setObjectName(QStringLiteral("postList"));
    _list->setSpacing(10);
    _rows.count = [this] {
        return int(_kind == PostKind::load ? _loads.size() : _vehicles.size());
    };
    // The id belongs to the post and not to its position, so it stays the same when a new list
    // puts the post on another row.
    _rows.id = [this](int row) {
        return QString::number(_kind == PostKind::load ? _loads.at(row).id : _vehicles.at(row).id);
    };
    _rows.estimate = [](int) { return 72; };
    // Cards are created blank and filled by bind. The signal is connected here, once per card;
    // connecting in bind would emit actionChosen several times for a card that was bound more than
    // once.
    _rows.create = [this](int, QWidget *parent) {
        auto *card = new PostCard(parent);
        connect(card, &PostCard::actionChosen, this, &MyPostsPage::actionChosen);
        return card;
    };
    // The cast relies on create making nothing but PostCard widgets, so the two callbacks must
    // change together.
    _rows.bind = [this](QWidget *widget, int row) {
        auto *card = static_cast<PostCard *>(widget);
        if (_kind == PostKind::load) {
            card->setLoad(_loads.at(row));
        } else {
            card->setVehicle(_vehicles.at(row));
        }
    };
    _list->setAdapter(&_rows);

    _empty = new QWidget(this);
    _empty->setObjectName(QStringLiteral("emptyState"));
    _emptyPanel = new QWidget(_empty);
    auto *column = new QVBoxLayout(_emptyPanel);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    column->addStretch();
    _spinner = new CircularProgress(32, 3);
    _icon = new Icon(QStringLiteral("inventory_2"), 40, ColorRole::onSurfaceVariant);
    _message = new TextLabel({}, TextRole::bodyLarge);
    _message->setObjectName(QStringLiteral("emptyMessage"));
    _message->setAlignment(Qt::AlignCenter);
    _message->setWordWrap(true);
    _hint = new TextLabel({}, TextRole::bodyMedium, ColorRole::onSurfaceVariant);
    _hint->setObjectName(QStringLiteral("emptyHint"));
    _hint->setAlignment(Qt::AlignCenter);
    _hint->setWordWrap(true);
    _refresh =
        new Button(LocalizationScope::instance().localizations().refresh(), Button::Kind::tonal);
    _refresh->setObjectName(QStringLiteral("emptyRefresh"));
    _refresh->setIcon(QStringLiteral("refresh"));
    column->addWidget(_spinner, 0, Qt::AlignHCenter);
    column->addWidget(_icon, 0, Qt::AlignHCenter);
    column->addWidget(_message);
    column->addWidget(_hint);
    column->addWidget(_refresh, 0, Qt::AlignHCenter);
    column->addStretch();
    connect(_refresh, &Button::clicked, this, &MyPostsPage::refreshRequested);
    _reload();
}

MyPostsPage::~MyPostsPage()
{
    // The list asks the adapter while it goes; it must go first.
    delete _list;
}

void MyPostsPage::setLoads(const QList<FreightLoad> &loads)
{
    _loads = loads;
    _reload();
}

void MyPostsPage::setVehicles(const QList<VehiclePost> &vehicles)
{
    _vehicles = vehicles;
    _reload();
}

int MyPostsPage::postCount() const
{
    return int(_kind == PostKind::load ? _loads.size() : _vehicles.size());
}

// The bottom value reaches only the cards; the empty panel follows the top and side values.
void MyPostsPage::setListPadding(int top, int bottom, int sides)
{
    _sidePadding = sides;
    _topPadding = top;
    _list->setPadding(top, bottom, sides, sides);
    _placeEmpty();
}

void MyPostsPage::setEmptyState(const EmptyState &state)
{
    _state = state;
    const AppLocalizations &l10n = LocalizationScope::instance().localizations();
    // Loading wins over an error: with both set, the spinner shows and the error text, the error
    // icon and Refresh stay hidden.
    const bool failed = !state.loading && state.error.has_value();
    _spinner->setVisible(state.loading);
    _icon->setVisible(!state.loading);
    _icon->setName(failed ? QStringLiteral("error_outline") : QStringLiteral("inventory_2"));
    _icon->setColorRole(failed ? ColorRole::error : ColorRole::onSurfaceVariant);
    if (state.loading) {
        // Only the narrow layout names the kind while loading: the label "Loads" gives "Loading
        // Loads...".
        _message->setText(state.wide ? l10n.noPostsMatchFilters()
                                     : QStringLiteral("Loading ") + state.kindLabel +
                                           QStringLiteral("..."));
    } else if (failed) {
        _message->setText(*state.error);
    } else {
        _message->setText(l10n.noPostsMatchFilters());
    }
    _hint->setText(state.hint);
    _hint->setVisible(!state.loading && !failed && !state.wide && !state.hint.isEmpty());
    _refresh->setVisible(failed);
    _placeEmpty();
}

void MyPostsPage::_reload()
{
    _list->reload();
    const bool empty = postCount() == 0;
    _list->setVisible(!empty);
    _empty->setVisible(empty);
}

void MyPostsPage::resizeEvent(QResizeEvent *event)
{
    ThemedWidget::resizeEvent(event);
    _list->setGeometry(rect());
    _placeEmpty();
}

void MyPostsPage::_placeEmpty()
{
    // A centred panel at most 520 px wide and at least 180 px high, filling the height in
    // view below the list's top padding.
    _empty->setGeometry(rect());
    const int top = _topPadding;
    // At a width of 400 with 16 on each side the panel is 368 wide; at 1200 it stops at 520 and
    // starts at x = 340. A height of 700 with a top of 16 gives 668, while anything that would
    // come out below 180 is held at 180, even if the panel then runs past the bottom edge.
    const int w = std::min(520, std::max(0, width() - 2 * _sidePadding));
    const int h = std::max(180, height() - top - 16);
    _emptyPanel->setGeometry((width() - w) / 2, top, w, h);
}

#include "moc_my_posts_page.cpp"
