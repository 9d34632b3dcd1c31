#pragma once

// A small, valid PDF document made at run time: one A4 page with lines of text in
// Helvetica. The stand-in's invoices are served as these bytes.

#include <QByteArray>
#include <QStringList>

namespace InvoicePdf {

// Characters outside Latin-1 are written as "?".
QByteArray document(const QString &title, const QStringList &lines);

} // namespace InvoicePdf
