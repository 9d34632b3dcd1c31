/*
 * Builds the form for a new support ticket and runs its two asynchronous actions, picking a file
 * and sending the ticket. The fields hold their own values and _attachment holds the picked file;
 * result() gathers them into one NewTicketResult, or none. The form's check asks result() first,
 * and _create() relies on that when it takes the value out without a test. Each action finds out
 * after its wait whether the dialog still exists before it touches a member.
 */
#include "features/support/new_ticket_dialog.h"

#include "base/errors.h"
#include "base/tasks.h"
#include "features/support/support_rules.h"
#include "l10n/app_localizations.h"
#include "platform/file_dialogs.h"
#include "ui/button.h"
#include "ui/control.h"
#include "ui/dropdown_field.h"
#include "ui/icon.h"
#include "ui/icon_button.h"
#include "ui/overlay_host.h"
#include "ui/text_field.h"
#include "ui/text_label.h"

#include <QBoxLayout>
#include <QPointer>

namespace {

// Keeps the code as the option's value and uses codeAsTitle() for the text, so setValue() and
// result() deal in codes and not in titles.
QList<DropdownField::Option> optionsOf(const QStringList &values)
{
    QList<DropdownField::Option> out;
    for (const QString &v : values) {
        out.append({v, codeAsTitle(v), {}});
    }
    return out;
}

// The "Attach a file" row: a tap picks a file.
class FileRow : public Control
{
public:
    FileRow() { setObjectName(QStringLiteral("support-new-ticket-file")); }
};

} // namespace

// Built once at the first call, so the returned reference stays valid. The constructor preselects
// technical, which therefore has to remain in the list.
const QStringList &NewTicketDialog::categories()
{
    static const QStringList values{QStringLiteral("account"), QStringLiteral("verification"),
                                    QStringLiteral("billing"), QStringLiteral("technical"),
                                    QStringLiteral("safety"),  QStringLiteral("other")};
    return values;
}

// Lives as long as the categories do; here the preselected code that has to remain is normal.
const QStringList &NewTicketDialog::priorities()
{
    static const QStringList values{QStringLiteral("low"), QStringLiteral("normal"),
                                    QStringLiteral("high"), QStringLiteral("urgent")};
    return values;
}

// files is kept by reference and must outlive the dialog. An empty submit is accepted, but the
// check then holds every submission back.
NewTicketDialog::NewTicketDialog(FileDialogs &files, Submit submit, QWidget *parent)
    : FormDialog(QStringLiteral("New support ticket"), parent), _files(files),
      _submit(std::move(submit))
{
    setObjectName(QStringLiteral("support-new-ticket-dialog"));
    auto *body = new QWidget;
    body->setMinimumWidth(480);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(12);
    _subject = new TextField(QStringLiteral("Subject"));
    _subject->setObjectName(QStringLiteral("support-new-ticket-subject"));
    column->addWidget(_subject);

    auto *choices = new QHBoxLayout;
    choices->setSpacing(10);
    _category = new DropdownField(QStringLiteral("Category"));
    _category->setObjectName(QStringLiteral("support-new-ticket-category"));
    _category->setOptions(optionsOf(categories()));
    _category->setValue(QStringLiteral("technical"));
    _priority = new DropdownField(QStringLiteral("Priority"));
    _priority->setObjectName(QStringLiteral("support-new-ticket-priority"));
    _priority->setOptions(optionsOf(priorities()));
    _priority->setValue(QStringLiteral("normal"));
    choices->addWidget(_category, 1);
    choices->addWidget(_priority, 1);
    column->addLayout(choices);

    _message = new TextField(QStringLiteral("Describe the problem"));
    _message->setObjectName(QStringLiteral("support-new-ticket-message"));
    _message->setMultiLine(5, 8);
    column->addWidget(_message);

    auto *fileRow = new FileRow;
    auto *row = new QHBoxLayout(fileRow);
    row->setContentsMargins(4, 4, 0, 4);
    row->setSpacing(10);
    row->addWidget(new Icon(QStringLiteral("attach_file"), 20, ColorRole::onSurfaceVariant));
    _fileName = new TextLabel(QString(), TextRole::bodyMedium);
    _fileName->setObjectName(QStringLiteral("support-new-ticket-file-name"));
    _fileName->setElided(true);
    row->addWidget(_fileName, 1);
    auto *drop = new IconButton(QStringLiteral("close"));
    drop->setObjectName(QStringLiteral("support-new-ticket-file-drop"));
    drop->setToolTip(AppLocalizations::current().removeAttachment());
    drop->setButtonSize(IconButton::Size::small);
    _dropFile = drop;
    connect(drop, &IconButton::clicked, this, [this] { _setAttachment(std::nullopt); });
    row->addWidget(drop);
    connect(fileRow, &Control::clicked, this, [this] { _pickFile(); });
    column->addWidget(fileRow);
    setBody(body);
    errorLabel()->setObjectName(QStringLiteral("support-new-ticket-error"));
    setSnackOnFailure(false);

    connect(_subject, &TextField::textChanged, this, &FormDialog::markChanged);
    connect(_message, &TextField::textChanged, this, &FormDialog::markChanged);
    watch(_category);
    watch(_priority);

    addCancelAction(QStringLiteral("Cancel"));
    // Without a subject and a description the button does nothing.
    setCheck([this]() -> std::optional<QString> {
        // The two answers differ: an empty text stops the submission without a message, while
        // nullopt lets it through. _submit is tested here because _create() calls it without
        // looking.
        if (!result() || !_submit) {
            return QString();
        }
        return std::nullopt;
    });
    // A qint64 zero, the same type and value that _create() answers with when no id is known.
    _createButton = addSubmitAction(QStringLiteral("Create ticket"), Button::Kind::filled,
                                    QVariant::fromValue(qint64(0)), [this] { return _create(); });
    _createButton->setObjectName(QStringLiteral("support-new-ticket-create"));
    // Brings the file row into its empty state, with the prompt as its text and no remove button.
    // A nullopt does not mark the form as changed, so this leaves a new dialog untouched.
    _setAttachment(std::nullopt);
}

// Emptiness is judged after trimming, so a subject of spaces alone gives none, and "  Login  " is
// sent as "Login".
std::optional<NewTicketResult> NewTicketDialog::result() const
{
    const QString subject = _subject->text().trimmed();
    const QString message = _message->text().trimmed();
    if (subject.isEmpty() || message.isEmpty()) {
        return std::nullopt;
    }
    return NewTicketResult{subject, _category->value(), _priority->value(), message, _attachment};
}

// Writes _attachment and keeps the label and the remove button in step with it. The parameter has
// been moved from after the first line, so the rest reads the member.
void NewTicketDialog::_setAttachment(std::optional<ApiUpload> attachment)
{
    _attachment = std::move(attachment);
    _fileName->setText(_attachment ? _attachment->filename : QStringLiteral("Attach a file"));
    _dropFile->setVisible(_attachment.has_value());
    if (_attachment) {
        markChanged();
    }
}

// The attachment chosen before stays in place when the dialog fails, when no file is chosen and
// when the file has no bytes; only the failure is shown to the user.
QCoro::Task<void> NewTicketDialog::_pickFile()
{
    QCoro::Task<std::optional<PickedFile>> picking =
        _files.openFile(QStringLiteral("Attach a file"), {});
    const Outcome<std::optional<PickedFile>> picked = co_await attempt(this, std::move(picking));
    // Has to come before showError(), which needs a living dialog.
    if (picked.gone()) {
        co_return;
    }
    if (picked.failed()) {
        showError(picked.error());
        co_return;
    }
    const std::optional<PickedFile> &file = *picked;
    if (!file || file->bytes.isEmpty()) {
        co_return;
    }
    _setAttachment(ApiUpload{QStringLiteral("attachment"), file->name, file->bytes});
}

// Answers with the new id, or 0 when none was named. A failed request throws out of the await, so
// setAnswer() is not reached.
QCoro::Task<void> NewTicketDialog::_create()
{
    // The dialog may be destroyed while the request runs, so nothing of it is used after the await
    // until this pointer has been tested.
    QPointer<NewTicketDialog> self(this);
    // The check let it through: both texts are there.
    QCoro::Task<std::optional<qint64>> sending = _submit(*result());
    const std::optional<qint64> id = co_await std::move(sending);
    if (self) {
        setAnswer(QVariant::fromValue(id.value_or(0)));
    }
}

#include "moc_new_ticket_dialog.cpp"
