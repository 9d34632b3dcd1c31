#pragma once

// One ticket in the console's support tab: a header with the ticket, its priority and status
// drop-downs (in one row from 720 px, else in a second row), the conversation with internal
// notes and the staff's own replies on the right, and the composer with the "Internal note"
// switch.
//
// The composer's text and switch belong to the shown ticket: they live in the tab's
// TicketDrafts, so showing another ticket (setTicket) shows that ticket's draft, and a reply
// goes to the ticket it was written for even when another ticket is shown when it completes.
// A drop-down change the server refuses goes back to the ticket's value.

#include "base/json.h"
#include "core/models/support_models.h"
#include "features/admin/admin_support_rules.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class DropdownField;
class Icon;
class IconButton;
class ScrollArea;
class Switch;
class TextField;
class TextLabel;
class QVBoxLayout;

class AdminTicketDetail : public QWidget
{
    Q_OBJECT
public:
    // Sends the body as an update of the ticket; completes with the updated ticket, throws on
    // failure.
    using UpdateHandler = std::function<QCoro::Task<SupportTicket>(SupportTicket, Json::Object)>;
    // Sends a reply (or, internal, a note) to the ticket; completes with the updated ticket,
    // throws on failure.
    using ReplyHandler = std::function<QCoro::Task<SupportTicket>(SupportTicket, QString, bool)>;

    AdminTicketDetail(SupportTicket ticket, std::optional<qint64> staffId,
                      Admin::TicketDrafts &drafts, UpdateHandler onUpdate, ReplyHandler onReply,
                      std::function<void()> onBack = {}, QWidget *parent = nullptr);

    const SupportTicket &ticket() const { return _ticket; }
    // The back arrow's action; none hides the arrow (beside the list there is nothing to
    // go back from).
    void setOnBack(std::function<void()> onBack);
    // Shows the ticket (the same one updated, or another one with its own draft).
    void setTicket(const SupportTicket &ticket);

    DropdownField *priorityField() const { return _priority; }
    DropdownField *statusField() const { return _status; }
    TextField *composer() const { return _composer; }
    Switch *internalSwitch() const { return _internal; }
    IconButton *sendButton() const { return _send; }
    // Whether the header's drop-downs stand in the ticket's row.
    bool isOneRowHeader() const;

    QCoro::Task<void> send();

private:
    void _showTicket();
    void _showDraft();
    void _updateSending();
    void _updateHint();
    QCoro::Task<void> _change(QString field, QString value);

    SupportTicket _ticket;
    std::optional<qint64> _staffId;
    Admin::TicketDrafts &_drafts;
    UpdateHandler _onUpdate;
    ReplyHandler _onReply;
    std::function<void()> _onBack;
    QWidget *_header;
    IconButton *_back;
    Icon *_statusIcon;
    TextLabel *_subject;
    TextLabel *_line;
    DropdownField *_priority;
    DropdownField *_status;
    ScrollArea *_scroll;
    Switch *_internal;
    TextField *_composer;
    QWidget *_composerPanel;
    IconButton *_send;
    bool _showingDraft = false;
};
