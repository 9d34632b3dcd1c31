#pragma once

#include <QString>

// A server's code as a title, for the codes the app shows as they come (statuses,
// categories, priorities, plan keys): "_" becomes a blank and every piece's first character is
// upper-cased, the rest kept ("pending_payment" reads "Pending Payment", "a__b" "A  B").
QString codeAsTitle(const QString &code);
