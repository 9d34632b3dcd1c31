/*
 * Provides the shared parts of the admin screens: a page that switches between spinner, error,
 * empty text and content, a grid whose column count depends on its width, and coroutines that ask
 * for a reason, a choice or a menu entry. The page's state changes all go through _show(), which
 * also emits stateChanged; beginLoad() hands out rising tickets by which a caller can tell a late
 * answer from the latest. The grid measures and places with one routine, so both agree. The asking
 * functions build their widgets, suspend until the user is done and return the answer.
 */
#include "features/admin/admin_page.h"

#include "ui/form_dialog.h"

#include "ui/button.h"
#include "ui/circular_progress.h"
#include "ui/dialog_card.h"
#include "ui/dropdown_field.h"
#include "ui/form_dialog.h"
#include "ui/list_tile.h"
#include "ui/overlay_host.h"
#include "ui/popup_menu.h"
#include "ui/text_field.h"
#include "ui/text_label.h"

#include <QBoxLayout>
#include <QPointer>
#include <QStackedLayout>

namespace {

QWidget *centred(QWidget *child)
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->addStretch(1);
    layout->addWidget(child, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return page;
}

} // namespace

// The error widgets and the three fixed pages have to exist before setContent(), because it calls
// _show(), which uses them.
AdminLoadablePage::AdminLoadablePage(QWidget *content, QWidget *parent)
    : QWidget(parent), _stack(new QStackedLayout(this))
{
    auto *spinner = new CircularProgress(36, 3);
    spinner->setObjectName(QStringLiteral("admin-spinner"));
    _spinnerPage = centred(spinner);

    _errorPage = new QWidget;
    auto *errorLayout = new QVBoxLayout(_errorPage);
    errorLayout->addStretch(1);
    _errorLabel = new TextLabel({}, TextRole::bodyLarge);
    _errorLabel->setObjectName(QStringLiteral("admin-error-text"));
    _errorLabel->setAlignment(Qt::AlignCenter);
    _errorLabel->setWordWrap(true);
    _errorButton = new Button({}, Button::Kind::filled);
    _errorButton->setObjectName(QStringLiteral("admin-error-button"));
    _errorButton->setIcon(QStringLiteral("refresh"));
    _retryButton = new Button(QStringLiteral("Retry"), Button::Kind::filled);
    _retryButton->setObjectName(QStringLiteral("admin-retry"));
    _retryButton->setIcon(QStringLiteral("refresh"));
    errorLayout->addWidget(_errorLabel);
    errorLayout->addSpacing(12);
    errorLayout->addWidget(_errorButton, 0, Qt::AlignHCenter);
    errorLayout->addWidget(_retryButton, 0, Qt::AlignHCenter);
    errorLayout->addStretch(1);
    connect(_errorButton, &Button::clicked, this, &AdminLoadablePage::retryRequested);
    connect(_retryButton, &Button::clicked, this, &AdminLoadablePage::retryRequested);

    _emptyLabel = new TextLabel({}, TextRole::bodyLarge, ColorRole::mutedText);
    _emptyLabel->setObjectName(QStringLiteral("admin-empty-text"));
    _emptyLabel->setAlignment(Qt::AlignCenter);
    _emptyPage = centred(_emptyLabel);

    _stack->addWidget(_spinnerPage);
    _stack->addWidget(_errorPage);
    _stack->addWidget(_emptyPage);
    setContent(content);
    _show(State::loading);
}

// Takes over the widget and deletes the one before, so the new content must be a different widget.
// deleteLater() lets the old content be replaced from within one of its own signals. Null is
// allowed and leaves the page without content.
void AdminLoadablePage::setContent(QWidget *content)
{
    if (_content) {
        _stack->removeWidget(_content);
        _content->deleteLater();
    }
    _content = content;
    if (content) {
        _stack->addWidget(content);
    }
    // Removing the old widget can make the stack move to another page, so the state's page is
    // chosen again.
    _show(_state);
}

void AdminLoadablePage::setErrorStyle(ErrorStyle style)
{
    _style = style;
    _show(_state);
}

// The ticket is the raised counter: if _latest is 1, this load gets 2 and ticket 1 is out of date.
// The spinner is shown first, so slots of stateChanged run before the counter moves.
quint64 AdminLoadablePage::beginLoad()
{
    showLoading();
    return ++_latest;
}

void AdminLoadablePage::showLoading()
{
    _show(State::loading);
}

void AdminLoadablePage::showError(const QString &text)
{
    // The text goes to both the label and the button, so that a later setErrorStyle() finds it in
    // whichever is visible.
    _error = text;
    _errorLabel->setText(text);
    _errorButton->setText(text);
    _show(State::error);
}

void AdminLoadablePage::showEmpty(const QString &text)
{
    _emptyLabel->setText(text);
    _show(State::empty);
}

void AdminLoadablePage::showContent()
{
    _show(State::content);
}

QString AdminLoadablePage::emptyText() const
{
    return _emptyLabel->fullText();
}

// Also called to apply a new style or content to the same state, so stateChanged can repeat a
// state and its slots must bear that.
void AdminLoadablePage::_show(State state)
{
    _state = state;
    // Any state but loading counts as the answer to the loads begun so far.
    if (state != State::loading) {
        _answered = _latest;
    }
    // retryButton puts the error text on the button itself; textAndRetry shows it in bold red
    // above a separate Retry button; any other style shows plain text and no button.
    const bool button = _style == ErrorStyle::retryButton;
    _errorLabel->setVisible(!button);
    _errorLabel->setColorRole(_style == ErrorStyle::textAndRetry ? ColorRole::consoleRed
                                                                 : ColorRole::onSurface);
    _errorLabel->setWeight(_style == ErrorStyle::textAndRetry ? QFont::Bold : QFont::Normal);
    _errorButton->setVisible(button);
    _retryButton->setVisible(_style == ErrorStyle::textAndRetry);
    switch (state) {
    case State::loading:
        _stack->setCurrentWidget(_spinnerPage);
        break;
    case State::error:
        _stack->setCurrentWidget(_errorPage);
        break;
    case State::empty:
        _stack->setCurrentWidget(_emptyPage);
        break;
    case State::content:
        // Without content the stack stays on its earlier page, though the state and the signal say
        // content.
        if (_content) {
            _stack->setCurrentWidget(_content);
        }
        break;
    }
    emit stateChanged(state);
}

AdminGridLayout::AdminGridLayout(std::function<int(int)> columnsFor, QWidget *parent, int spacing)
    : QLayout(parent), _columnsFor(std::move(columnsFor)), _gap(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

// A QLayout subclass has to delete its own items. takeAt() returns null once the list is empty,
// which ends the loop; the widgets belong to their parent and are not deleted here.
AdminGridLayout::~AdminGridLayout()
{
    while (QLayoutItem *item = takeAt(0)) {
        delete item;
    }
}

int AdminGridLayout::metricColumns(int width)
{
    return width >= 900 ? 4 : width >= 560 ? 2 : 1;
}

// The limits belong to the wider side: 900 gives 3 columns, 899 and 600 give 2, 599 gives 1.
int AdminGridLayout::cardColumns(int width)
{
    return width >= 900 ? 3 : width >= 600 ? 2 : 1;
}

int AdminGridLayout::taskColumns(int width)
{
    return width >= 820 ? 2 : 1;
}

void AdminGridLayout::addItem(QLayoutItem *item)
{
    _items.append(item);
    invalidate();
}

QLayoutItem *AdminGridLayout::takeAt(int index)
{
    if (index < 0 || index >= _items.size()) {
        return nullptr;
    }
    invalidate();
    return _items.takeAt(index);
}

// A pass that only measures, with the same arithmetic as setGeometry(), so the height asked for is
// the height used.
int AdminGridLayout::heightForWidth(int width) const
{
    return _doLayout(QRect(0, 0, width, 0), false);
}

QSize AdminGridLayout::sizeHint() const
{
    return {400, _doLayout(QRect(0, 0, 400, 0), false)};
}

QSize AdminGridLayout::minimumSize() const
{
    return {120, 0};
}

void AdminGridLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    _doLayout(rect, true);
}

// Places the items row by row if apply is set, and returns the total height either way.
// columnsFor() must give at least 1, as it is both divisor and loop step. With a gap of 10 and
// rows 80 and 50 high, y ends at 150 from 0, and without the trailing gap the result is 140.
int AdminGridLayout::_doLayout(const QRect &rect, bool apply) const
{
    const int columns = columnsFor(rect.width());
    const double cell = (rect.width() - _gap * (columns - 1)) / double(columns);
    int y = rect.y();
    for (int start = 0; start < _items.size(); start += columns) {
        int rowHeight = 0;
        for (int i = start; i < std::min(int(_items.size()), start + columns); ++i) {
            QLayoutItem *item = _items[i];
            const int h = item->hasHeightForWidth() ? item->heightForWidth(int(cell))
                                                    : item->sizeHint().height();
            rowHeight = std::max(rowHeight, h);
        }
        if (apply) {
            // The rounding goes into the cells' widths, so the gaps stay exact.
            const auto left = [&](int column) { return rect.x() + qRound(column * (cell + _gap)); };
            // For a width of 100, 3 columns and a gap of 10, cell is 26.67 and the left edges are
            // 0, 37 and 73, so the cells are 27, 26 and 27 wide and fill the width exactly. A last
            // row with fewer items keeps these column positions.
            for (int i = start; i < std::min(int(_items.size()), start + columns); ++i) {
                const int column = i - start;
                const int x = left(column);
                // QRect::right() is the last pixel inside the rectangle, hence the 1 added for the
                // outer column.
                const int right = column + 1 < columns ? left(column + 1) - _gap : rect.right() + 1;
                _items[i]->setGeometry(QRect(x, y, right - x, rowHeight));
            }
        }
        y += rowHeight + _gap;
    }
    return _items.isEmpty() ? 0 : y - _gap - rect.y();
}

// Gives the answer only if send() returned true for it, and nullopt if nothing was sent or context
// is gone. The config and send are taken by value because a coroutine's reference parameters could
// dangle once it suspends.
QCoro::Task<std::optional<AdminReasonAnswer>>
askAdminReason(QWidget *context, AdminReasonConfig config, AdminReasonSend send)
{
    QPointer<QWidget> self(context);
    auto *card = new FormDialog(config.title);
    card->setObjectName(QStringLiteral("admin-reason-dialog"));
    card->setContentWidth(config.width);
    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    DropdownField *choice = nullptr;
    if (!config.choices.isEmpty()) {
        choice = new DropdownField(config.choiceLabel);
        choice->setObjectName(QStringLiteral("admin-reason-choice"));
        QList<DropdownField::Option> options;
        for (const auto &[value, label] : config.choices) {
            options.append({value, label, {}, true});
        }
        choice->setOptions(options);
        choice->setValue(config.initialChoice);
        layout->addWidget(choice);
        card->watch(choice);
    }
    auto *field = new TextField(config.label);
    field->setObjectName(QStringLiteral("admin-reason-text"));
    field->setMultiLine(config.minLines, config.maxLines);
    layout->addWidget(field);
    // A reason of one line is sent with Return; a longer one takes Return as a new line.
    card->watch(field, config.minLines <= 1);
    card->setBody(body);
    card->addCancelAction(config.cancelLabel)->setObjectName(QStringLiteral("admin-reason-cancel"));
    // Shared by the submit action, which fills it, and this coroutine, which reads it after the
    // dialog, so neither depends on the other's lifetime.
    auto sent = std::make_shared<std::optional<AdminReasonAnswer>>();
    Button *confirm = card->addSubmitAction(
        config.confirmLabel, Button::Kind::filled, QStringLiteral("ok"),
        [field, choice, send, sent]() -> QCoro::Task<void> {
            AdminReasonAnswer answer{field->text().trimmed(), choice ? choice->value() : QString()};
            QCoro::Task<bool> sending = send(answer);
            if (co_await std::move(sending)) {
                *sent = std::move(answer);
            }
        });
    confirm->setObjectName(QStringLiteral("admin-reason-confirm"));
    const int minimum = config.minimumLength;
    // textChanged reports only later edits, so the first state is set here. Spaces at the ends do
    // not count: with a minimum of 5, "  ok  " has length 2 and leaves the button disabled.
    confirm->setEnabled(minimum <= 0);
    QObject::connect(field, &TextField::textChanged, confirm, [confirm, minimum](const QString &t) {
        confirm->setEnabled(t.trimmed().size() >= minimum);
    });
    QCoro::Task<QVariant> answering = card->exec(context, card->preferredWidth());
    co_await std::move(answering);
    // A caller whose widget is gone gets no answer, even if one was sent.
    if (!self) {
        co_return std::nullopt;
    }
    co_return *sent;
}

// A clicked tile closes the card with its entry's id, which comes back through the overlay entry's
// result; an answer that holds no text becomes an empty string.
QCoro::Task<QString> askAdminChoice(QWidget *context, QString title,
                                    QList<Admin::MenuEntry> entries)
{
    auto *card = new DialogCard(title);
    card->setObjectName(QStringLiteral("admin-choice-dialog"));
    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (const Admin::MenuEntry &e : entries) {
        auto *tile = new ListTile;
        tile->setObjectName(QStringLiteral("admin-choice-") + e.id);
        tile->setTitle(e.label);
        if (!e.icon.isEmpty()) {
            tile->setLeadingIcon(e.icon);
        }
        tile->setEnabled(e.enabled);
        tile->setClickable(true);
        const QString id = e.id;
        QObject::connect(tile, &ListTile::clicked, card, [card, id] { card->close(id); });
        layout->addWidget(tile);
    }
    card->setBody(body);
    OverlayEntry *entry = OverlayHost::of(context)->showDialog(card, true, 420);
    QCoro::Task<QVariant> answering = entry->result();
    const QVariant answer = co_await std::move(answering);
    co_return answer.toString();
}

// The entries are copied into the menu before the wait, disabled ones included, and the result is
// the id the menu reports.
QCoro::Task<QString> openAdminMenu(QWidget *anchor, QList<Admin::MenuEntry> entries)
{
    auto *menu = new PopupMenu;
    menu->setObjectName(QStringLiteral("admin-menu"));
    for (const Admin::MenuEntry &e : entries) {
        menu->addItem(e.id, e.label, e.icon, e.enabled);
    }
    QCoro::Task<QString> choosing = menu->exec(anchor);
    const QString chosen = co_await std::move(choosing);
    co_return chosen;
}

// Does nothing if context is null or no overlay host is found for it.
void showAdminSnack(QWidget *context, const QString &text)
{
    if (OverlayHost *host = context ? OverlayHost::of(context) : nullptr) {
        host->showSnackBar(text, {}, {}, 4000);
    }
}

// The code stays the option's value and only the label is made readable; order and duplicates are
// kept.
QList<DropdownField::Option> humanizedOptions(const QStringList &codes)
{
    QList<DropdownField::Option> out;
    for (const QString &code : codes) {
        out.append({code, Admin::codeAsSentence(code), {}, true});
    }
    return out;
}

#include "moc_admin_page.cpp"
