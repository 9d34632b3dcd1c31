#pragma once

// The host's text conversions at the engine boundary: texts are UTF-16 inside the host and
// UTF-8 towards the app.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// Up to the first NUL and at most 32767 units; a text that is not valid UTF-16 (an unpaired
// surrogate) gives an empty result rather than a lossy one.
QByteArray toUtf8(QStringView text);
// Up to the first NUL byte; invalid sequences become replacement characters.
QString toUtf16(QByteArrayView utf8);
