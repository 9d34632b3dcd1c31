#pragma once

// The console's support tab: the staff side of the users' tickets. The ticket list is the
// console's list tab (loading, error with retry, empty text, count and refresh); from a
// 900 px wide window the selected ticket's detail stands beside the 390 px list, on narrower
// windows a ticket opens as a page of its own pushed onto the console's page stack. A resize
// across 900 px moves the open ticket's detail (with its reply) between the two.
//
// Priority and status changes, replies and internal notes are updates of the ticket; the
// server's answer replaces the ticket in the list. The replies being written are kept per
// ticket (TicketDrafts), so a reply never moves to another ticket. A reply whose answer was
// lost is looked for among the tickets before anything else is sent, as the user's own support
// screen does, so that the customer never gets it twice.

#include "core/models/support_models.h"
#include "features/admin/admin_support_rules.h"
#include "features/admin/admin_ticket_detail.h"
#include "shared/ticket_lookup.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <optional>

class AdminListTab;
class AdminScreen;
class AppState;
class Divider;
class AdminTicketPage;
class PageStack;
class QStackedWidget;
class TextLabel;

class AdminSupportTab : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWideMinWidth = 900;
    static constexpr int kListWidth = 390;

    explicit AdminSupportTab(AppState &state, QWidget *parent = nullptr);
    ~AdminSupportTab() override;

    AdminListTab *list() const { return _list; }
    // The narrow window's ticket page on the console's page stack, while it is open.
    AdminTicketPage *ticketPage() const;
    // The ticket's detail (beside the list, or on the ticket page), or null before a ticket
    // was opened.
    AdminTicketDetail *detail() const { return _detail; }
    // The detail of the narrow window's ticket page, while it is open.
    AdminTicketDetail *pageDetail() const;
    QWidget *selectHint() const;
    Admin::TicketDrafts &drafts() { return _drafts; }

    std::optional<qint64> selectedId() const { return _selectedId; }
    std::optional<SupportTicket> selected() const;
    bool isWide() const;

    // What a tap on a ticket card does.
    void openTicket(const SupportTicket &ticket);
    QCoro::Task<SupportTicket> update(SupportTicket ticket, Json::Object body);
    // A reply or an internal note. One whose outcome stayed unknown is looked for at the next
    // send to its ticket before anything is sent: found, it counts as sent; not there, it is
    // sent; still unreadable, nothing is sent.
    QCoro::Task<SupportTicket> reply(SupportTicket ticket, QString text, bool internal);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _select(std::optional<qint64> id);
    void _showSelected();
    void _arrange();
    void _openPage(const SupportTicket &ticket, bool animated);
    // Puts the keyboard on the row of the ticket (scrolled into view); false without one.
    bool _focusRow(qint64 id);
    AdminTicketDetail *_makeDetail(const SupportTicket &ticket);
    // The ticket as the server holds it now, in the list and on the page.
    void _apply(const SupportTicket &updated, std::optional<qint64> selectedBefore);
    PageStack *_navigation() const;

    AppState &_state;
    Admin::TicketDrafts _drafts;
    // Replies whose outcome stayed unknown, per ticket.
    QHash<qint64, SentReply> _unknownReplies;
    QWidget *_root;
    AdminListTab *_list;
    Divider *_divider;
    QStackedWidget *_side;
    TextLabel *_hint;
    QPointer<AdminTicketDetail> _detail;
    QPointer<AdminTicketPage> _page;
    std::optional<qint64> _selectedId;
    bool _lastWide = false;
    bool _keepSelection = false;
};

QWidget *makeSupportTab(AdminScreen &screen);
