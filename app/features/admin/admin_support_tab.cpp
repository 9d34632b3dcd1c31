#include "features/admin/admin_support_tab.h"

#include "base/errors.h"
#include "core/state/app_state.h"
#include "features/admin/admin_cards.h"
#include "features/admin/admin_list_tab.h"
#include "features/admin/admin_requests.h"
#include "features/admin/admin_rules.h"
#include "features/admin/admin_screen.h"
#include "features/admin/admin_ticket_detail.h"
#include "features/admin/admin_ticket_page.h"
#include "ui/control.h"
#include "ui/divider.h"
#include "ui/focus_keeper.h"
#include "ui/icon.h"
#include "ui/kit_accessibility.h"
#include "ui/page_stack.h"
#include "ui/text_label.h"
#include "ui/virtual_list.h"

#include <QApplication>
#include <QBoxLayout>
#include <QResizeEvent>
#include <QStackedWidget>
#include <utility>

namespace {

// A ticket in the list: status icon, subject, reference, user and "Priority - Status"; the
// selected ticket's card is tinted.
class TicketCard : public AdminCardOf<SupportTicket, AdminRecordCard>
{
public:
    TicketCard(std::function<std::optional<qint64>()> selectedId, QWidget *parent)
        : AdminCardOf(new Icon({}, 26), {}, parent, new AdminSelectableRowFace),
          _selectedId(std::move(selectedId))
    {
        setObjectName(QStringLiteral("admin-ticket-card"));
        _icon = static_cast<Icon *>(leading());
        line(0)->setElided(true);
        line(1)->setElided(true);
        line(2)->setElided(true);
        line(2)->setColorRole(ColorRole::mutedText);
    }
    void bind(const SupportTicket &t) override
    {
        setProperty("ticketId", t.id);
        const bool selected = _selectedId() == t.id;
        setProperty("selected", selected);
        auto *row = static_cast<AdminSelectableRowFace *>(face());
        const bool changed = t.id == _boundId && row->isSelected() != selected;
        _boundId = t.id;
        row->setSelected(selected);
        if (changed) {
            // The same ticket chosen or let go (a card bound to another one is a new row).
            KitAccessibility::selectionChanged(row);
        }
        if (selected) {
            QColor tint = Theme::instance().color(ColorRole::consoleGreen);
            tint.setAlphaF(0.13);
            setColor(tint);
        } else {
            setColorRole(ColorRole::cardColor);
        }
        _icon->setName(Admin::supportStatusIcon(t.status));
        title()->setText(t.subject);
        const QStringList lines = Admin::ticketCardLines(t);
        for (int i = 0; i < 3; ++i) {
            line(i)->setText(lines.value(i));
            line(i)->setVisible(true);
        }
        chips()->setChips({}, {});
        chips()->hide();
    }

private:
    std::function<std::optional<qint64>()> _selectedId;
    Icon *_icon;
    std::optional<qint64> _boundId;
};

} // namespace

AdminSupportTab::AdminSupportTab(AppState &state, QWidget *parent)
    : QWidget(parent), _state(state), _root(new QWidget), _divider(new Divider(Qt::Vertical)),
      _side(new QStackedWidget),
      _hint(new TextLabel(QStringLiteral("Select a ticket to open the conversation."),
                          TextRole::bodyLarge, ColorRole::mutedText))
{
    setObjectName(QStringLiteral("admin-support"));
    AdminListSetup<SupportTicket> setup;
    setup.name = QStringLiteral("admin-support-list");
    setup.path = AdminRequests::supportTicketsPath();
    setup.query = [](const QString &, const QString &) {
        return ApiQuery{{QStringLiteral("per_page"), QStringLiteral("100")}};
    };
    setup.readRows = &Admin::pagedRows;
    setup.countText = [](int n) { return QString::number(n) + QStringLiteral(" support tickets"); };
    setup.refreshTooltip = QStringLiteral("Refresh");
    setup.toolsWithContentOnly = true;
    setup.emptyText = QStringLiteral("No support tickets.");
    setup.rowId = [](const SupportTicket &t) { return QString::number(t.id); };
    setup.createCard = [this](QWidget *parent) -> AdminRowCard * {
        return new TicketCard([this] { return _selectedId; }, parent);
    };
    setup.estimatedRowHeight = 110;
    setup.spacing = 8;
    setup.onAction = [this](const QString &id, const SupportTicket &ticket, QWidget *,
                            AdminListTab *) {
        if (id == QLatin1String("open")) {
            openTicket(ticket);
        }
    };
    _list = new AdminListTab(state.api(), setup);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_root);

    auto *row = new QHBoxLayout(_root);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(_list, 1);
    row->addWidget(_divider);
    _hint->setObjectName(QStringLiteral("admin-support-select-hint"));
    _hint->setAlignment(Qt::AlignCenter);
    _hint->setWordWrap(true);
    _side->addWidget(_hint);
    row->addWidget(_side, 1);

    connect(_list, &AdminListTab::rowsApplied, this, [this] {
        if (_selectedId && !selected()) {
            _selectedId.reset();
        }
        _list->list()->rebindVisibleRows();
        _showSelected();
    });
    connect(_list->page(), &AdminLoadablePage::stateChanged, this, [this] { _arrange(); });
    _arrange();
    _list->reload();
}

AdminSupportTab::~AdminSupportTab()
{
    // The detail on the ticket page writes to this tab's drafts: it never outlives them.
    if (_page) {
        delete _detail.data();
    }
}

AdminTicketPage *AdminSupportTab::ticketPage() const
{
    return _page;
}

AdminTicketDetail *AdminSupportTab::pageDetail() const
{
    return _page ? _detail.data() : nullptr;
}

QWidget *AdminSupportTab::selectHint() const
{
    return _hint;
}

bool AdminSupportTab::isWide() const
{
    return window()->width() >= kWideMinWidth;
}

std::optional<SupportTicket> AdminSupportTab::selected() const
{
    if (!_selectedId) {
        return std::nullopt;
    }
    for (const SupportTicket &ticket : _list->records<SupportTicket>()) {
        if (ticket.id == *_selectedId) {
            return ticket;
        }
    }
    return std::nullopt;
}

void AdminSupportTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (isWide() != _lastWide) {
        _arrange();
    }
}

PageStack *AdminSupportTab::_navigation() const
{
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (auto *stack = qobject_cast<PageStack *>(w)) {
            return stack;
        }
    }
    return nullptr;
}

bool AdminSupportTab::eventFilter(QObject *watched, QEvent *event)
{
    // The stack hides the console under the ticket page, and a hidden tab hears of no
    // resize: the page tells it.
    if (watched == _page && event->type() == QEvent::Resize && isWide() != _lastWide) {
        _arrange();
    }
    return QWidget::eventFilter(watched, event);
}

void AdminSupportTab::_arrange()
{
    // Across the width the ticket keeps its detail, with the reply being written and the
    // focus in it: beside the list when wide, on a page of its own when narrow. Held before
    // anything hides, since a hidden control hands the focus on to the next one.
    QWidget *focused = QApplication::focusWidget();
    const bool moving =
        _lastWide != isWide() && focused && _detail && _detail->isAncestorOf(focused);
    FocusKeeper keeper;
    if (moving) {
        keeper.hold();
    }
    _lastWide = isWide();
    const bool split = _lastWide && _list->page()->state() == AdminLoadablePage::State::content;
    if (split) {
        _list->setFixedWidth(kListWidth);
    } else {
        _list->setMinimumWidth(0);
        _list->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    _divider->setVisible(split);
    _side->setVisible(split);
    if (_lastWide && _page) {
        if (_page->content() == _detail) {
            _page->takeContent();
        }
        _keepSelection = true;
        _page->closePage(false);
        _keepSelection = false;
        _showSelected();
    } else if (!_lastWide && !_page && _detail && selected() && _side->currentWidget() == _detail &&
               isVisible()) {
        _openPage(*selected(), false);
    }
    if (moving) {
        keeper.restore();
    }
}

void AdminSupportTab::openTicket(const SupportTicket &ticket)
{
    if (isWide()) {
        _select(ticket.id);
    } else {
        _openPage(ticket, true);
    }
}

void AdminSupportTab::_select(std::optional<qint64> id)
{
    _selectedId = id;
    _list->list()->rebindVisibleRows();
    _showSelected();
}

AdminTicketDetail *AdminSupportTab::_makeDetail(const SupportTicket &ticket)
{
    std::optional<qint64> staffId;
    if (_state.user()) {
        staffId = _state.user()->id;
    }
    QPointer<AdminSupportTab> self(this);
    auto onUpdate = [self](SupportTicket t, Json::Object body) -> QCoro::Task<SupportTicket> {
        if (!self) {
            throw AppException(QStringLiteral("The support tab is closed."));
        }
        return self->update(std::move(t), std::move(body));
    };
    auto onReply = [self](SupportTicket t, QString text,
                          bool internal) -> QCoro::Task<SupportTicket> {
        if (!self) {
            throw AppException(QStringLiteral("The support tab is closed."));
        }
        return self->reply(std::move(t), std::move(text), internal);
    };
    return new AdminTicketDetail(ticket, staffId, _drafts, onUpdate, onReply);
}

void AdminSupportTab::_showSelected()
{
    if (_page) {
        // The page shows its ticket; the list's copy goes to it after an update.
        return;
    }
    const std::optional<SupportTicket> ticket = selected();
    if (!ticket) {
        _side->setCurrentWidget(_hint);
        return;
    }
    if (!_detail) {
        _detail = _makeDetail(*ticket);
    } else {
        _detail->setTicket(*ticket);
    }
    if (_side->indexOf(_detail) < 0) {
        _detail->setOnBack({});
        _side->addWidget(_detail);
    }
    _side->setCurrentWidget(_detail);
}

void AdminSupportTab::_openPage(const SupportTicket &ticket, bool animated)
{
    _selectedId = ticket.id;
    _list->list()->rebindVisibleRows();
    PageStack *stack = _navigation();
    if (_page || !stack) {
        return;
    }
    if (!_detail) {
        _detail = _makeDetail(ticket);
    } else {
        _detail->setTicket(ticket);
    }
    _side->removeWidget(_detail);
    _side->setCurrentWidget(_hint);
    QPointer<AdminSupportTab> self(this);
    _detail->setOnBack([self] {
        if (self && self->_page) {
            self->_page->closePage();
        }
    });
    // A page of the console's stack: it covers the console's title, tabs and list.
    _page = new AdminTicketPage(
        stack, _detail,
        [self, id = ticket.id] {
            if (!self) {
                return;
            }
            self->_page = nullptr;
            if (!self->_keepSelection) {
                // The detail goes with the page it was on.
                self->_detail = nullptr;
                if (self->isVisible()) {
                    // The stack hands the focus the page had to the page beneath as a whole:
                    // it goes on to the ticket's row, where the user left the list.
                    PageStack *stack = self->_navigation();
                    const bool hadFocus = stack && stack->currentPage() &&
                                          QApplication::focusWidget() == stack->currentPage();
                    self->_select(std::nullopt);
                    if (hadFocus) {
                        self->_focusRow(id);
                    }
                }
            }
        },
        animated);
    _page->installEventFilter(this);
    if (animated) {
        // The keyboard goes to the page (its back arrow), not to what it covers.
        focusFirstControl(_detail);
    }
}

bool AdminSupportTab::_focusRow(qint64 id)
{
    VirtualList *rows = _list->list();
    const int row = rows->indexOfId(QString::number(id));
    if (row < 0) {
        return false;
    }
    rows->scrollToRow(row, VirtualList::Position::visible);
    auto *card = qobject_cast<AdminRecordCard *>(rows->rowWidget(row));
    if (!card || !card->face()) {
        return false;
    }
    // Whether it shows a ring is the last input's matter (a Back pressed by key or by click).
    card->face()->setFocus(Qt::OtherFocusReason);
    return true;
}

QCoro::Task<SupportTicket> AdminSupportTab::update(SupportTicket ticket, Json::Object body)
{
    QPointer<AdminSupportTab> self(this);
    const std::optional<qint64> selectedBefore = _selectedId;
    QCoro::Task<SupportTicket> request = AdminRequests::updateTicket(_state.api(), ticket, body);
    const SupportTicket updated = co_await std::move(request);
    if (self) {
        _apply(updated, selectedBefore);
    }
    co_return updated;
}

QCoro::Task<SupportTicket> AdminSupportTab::reply(SupportTicket ticket, QString text, bool internal)
{
    QPointer<AdminSupportTab> self(this);
    const std::optional<qint64> selectedBefore = _selectedId;
    const SentReply now = TicketLookup::sentReply(ticket, text, std::nullopt, internal);
    std::optional<SupportTicket> updated;
    // The last reply to this ticket may have arrived without anything telling so: it is looked
    // for first, against the messages the ticket held before it.
    if (const auto unknown = _unknownReplies.constFind(ticket.id);
        unknown != _unknownReplies.cend()) {
        const SentReply earlier = *unknown;
        QCoro::Task<TicketLookup::Look> looking = TicketLookup::findReply(
            TicketLookup::reader(_state.api(), &AdminRequests::supportTickets), earlier,
            _state.timings());
        const TicketLookup::Look look = co_await std::move(looking);
        if (!self) {
            co_return ticket;
        }
        if (!look.readable) {
            throw TicketReplyUnknownError();
        }
        _unknownReplies.remove(ticket.id);
        if (look.found) {
            updated = look.found->ticket;
            if (earlier.text != now.text || earlier.internal != now.internal) {
                // The conversation shows the earlier one; the text being written stays.
                _apply(*updated, selectedBefore);
                throw EarlierTicketReplyError();
            }
        }
    }
    if (!updated) {
        QCoro::Task<SupportTicket> request = AdminRequests::replyToTicket(
            _state.api(), ticket, std::move(text), internal, _state.timings());
        try {
            updated = co_await std::move(request);
        } catch (const TicketReplyUnknownError &) {
            if (self) {
                _unknownReplies.insert(ticket.id, now);
            }
            throw;
        }
        if (!self) {
            co_return *updated;
        }
    }
    _apply(*updated, selectedBefore);
    co_return *updated;
}

void AdminSupportTab::_apply(const SupportTicket &updated, std::optional<qint64> selectedBefore)
{
    QList<SupportTicket> tickets = _list->records<SupportTicket>();
    for (SupportTicket &t : tickets) {
        if (t.id == updated.id) {
            t = updated;
        }
    }
    // The updated ticket becomes the selection, unless another ticket was opened while the
    // update was on its way: the shown ticket (and its draft) never changes under the user.
    if (_selectedId == selectedBefore) {
        _selectedId = updated.id;
    }
    _list->setRecords(tickets);
    if (_page && _detail && _detail->ticket().id == updated.id) {
        _detail->setTicket(updated);
    }
}

QWidget *makeSupportTab(AdminScreen &screen)
{
    return new AdminSupportTab(screen.state());
}

#include "moc_admin_support_tab.cpp"
