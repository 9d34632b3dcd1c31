#pragma once

// The app's home while the signed-in user must set a new password (after an administrator
// recovered the account): two password fields, the save button and sign-out, nothing
// else. Saving runs the store's updatePassword; once "/me" no longer asks for a reset, the
// root replaces this screen by the shell.

#include "ui/themed_widget.h"

#include <QCoro/QCoroTask>
#include <optional>

class AppState;
class Button;
class TextField;
class TextLabel;

class ForcedPasswordResetScreen : public ThemedWidget
{
    Q_OBJECT
public:
    static constexpr int kCardMaxWidth = 460;

    explicit ForcedPasswordResetScreen(AppState &state, QWidget *parent = nullptr);

    bool saving() const { return _saving; }
    const std::optional<QString> &error() const { return _error; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<void> _save();
    void _logOut();
    void _retranslate();
    void _rebuild();

    AppState &_state;
    bool _saving = false;
    std::optional<QString> _error;

    TextLabel *_title;
    TextLabel *_explanation;
    TextField *_password;
    TextField *_confirm;
    TextLabel *_errorLine;
    Button *_saveButton;
    Button *_logOutButton;
};
