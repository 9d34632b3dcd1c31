/*
 * Carries a company document from the user to the server and from the server to the screen. upload
 * asks for type, expiry and file in turn, where each question can end the flow, and then passes
 * the bytes to the store; preview downloads the bytes and hands them to a DocumentPreviewBody in a
 * sheet. The flows are coroutines, so the context widget may be destroyed during a wait. A
 * QPointer after the questions and Outcome::gone() after the requests keep them from touching it
 * afterwards.
 */
#include "features/settings/document_flows.h"

#include "base/errors.h"
#include "base/tasks.h"
#include "core/api/api_client.h"
#include "core/state/app_state.h"
#include "features/settings/account_rules.h"
#include "features/settings/settings_requests.h"
#include "l10n/app_localizations.h"
#include "shared/preview_sheet.h"
#include "ui/date_picker_dialog.h"
#include "ui/icon.h"
#include "ui/image_viewer.h"
#include "ui/list_tile.h"
#include "ui/overlay_host.h"
#include "ui/pdf_viewer.h"
#include "ui/system_file_dialogs.h"
#include "ui/text_label.h"

#include <QBoxLayout>
#include <QBuffer>
#include <QImageReader>
#include <QPointer>

// The viewer is chosen from the document's own data, not by looking into the bytes; when there is
// no preview kind, the bytes stay unused and a row with the title takes their place.
DocumentPreviewBody::DocumentPreviewBody(const CompanyDocument &document, const QByteArray &bytes,
                                         QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("document-preview"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    switch (Account::previewKind(document)) {
    case Account::PreviewKind::pdf: {
        auto *viewer = new PdfViewer;
        viewer->setObjectName(QStringLiteral("document-preview-pdf"));
        viewer->load(bytes);
        layout->addWidget(viewer);
        break;
    }
    case Account::PreviewKind::image: {
        auto *viewer = new ImageViewer;
        viewer->setObjectName(QStringLiteral("document-preview-image"));
        viewer->setZoomRange(0.5, 5.0);
        QBuffer buffer;
        // The buffer may be local because read() below decodes the picture before the block ends;
        // the viewer gets a finished image, or a null one if the bytes could not be decoded.
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        // Photos often store their rotation as metadata; without this they would show sideways.
        reader.setAutoTransform(true);
        viewer->setImage(reader.read());
        layout->addWidget(viewer);
        break;
    }
    case Account::PreviewKind::none: {
        auto *row =
            new ListTile(Account::previewTitle(document), Account::noPreviewSubtitle(document));
        row->setObjectName(QStringLiteral("document-preview-none"));
        row->setSubtitleWrap(true);
        row->setLeading(new Icon(QStringLiteral("description"), 42));
        row->setMaximumWidth(480);
        // Equal stretches above and below keep the row in the vertical middle.
        layout->addStretch(1);
        layout->addWidget(row, 0, Qt::AlignHCenter);
        layout->addStretch(1);
        break;
    }
    }
}

namespace DocumentFlows {

namespace {
// Not owned: whoever sets it must keep it alive until it is reset and running picks have ended.
FileDialogs *g_dialogs = nullptr;
} // namespace

void setFileDialogs(FileDialogs *dialogs)
{
    g_dialogs = dialogs;
}

QCoro::Task<std::optional<PickedFile>> pickFile(QWidget *context, QString title,
                                                QList<FileFilter> filters)
{
    if (g_dialogs) {
        QCoro::Task<std::optional<PickedFile>> picking =
            g_dialogs->openFile(std::move(title), std::move(filters));
        co_return co_await std::move(picking);
    }
    // Lives in the coroutine frame, so it outlasts the wait for the user's choice.
    SystemFileDialogs dialogs(context);
    QCoro::Task<std::optional<PickedFile>> picking =
        dialogs.openFile(std::move(title), std::move(filters));
    co_return co_await std::move(picking);
}

// The sheet closes with the label of the tapped tile, and upload uses that same text as the
// document type. Closing without a choice gives an invalid QVariant, which becomes nullopt.
QCoro::Task<std::optional<QString>> pickType(QWidget *context, bool subtitles)
{
    auto *sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("document-type-sheet"));
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, 8, 0, 16);
    auto *handle = new QWidget;
    handle->setFixedSize(36, 4);
    handle->setAutoFillBackground(true);
    column->addWidget(handle, 0, Qt::AlignHCenter);
    for (const Account::DocumentType &type : Account::documentTypes()) {
        auto *tile =
            new ListTile(type.label, subtitles && Account::documentTypeNeedsExpiry(type.label)
                                         ? QStringLiteral("Expiry date required")
                                         : QString());
        // Turns a label such as "Tax Form" into document-type-tax-form.
        tile->setObjectName(
            QStringLiteral("document-type-") +
            QString(type.label).replace(QLatin1Char(' '), QLatin1Char('-')).toLower());
        tile->setLeadingIcon(type.icon);
        tile->setClickable(true);
        const QString label = type.label;
        QObject::connect(tile, &ListTile::clicked, sheet, [sheet, label] {
            if (OverlayEntry *entry = OverlayEntry::of(sheet)) {
                entry->close(label);
            }
        });
        column->addWidget(tile);
    }
    QCoro::Task<QVariant> waiting = OverlayHost::of(context)->showBottomSheet(sheet)->result();
    const QVariant answer = co_await std::move(waiting);
    if (!answer.isValid()) {
        co_return std::nullopt;
    }
    co_return answer.toString();
}

QCoro::Task<std::optional<QString>> pickExpiry(QWidget *context)
{
    // Read once, so that the default and both limits count from the same day even around midnight.
    const QDate today = QDate::currentDate();
    DatePickerTexts texts;
    texts.title = QStringLiteral("Document expiry date");
    QCoro::Task<std::optional<QDate>> picking =
        DatePickerDialog::pick(context, today.addDays(365), today, today.addDays(3650), texts);
    const std::optional<QDate> day = co_await std::move(picking);
    if (!day) {
        co_return std::nullopt;
    }
    co_return day->toString(QStringLiteral("yyyy-MM-dd"));
}

// state is only referenced across the waits, so it must outlive the flow, while replaces is a copy
// held by the coroutine. A replacement takes over the old type and sends the old id along, but its
// expiry is asked for anew.
QCoro::Task<void> upload(AppState &state, QWidget *context, std::optional<CompanyDocument> replaces,
                         bool typeSubtitles, std::function<void(bool)> setUploading)
{
    QPointer<QWidget> self(context);
    QString type;
    if (replaces) {
        type = replaces->documentType;
    } else {
        QCoro::Task<std::optional<QString>> typing = pickType(context, typeSubtitles);
        const std::optional<QString> chosen = co_await std::move(typing);
        // Checked before the next use of context, which would dangle if the page closed while the
        // sheet was open.
        if (!self || !chosen) {
            co_return;
        }
        type = *chosen;
    }
    std::optional<QString> expiry;
    if (Account::documentTypeNeedsExpiry(type)) {
        QCoro::Task<std::optional<QString>> dating = pickExpiry(context);
        expiry = co_await std::move(dating);
        if (!self || !expiry) {
            co_return;
        }
    }
    QCoro::Task<std::optional<PickedFile>> picking =
        pickFile(context, AppLocalizations::current().chooseADocument(), {});
    const std::optional<PickedFile> file = co_await std::move(picking);
    // An empty file ends the flow silently, just like a cancelled pick.
    if (!self || !file || file->bytes.isEmpty()) {
        co_return;
    }
    // Set only once nothing is left to ask, so that the early returns above need no reset.
    setUploading(true);
    QCoro::Task<void> sending = state.uploadCompanyDocument(
        type, expiry, replaces ? std::optional<qint64>(replaces->id) : std::nullopt,
        ApiUpload{QStringLiteral("document"), file->name, file->bytes});
    const Outcome<void> sent = co_await attempt(context, std::move(sending));
    if (sent.gone()) {
        co_return;
    }
    OverlayHost::of(context)->showSnackBar(sent.failed() ? sent.error()
                                           : replaces    ? QStringLiteral("Replacement submitted.")
                                                         : QStringLiteral("Document uploaded."));
    setUploading(false);
}

QCoro::Task<void> preview(AppState &state, QWidget *context, CompanyDocument document)
{
    QCoro::Task<QByteArray> download = SettingsRequests::companyDocument(state.api(), document);
    const Outcome<QByteArray> bytes = co_await attempt(context, std::move(download));
    // Tested before failed(), since even the error message needs a living context.
    if (bytes.gone()) {
        co_return;
    }
    if (bytes.failed()) {
        OverlayHost::of(context)->showSnackBar(bytes.error());
        co_return;
    }
    QCoro::Task<QVariant> showing = showPreviewSheet(new DocumentPreviewBody(document, *bytes),
                                                     context, Account::previewTitle(document));
    co_await std::move(showing);
}

} // namespace DocumentFlows

#include "moc_document_flows.cpp"
