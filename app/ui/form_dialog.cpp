/*
 * Runs the dialog's requests as coroutines. Button clicks, Return and pressPrimaryAction() meet in
 * submit(), which runs the check, holds the dialog through _setRunning(), awaits the request and
 * then closes or shows the failure. runInPlace() shares that hold but leaves closing and errors to
 * its caller. The _changed and _running flags together decide whether the overlay entry can be
 * dismissed. The dialog may be deleted while a request is awaited, so the code after such an await
 * checks a QPointer before it touches members.
 */
#include "ui/form_dialog.h"

#include "base/errors.h"
#include "ui/dropdown_field.h"
#include "ui/overlay_host.h"
#include "ui/switch.h"
#include "ui/text_field.h"
#include "ui/text_label.h"

#include <QKeyEvent>
#include <QTextEdit>

FormDialog::FormDialog(const QString &title, QWidget *parent) : DialogCard(title, parent)
{
    _error = new TextLabel({}, TextRole::bodyMedium, ColorRole::error);
    _error->setObjectName(QStringLiteral("formDialogError"));
    _error->setWordWrap(true);
    _error->hide();
    addBelowBody(_error);
}

Button *FormDialog::addSubmitAction(const QString &label, Button::Kind kind, const QVariant &answer,
                                    Request request)
{
    Button *button = addButton(label, kind);
    _submits.append({button, answer, std::move(request)});
    // The task submit() returns is dropped: a QCoro task starts at once and runs on without its
    // handle.
    connect(button, &Button::clicked, this, [this, button] { submit(button); });
    return button;
}

void FormDialog::watch(TextField *field)
{
    watch(field, !field->isMultiLine());
}

void FormDialog::watch(TextField *field, bool returnSubmits)
{
    connect(field, &TextField::textEdited, this, &FormDialog::markChanged);
    field->setReturnSubmitsDialog(returnSubmits);
    if (!returnSubmits) {
        return;
    }
    // A multi-line edit takes Return as a new line, so the filter has to catch the key before the
    // edit sees it.
    if (field->isMultiLine()) {
        field->textEdit()->installEventFilter(this);
    } else {
        connect(field, &TextField::submitted, this, &FormDialog::_submitDefault);
    }
}

void FormDialog::pressPrimaryAction()
{
    if (_submits.isEmpty()) {
        DialogCard::pressPrimaryAction();
    } else {
        _submitDefault();
    }
}

void FormDialog::_submitDefault()
{
    if (!_submits.isEmpty() && _submits.last().button) {
        submit(_submits.last().button);
    }
}

bool FormDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            !(key->modifiers() & Qt::ShiftModifier)) {
            _submitDefault();
            // Consumed even when submit() refuses, for instance during a running request, so a
            // plain Return does not add a line break here.
            return true;
        }
    }
    return DialogCard::eventFilter(watched, event);
}

void FormDialog::watch(DropdownField *field)
{
    connect(field, &DropdownField::valueChanged, this, &FormDialog::markChanged);
}

void FormDialog::watch(Switch *field)
{
    connect(field, &Switch::toggled, this, &FormDialog::markChanged);
}

void FormDialog::markChanged()
{
    _changed = true;
    _updateDismissible();
}

void FormDialog::_updateDismissible()
{
    if (OverlayEntry *entry = OverlayEntry::of(this)) {
        entry->setDismissible(!_changed && !_running);
    }
}

QString FormDialog::failureText() const
{
    // isVisibleTo() asks about the label's state within the dialog, so the text is found even
    // while the dialog itself is hidden.
    return _error->isVisibleTo(this) ? _error->text() : QString();
}

void FormDialog::showError(const QString &text)
{
    _error->setText(text);
    _error->setVisible(!text.isEmpty());
    updateGeometry();
}

void FormDialog::clearError()
{
    _error->hide();
    _error->clear();
}

void FormDialog::_setRunning(bool running, Button *busy)
{
    _running = running;
    if (running) {
        _paused.clear();
        // Only buttons that are direct children are paused, each with its state: one that was
        // disabled before is stored as false and stays disabled afterwards.
        for (Button *b : findChildren<Button *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (b != busy) {
                _paused.append({b, b->isEnabled()});
                b->setEnabled(false);
            }
        }
        if (busy) {
            busy->setBusy(true);
        }
    } else {
        if (busy) {
            busy->setBusy(false);
        }
        for (const auto &[b, enabled] : std::as_const(_paused)) {
            // A button may have been deleted while the request ran.
            if (b) {
                b->setEnabled(enabled);
            }
        }
        _paused.clear();
    }
    _updateDismissible();
    emit runningChanged(running);
}

QCoro::Task<void> FormDialog::submit(Button *action)
{
    QPointer<FormDialog> self(this);
    QPointer<Button> button(action);
    if (_running || !action || !action->isEnabled()) {
        co_return;
    }
    const auto found = std::find_if(_submits.cbegin(), _submits.cend(),
                                    [action](const Submit &s) { return s.button == action; });
    if (found == _submits.cend()) {
        co_return;
    }
    // Copied into the coroutine frame, so the callable and its captures outlive the dialog and its
    // _submits list during the await.
    const Request request = found->request;
    // Set before the request starts, so a setAnswer() made by the request wins.
    _answer = found->answer;
    if (_check) {
        if (const std::optional<QString> problem = _check()) {
            showError(*problem);
            if (_snackOnFailure && !problem->isEmpty()) {
                _snackShown.append(*problem);
                OverlayHost::of(this)->showSnackBar(*problem);
            }
            _revealProblem();
            co_return;
        }
    }
    clearError();
    _setRunning(true, action);
    QString failure;
    QString refreshFailure;
    std::exception_ptr error;
    try {
        if (request) {
            QCoro::Task<void> running = request();
            co_await std::move(running);
        }
    } catch (const RefreshAfterActionError &error) {
        // The outer error and failure stay empty, so the flow below takes the success path and
        // closes the dialog.
        refreshFailure = ::errorText(error.cause);
    } catch (...) {
        error = std::current_exception();
        failure = ::errorText(error);
    }
    if (!self) {
        co_return;
    }
    _setRunning(false, button);
    // Asked after the hold is released, so the handler finds the buttons back in their earlier
    // state.
    if (error && _onFailure && _onFailure(error)) {
        co_return;
    }
    if (failure.isEmpty()) {
        // Fetched before close(), after which this dialog may be gone.
        QPointer<QWidget> window = this->window();
        // An earlier failure of this form no longer holds once a later step succeeded.
        if (OverlayHost *host = OverlayHost::of(this);
            host->currentSnackBar() && _snackShown.contains(host->currentSnackBar()->text())) {
            host->hideCurrentSnackBar();
        }
        close(_answer.value_or(QVariant()));
        if (!refreshFailure.isEmpty() && window) {
            OverlayHost::of(window)->showSnackBar(refreshFailure);
        }
        co_return;
    }
    showError(failure);
    if (_snackOnFailure) {
        _snackShown.append(failure);
        OverlayHost::of(this)->showSnackBar(failure);
    }
    _revealProblem();
}

void FormDialog::_revealProblem()
{
    // The first field that says what is wrong, in reading order; without one, the line under
    // the fields. In a form taller than the window either may lie out of view.
    QWidget *first = nullptr;
    QPoint firstAt;
    for (TextField *field : findChildren<TextField *>()) {
        if (!field->hasError() || !field->isVisibleTo(this)) {
            continue;
        }
        const QPoint at = field->mapTo(this, QPoint());
        // Compares y before x: a field at (300, 40) comes before one at (0, 120).
        if (!first || std::pair(at.y(), at.x()) < std::pair(firstAt.y(), firstAt.x())) {
            first = field;
            firstAt = at;
        }
    }
    if (!first && _error->isVisibleTo(this)) {
        first = _error;
    }
    revealInBody(first);
}

QCoro::Task<void> FormDialog::runInPlace(Button *busy, Request request)
{
    if (!request) {
        co_return;
    }
    // The outer call already holds the dialog and releases it at its end. A second
    // _setRunning(true) would clear _paused and record the paused buttons as disabled, losing
    // their earlier state.
    if (_running) {
        co_await request();
        co_return;
    }
    QPointer<FormDialog> self(this);
    QPointer<Button> button(busy);
    _setRunning(true, busy);
    std::exception_ptr failure;
    try {
        QCoro::Task<void> running = request();
        co_await std::move(running);
    } catch (...) {
        // Kept until the hold is released, then thrown on to the caller, even when the dialog is
        // gone.
        failure = std::current_exception();
    }
    if (self) {
        _setRunning(false, button);
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QCoro::Task<QVariant> FormDialog::exec(QWidget *context, int maxWidth)
{
    OverlayEntry *entry = OverlayHost::of(context)->showDialog(this, true, maxWidth);
    // A change marked before the dialog was shown takes effect here, now that showDialog() has
    // given it an entry.
    _updateDismissible();
    QCoro::Task<QVariant> waiting = entry->result();
    const QVariant answer = co_await std::move(waiting);
    co_return answer;
}

#include "moc_form_dialog.cpp"
