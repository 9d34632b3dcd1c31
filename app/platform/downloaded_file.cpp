#include "platform/downloaded_file.h"

#include <QRegularExpression>

QString safeFilename(const QString &name)
{
    QString cleaned = name.trimmed();
    if (cleaned.isEmpty()) {
        cleaned = QStringLiteral("download");
    }
    // Control characters and DEL are refused too.
    static const QRegularExpression refused(QStringLiteral(R"([\\/:*?"<>|\x00-\x1F\x7F]+)"));
    cleaned.replace(refused, QStringLiteral("_"));
    // "." and ".." name the folder itself and its parent, not a file in it.
    if (cleaned == QLatin1String(".") || cleaned == QLatin1String("..")) {
        cleaned = QStringLiteral("download");
    }
    return cleaned;
}

QCoro::Task<bool> saveDownloadedFile(FileDialogs &dialogs, QByteArray bytes, QString fileName)
{
    const QList<FileFilter> anyType{{QStringLiteral("All files"), {QStringLiteral("*")}}};
    QCoro::Task<std::optional<QString>> saving =
        dialogs.saveFile(QStringLiteral("Save file"), safeFilename(fileName), bytes, anyType);
    const std::optional<QString> path = co_await saving;
    co_return path.has_value();
}
