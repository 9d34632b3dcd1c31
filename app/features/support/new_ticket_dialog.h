#pragma once

// "New support ticket": subject, category, priority, description and an optional file. The
// dialog sends the ticket itself through the handler it is given, so that a refused or
// failed request leaves it open with what was typed and the error below the fields; while
// the request runs nothing closes it, Cancel included. It closes with the new ticket's id
// (or 0 when the server's answer did not name it) once the server took the ticket.

#include "core/api/api_client.h"
#include "features/support/support_requests.h"
#include "ui/form_dialog.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

class DropdownField;
class FileDialogs;
class TextField;
class TextLabel;
class Button;

class NewTicketDialog : public FormDialog
{
    Q_OBJECT
public:
    // Returns the new ticket's id when the answer names one; throws when the request fails.
    using Submit = std::function<QCoro::Task<std::optional<qint64>>(NewTicketResult)>;

    NewTicketDialog(FileDialogs &files, Submit submit, QWidget *parent = nullptr);

    static const QStringList &categories();
    static const QStringList &priorities();

    // What the fields hold, trimmed; none while the subject or the description is empty.
    std::optional<NewTicketResult> result() const;
    const std::optional<ApiUpload> &attachment() const { return _attachment; }

private:
    QCoro::Task<void> _pickFile();
    QCoro::Task<void> _create();
    void _setAttachment(std::optional<ApiUpload> attachment);

    FileDialogs &_files;
    Submit _submit;
    TextField *_subject;
    DropdownField *_category;
    DropdownField *_priority;
    TextField *_message;
    TextLabel *_fileName;
    QWidget *_dropFile;
    Button *_createButton;
    std::optional<ApiUpload> _attachment;
};
