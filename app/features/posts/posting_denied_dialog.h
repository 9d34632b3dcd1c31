#pragma once

// The dialog that shows the server's refusal of a post. It offers the plans page only when
// the message speaks of a plan, a subscription or a limit and the caller can open it.

#include <QCoro/QCoroTask>
#include <QString>

class QWidget;

namespace PostingDeniedDialog {

// Completes when the dialog closes: true when the user chose Plans and billing.
QCoro::Task<bool> show(QWidget *context, QString message, bool canOpenBilling);

} // namespace PostingDeniedDialog
