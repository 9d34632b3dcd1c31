#include "base/code_labels.h"

#include <QStringList>

QString codeAsTitle(const QString &code)
{
    QStringList words;
    // Empty pieces stay: "a__b" reads "A  B", a leading "_" a leading blank.
    for (const QString &part : code.split(QLatin1Char('_'))) {
        words.append(part.left(1).toUpper() + part.mid(1));
    }
    return words.join(QLatin1Char(' '));
}
