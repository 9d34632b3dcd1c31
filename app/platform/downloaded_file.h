#pragma once

// Keeping a file the app downloaded into memory (a chat or support attachment): the user
// picks a place in the save dialog, under a name cleaned of characters that file systems
// refuse. The callers fetch the bytes and show their own confirmation or error.

#include "platform/file_dialogs.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

// The suggested name trimmed, "download" when nothing is left, every run of the characters
// \ / : * ? " < > |, control characters and DEL replaced by one underscore, and "download"
// in place of "." or "..".
QString safeFilename(const QString &name);

// True once the bytes are written; false when the user cancels. A failed write throws
// FileDialogError for the caller to show.
QCoro::Task<bool> saveDownloadedFile(FileDialogs &dialogs, QByteArray bytes, QString fileName);
