/*
 * Builds and reads the text of desktop entry files and stores it on disk. Writers pass a program
 * path through quotedExec, which ends in escapeValue, and hand the finished bytes to
 * writeIfChanged. Readers go the other way: isDisabled asks value for two keys, and value undoes
 * the string escaping. The functions share no state.
 */
#include "host/platform/desktop_entry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace DesktopEntry {

QString escapeValue(const QString &value)
{
    QString escaped;
    escaped.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '\\':
            escaped += QStringLiteral("\\\\");
            break;
        case '\n':
            escaped += QStringLiteral("\\n");
            break;
        case '\r':
            escaped += QStringLiteral("\\r");
            break;
        case '\t':
            escaped += QStringLiteral("\\t");
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

// Two layers of escaping, the inner one first: /opt/a$b becomes "/opt/a\$b" with its quotes, and
// escapeValue then doubles the backslash, giving "/opt/a\\$b". Swapping the layers would leave the
// inner backslashes single, and a reader's unescaping would eat them.
QString quotedExec(const QString &programPath)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar c : programPath) {
        switch (c.unicode()) {
        case '"':
        case '`':
        case '$':
        case '\\':
            quoted += QLatin1Char('\\');
            quoted += c;
            break;
        case '%':
            quoted += QStringLiteral("%%");
            break;
        default:
            quoted += c;
        }
    }
    quoted += QLatin1Char('"');
    return escapeValue(quoted);
}

// Scans line by line and returns at the first match, so a repeated key yields its first value. An
// empty result can mean a missing key or an empty value.
QString value(const QByteArray &entry, const QString &key)
{
    bool inMainGroup = false;
    const QList<QByteArray> lines = entry.split('\n');
    for (const QByteArray &raw : lines) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Any other group header ends the main group, so a key of the same name in a later
            // group is not picked up.
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMainGroup || line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // The first "=" splits the line, so a value may itself contain "="; 0 means an empty key
        // and -1 no "=" at all.
        if (equals <= 0 || line.first(equals).trimmed() != key) {
            continue;
        }
        const QString stored = line.mid(equals + 1).trimmed();
        QString unescaped;
        for (qsizetype i = 0; i < stored.size(); ++i) {
            if (stored.at(i) == QLatin1Char('\\') && i + 1 < stored.size()) {
                // Taking both characters at once keeps an escaped backslash from joining what
                // follows: two backslashes and an n give one backslash and an n, not a line break.
                // A lone backslash at the end is kept.
                const QChar next = stored.at(++i);
                unescaped += next == QLatin1Char('n')   ? QChar('\n')
                             : next == QLatin1Char('t') ? QChar('\t')
                             : next == QLatin1Char('r') ? QChar('\r')
                             : next == QLatin1Char('s') ? QChar(' ')
                                                        : next;
            } else {
                unescaped += stored.at(i);
            }
        }
        return unescaped;
    }
    return {};
}

bool isDisabled(const QByteArray &entry)
{
    // A missing key reads as empty and matches neither word, so an entry without these keys counts
    // as enabled.
    return value(entry, QStringLiteral("Hidden"))
                   .compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
           value(entry, QStringLiteral("X-GNOME-Autostart-enabled"))
                   .compare(QLatin1String("false"), Qt::CaseInsensitive) == 0;
}

bool writeIfChanged(const QString &path, const QByteArray &bytes)
{
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == bytes) {
        return true;
    }
    existing.close();
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    // The result needs no check here: QSaveFile remembers a write error, and commit then fails and
    // leaves the old file in place.
    file.write(bytes);
    return file.commit();
}

} // namespace DesktopEntry
