#pragma once

// The header row of the open conversation in the two-pane layout and the board's side
// panel: at its start the other participant's initials (two panes) or a back arrow to the
// list (side panel), the chat's title and subtitle, then the in-chat search toggle, the
// chat actions menu and, in the side panel, the close button.

#include "core/models/chat_models.h"
#include "ui/themed_widget.h"

class Avatar;
class ChatActionsMenu;
class IconButton;
class TextLabel;

class ConversationHeader : public ThemedWidget
{
    Q_OBJECT
public:
    // The initials' circle of the two-pane header.
    static constexpr int kAvatarRadius = 20;
    static constexpr QRgb kAvatarColor = AppColors::kBrand;

    // `sidePanel`: the back arrow instead of the initials; `closable`: a close button.
    ConversationHeader(bool sidePanel, bool closable, QWidget *parent = nullptr);

    void bind(const ChatRoom &room, const UserProfile &other);
    void retranslate();

    QString title() const;
    QString subtitle() const;
    QString initials() const;
    ChatActionsMenu *actionsMenu() const { return _menu; }
    IconButton *searchButton() const { return _search; }
    IconButton *backButton() const { return _back; }
    IconButton *closeButton() const { return _close; }

signals:
    void backRequested();
    void searchToggleRequested();
    void closeRequested();

private:
    Avatar *_avatar = nullptr;
    IconButton *_back = nullptr;
    TextLabel *_title;
    TextLabel *_subtitle;
    IconButton *_search;
    ChatActionsMenu *_menu;
    IconButton *_close = nullptr;
};
