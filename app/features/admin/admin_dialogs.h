#pragma once

// The console's record dialogs: the report review, the audit entry, the verification of a
// user's company, the companies' verification dialog and the document preview sheet.

#include "features/admin/admin_rules.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <optional>

class QWidget;

// The chosen status ("dismissed", "reviewing", "resolved") or empty for Close.
class TextLabel;

// The error line under a dialog's fields: hidden until a refused request fills it.
TextLabel *makeDialogFailureLine(const QString &objectName);

QCoro::Task<QString> showReportReviewDialog(QWidget *context, AdminReport report);
QCoro::Task<void> showAuditEntryDialog(QWidget *context, AuditEntry entry);

struct AdminVerification
{
    QString level;
    QString status;
    QString reason;
};
// The users tab's dialog: level and status of the user's company.
QCoro::Task<std::optional<AdminVerification>> askUserCompanyVerification(QWidget *context,
                                                                         Company company);
// The companies tab's dialog: level, status and, for "rejected", a reason of 5 characters.
QCoro::Task<std::optional<AdminVerification>> askCompanyVerification(QWidget *context,
                                                                     Json::Object company);

// The preview body of a document's bytes (PDF viewer, zoomable picture or a note).
QWidget *makeDocumentPreview(const Admin::VerificationDocument &document, const QByteArray &bytes);
// Decodes a picture under an allocation limit: a picture too large to decode gives a null image.
QImage decodeLimitedImage(const QByteArray &bytes, int allocationLimitMb = 128);
// The sheet; its answer is "approve", "reject" or empty.
QCoro::Task<QString> showDocumentPreview(QWidget *context, Admin::VerificationDocument document,
                                         QByteArray bytes);
