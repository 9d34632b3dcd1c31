#pragma once

// What the messaging and host tests need of StandardValue: a column type for data tables, and
// its text in a failed comparison.

#include "messaging/standard_value.h"

#include <QMetaType>
#include <QTest>

Q_DECLARE_METATYPE(StandardValue)

namespace QTest {
template <> inline char *toString(const StandardValue &value)
{
    return qstrdup(value.debugText().toUtf8().constData());
}
} // namespace QTest
