#pragma once

// The console's record dialogs: the report review, the audit entry, the verification of a
// user's company, the companies' verification dialog and the document preview sheet.

#include "features/admin/admin_rules.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <functional>
#include <optional>

class QWidget;

class TextLabel;

// The error line under a dialog's fields: hidden until a refused request fills it.
TextLabel *makeDialogFailureLine(const QString &objectName);

// The review's status ("dismissed", "reviewing", "resolved") is sent by `send` while the
// dialog stays open; the status that was taken, or empty for Close.
QCoro::Task<QString> showReportReviewDialog(QWidget *context, AdminReport report,
                                            std::function<QCoro::Task<void>(QString)> send);
QCoro::Task<void> showAuditEntryDialog(QWidget *context, AuditEntry entry);

struct AdminVerification
{
    QString level;
    QString status;
    QString reason;
};
// Sends the chosen verification while its dialog stays open (a throw keeps it open).
using AdminVerificationSend = std::function<QCoro::Task<void>(AdminVerification)>;
// The users tab's dialog: level and status of the user's company; the answer that was sent.
QCoro::Task<std::optional<AdminVerification>>
askUserCompanyVerification(QWidget *context, Company company, AdminVerificationSend send);
// The companies tab's dialog: level, status and, for "rejected", a reason of 5 characters.
QCoro::Task<std::optional<AdminVerification>>
askCompanyVerification(QWidget *context, AdminCompany company, AdminVerificationSend send);

// The preview body of a document's bytes (PDF viewer, zoomable picture or a note).
QWidget *makeDocumentPreview(const AdminVerificationDocument &document, const QByteArray &bytes);
// Decodes a picture under an allocation limit: a picture too large to decode gives a null image.
QImage decodeLimitedImage(const QByteArray &bytes, int allocationLimitMb = 128);
// The sheet; its answer is "approve", "reject" or empty.
QCoro::Task<QString> showDocumentPreview(QWidget *context, AdminVerificationDocument document,
                                         QByteArray bytes);
