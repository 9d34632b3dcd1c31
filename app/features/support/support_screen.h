#pragma once

// The user's support tickets. Wide (not compact and a window of 820 px or more): the ticket
// list and the selected ticket's conversation side by side. Narrow: the list, and the
// conversation as a page of its own. The screen reads tickets from the server itself; a
// reply or a new ticket reloads them. A reply being written is kept per ticket.

#include "core/models/support_models.h"
#include "features/support/new_ticket_dialog.h"
#include "features/support/ticket_conversation.h"
#include "shared/settings_adaptive.h"
#include "ui/focus_keeper.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <functional>
#include <memory>
#include <optional>

class AppState;
class FileDialogs;
class IconButton;
class QVBoxLayout;

class SupportScreen : public ThemedWidget, public SettingsAdaptive
{
    Q_OBJECT
public:
    static constexpr int kWideMinWidth = 820;
    static constexpr int kListWidth = 390;

    // Without file dialogs the desktop's own are used.
    SupportScreen(AppState &state, std::function<void()> onBack, bool compact,
                  FileDialogs *files = nullptr, QWidget *parent = nullptr);
    ~SupportScreen() override;

    // Narrow, with a ticket open: back to the list.
    bool goBack() override;
    void setCompact(bool compact) override;
    bool isWide() const;
    bool isLoading() const { return _loading; }
    const std::optional<QString> &error() const { return _error; }
    const QList<SupportTicket> &tickets() const { return _tickets; }
    std::optional<qint64> selectedTicketId() const { return _selectedTicketId; }
    // The ticket whose conversation is shown, if it is in the list.
    const SupportTicket *selected() const;
    void selectTicket(std::optional<qint64> id);

    QCoro::Task<void> load();
    QCoro::Task<void> createTicket();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _render();
    QWidget *_appBar(const QString &title, bool withActions, std::function<void()> onBack,
                     bool backTooltip);
    QWidget *_ticketList();
    QWidget *_ticketRow(const SupportTicket &ticket);
    QWidget *_empty(bool withButton);
    QWidget *_conversation(const SupportTicket &ticket);
    QWidget *_narrowConversationPage(const SupportTicket &ticket);
    QCoro::Task<void> _reply(SupportTicket ticket, QString text, std::optional<ApiUpload> upload);
    QCoro::Task<std::optional<qint64>> _sendTicket(NewTicketResult result);
    QCoro::Task<void> _openAttachment(SupportMessage message);
    void _placeFab();

    AppState &_state;
    std::function<void()> _onBack;
    bool _compact;
    FileDialogs *_files;
    std::unique_ptr<FileDialogs> _ownFiles;
    QList<SupportTicket> _tickets;
    std::optional<qint64> _selectedTicketId;
    // Where the keyboard was when a ticket took the narrow list's place: it goes back there
    // when the ticket closes.
    FocusKeeper _opener;
    // The ticket the list's rows were last tinted for (their fades start there).
    std::optional<qint64> _tintedTicketId;
    bool _loading = true;
    std::optional<QString> _error;
    quint64 _loads = 0;
    bool _lastWide = false;
    QHash<qint64, ReplyDraft> _drafts;
    // Sends whose outcome stayed unknown (a reply per ticket, a new ticket): the next send of
    // the same kind looks for them first, against what was known before them.
    QHash<qint64, SentReply> _unknownReplies;
    std::optional<SentTicket> _unknownTicket;
    QVBoxLayout *_layout;
    QWidget *_body = nullptr;
    IconButton *_fab = nullptr;
};
