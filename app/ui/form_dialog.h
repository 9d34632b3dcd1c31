#pragma once

// A dialog that runs its request while it stays open. A submit action (its button, or
// Return in a single-line field) first asks the check, if any, for a problem to show;
// without one it sends the request. While the request runs, the action is busy, every
// other action is disabled and neither Escape nor a press outside closes the dialog, so
// nothing is sent twice and nothing started is left halfway. When the server took it, the
// dialog closes with the action's answer; when it refuses or fails, the dialog stays with
// what was typed and shows the error's text under the fields (and in a snack bar). Once the
// user changed a watched field, a press outside no longer throws the form away.
//
//   auto *dialog = new FormDialog(tr("Ban user"));
//   dialog->setBody(fields);
//   dialog->watch(reason);
//   dialog->addCancelAction(tr("Cancel"));
//   dialog->addSubmitAction(tr("Ban"), Button::Kind::filled, true, [=]() -> QCoro::Task<void> {
//       co_await api.post(path, body(reason->text()));   // a throw keeps the dialog open
//   });
//   const QVariant answer = co_await dialog->exec(this, 468);   // invalid: cancelled
//
// A request that throws RefreshAfterActionError counts as done (the server took it): the
// dialog closes and the refresh's failure shows in the window's snack bar.
//
// A dialog that stays open after its requests (a list with its own create and delete) runs
// them with runInPlace(): the same hold while they run, and their outcome is the caller's.

#include "ui/dialog_card.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <exception>
#include <functional>
#include <optional>

class DropdownField;
class Switch;
class TextField;
class TextLabel;

class FormDialog : public DialogCard
{
    Q_OBJECT
public:
    using Request = std::function<QCoro::Task<void>()>;
    // Why the request is not sent (shown like a refusal; an empty text when the form shows
    // it on its fields), or none to send it.
    using Check = std::function<std::optional<QString>()>;

    explicit FormDialog(const QString &title = {}, QWidget *parent = nullptr);

    // An action that runs request and, once it succeeded, closes the dialog with answer.
    // The latest one added is what Return in a single-line field presses.
    Button *addSubmitAction(const QString &label, Button::Kind kind, const QVariant &answer,
                            Request request);
    void setCheck(Check check) { _check = std::move(check); }

    // A change of these fields makes the form non-dismissible. Return in a text field
    // submits when returnSubmits (by default in single-line fields; Shift+Return still
    // starts a new line in a multi-line one).
    void watch(TextField *field);
    void watch(TextField *field, bool returnSubmits);
    void watch(DropdownField *field);
    void watch(Switch *field);
    void markChanged();
    bool isChanged() const { return _changed; }
    // Return in a single-line field that is not watched presses the latest submit action.
    void pressPrimaryAction() override;

    // Runs the action's request as its button does (nothing when it is disabled or a request
    // is already running).
    QCoro::Task<void> submit(Button *action);
    bool isRunning() const { return _running; }
    // Runs a request that leaves the dialog open when it ends: while it runs, busy (when
    // given) shows its progress, the other actions rest and neither Escape nor a press
    // outside closes the dialog. Completes as the request does, throwing what it threw.
    // Started while another request runs, it adds no hold of its own.
    QCoro::Task<void> runInPlace(Button *busy, Request request);
    // Called by a running request: the answer the dialog closes with when it succeeds,
    // instead of its action's (the result the request read).
    void setAnswer(const QVariant &answer) { _answer = answer; }
    // The error shown under the fields; empty when none.
    QString failureText() const;
    void showError(const QString &text);
    void clearError();
    TextLabel *errorLabel() const { return _error; }
    // Whether a failure also goes to the snack bar (default true).
    void setSnackOnFailure(bool snack) { _snackOnFailure = snack; }
    // A failure this returns true for is the handler's to show (the dialog stays open).
    using FailureHandler = std::function<bool(std::exception_ptr)>;
    void setFailureHandler(FailureHandler handler) { _onFailure = std::move(handler); }

    // Shows the dialog over context's window, at most maxWidth wide (the card's padding
    // included), and completes with the answer of the action that closed it (invalid when
    // cancelled or dismissed).
    QCoro::Task<QVariant> exec(QWidget *context, int maxWidth = 560);

signals:
    void runningChanged(bool running);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Submit
    {
        QPointer<Button> button;
        QVariant answer;
        Request request;
    };
    void _setRunning(bool running, Button *busy);
    void _submitDefault();
    void _updateDismissible();
    // Brings into view what the form says is wrong after a submit.
    void _revealProblem();

    QList<Submit> _submits;
    // The failures this form put in the snack bar.
    QStringList _snackShown;
    std::optional<QVariant> _answer;
    Check _check;
    FailureHandler _onFailure;
    TextLabel *_error;
    bool _changed = false;
    bool _running = false;
    bool _snackOnFailure = true;
    // The enabled state of the other actions before a request disabled them.
    QList<std::pair<QPointer<Button>, bool>> _paused;
};
