#pragma once

// What the verification documents page and the profile share: the preview of a stored
// document, the type sheet, the expiry picker, the file picker, and the upload and preview
// flows. The file picker can be replaced (tests use MemoryFileDialogs).

#include "core/models/user_models.h"
#include "platform/file_dialogs.h"

#include <QCoro/QCoroTask>
#include <QWidget>
#include <functional>
#include <optional>

class AppState;

// A PDF viewer, the picture with pan and zoom, or a row saying there is no preview.
class DocumentPreviewBody : public QWidget
{
    Q_OBJECT
public:
    DocumentPreviewBody(const CompanyDocument &document, const QByteArray &bytes,
                        QWidget *parent = nullptr);
    QSize sizeHint() const override { return {720, 620}; }
};

namespace DocumentFlows {

// The dialogs every file pick goes through; null restores the desktop's.
void setFileDialogs(FileDialogs *dialogs);
QCoro::Task<std::optional<PickedFile>> pickFile(QWidget *context, QString title,
                                                QList<FileFilter> filters);

// The type sheet; none when dismissed. With `subtitles` the types that need an expiry date
// say so.
QCoro::Task<std::optional<QString>> pickType(QWidget *context, bool subtitles);
// "yyyy-MM-dd" of the chosen day (today to today + 3650 days, today + 365 at first); none
// when cancelled.
QCoro::Task<std::optional<QString>> pickExpiry(QWidget *context);

// The whole upload: type (or the replaced document's), expiry where the type needs it,
// file, then the store's upload. `setUploading` is called with true before the upload and
// false after it, while the context still exists. Messages go to the context's snack bar.
QCoro::Task<void> upload(AppState &state, QWidget *context, std::optional<CompanyDocument> replaces,
                         bool typeSubtitles, std::function<void(bool)> setUploading);
// Downloads the document and shows it in a sheet.
QCoro::Task<void> preview(AppState &state, QWidget *context, CompanyDocument document);

} // namespace DocumentFlows
