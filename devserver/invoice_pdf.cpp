/*
 * Builds a one-page PDF in memory: pdfText escapes each string, document places the strings in a
 * content stream, wraps that in five numbered objects and ends with a table of their byte offsets.
 */
#include "devserver/invoice_pdf.h"

#include <QList>

namespace InvoicePdf {

namespace {

QByteArray pdfText(const QString &text)
{
    QByteArray out;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Control characters become "?" too, so a line break inside a title cannot reach the PDF
        // string.
        const char ch = u < 0x20 || u > 0xFF ? '?' : char(u);
        if (ch == '(' || ch == ')' || ch == '\\') {
            out += '\\';
        }
        out += ch;
    }
    return out;
}

} // namespace

QByteArray document(const QString &title, const QStringList &lines)
{
    QByteArray content = "BT\n/F1 20 Tf\n56 780 Td\n(" + pdfText(title) + ") Tj\n/F1 11 Tf\n";
    for (const QString &line : lines) {
        content += "0 -20 Td\n(" + pdfText(line) + ") Tj\n";
    }
    content += "ET\n";

    // The position in this list fixes the object number: index 0 is written as object 1, so
    // references such as "5 0 R" break if entries are reordered.
    const QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R "
        ">> >> /Contents 5 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content +
            "endstream",
    };
    QByteArray pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended; the header is 15 bytes, so object 1 is listed as
        // 0000000015.
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects.at(i) + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets) {
        // Each table entry must be exactly 20 bytes, hence the padding and the space before the
        // line break.
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    }
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

} // namespace InvoicePdf
