#include "host/platform/text_conversion.h"

#include <QStringDecoder>

QByteArray toUtf8(QStringView text)
{
    qsizetype length = 0;
    while (length < text.size() && length < 32767 && text.at(length) != QChar(0)) {
        ++length;
    }
    const QStringView used = text.first(length);
    for (qsizetype i = 0; i < used.size(); ++i) {
        const QChar unit = used.at(i);
        if (unit.isHighSurrogate()) {
            if (i + 1 >= used.size() || !used.at(i + 1).isLowSurrogate()) {
                return {};
            }
            ++i;
        } else if (unit.isLowSurrogate()) {
            return {};
        }
    }
    return used.toUtf8();
}

QString toUtf16(QByteArrayView utf8)
{
    const qsizetype nul = utf8.indexOf('\0');
    const QByteArrayView used = nul < 0 ? utf8 : utf8.first(nul);
    return QString::fromUtf8(used);
}
