#include "platform/downloaded_file.h"

#include <QRegularExpression>

QString safeFilename(const QString &name)
{
    QString cleaned = name.trimmed();
    if (cleaned.isEmpty()) {
        cleaned = QStringLiteral("download");
    }
    static const QRegularExpression refused(QStringLiteral(R"([\\/:*?"<>|]+)"));
    cleaned.replace(refused, QStringLiteral("_"));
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
