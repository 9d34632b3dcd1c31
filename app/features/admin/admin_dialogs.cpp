/*
 * Builds the console's modal dialogs and runs them as coroutines, so a caller awaits one call and
 * gets the answer after the dialog has closed. The review and verification forms pass their
 * request to a send callback, which runs while the dialog is still open. Both verification dialogs
 * share one Save helper; it leaves the sent values in a shared optional that the coroutine reads
 * once exec() has finished. The document preview sends nothing itself: it picks a body by MIME
 * type and returns the word that its approve or reject button passed to the sheet.
 */
#include "features/admin/admin_dialogs.h"

#include "features/admin/admin_cards.h"
#include "shared/preview_sheet.h"
#include "ui/detail_section.h"
#include "ui/dialog_card.h"
#include "ui/dropdown_field.h"
#include "ui/flow_layout.h"
#include "ui/form_dialog.h"
#include "ui/icon.h"
#include "ui/icon_button.h"
#include "ui/image_viewer.h"
#include "ui/overlay_host.h"
#include "ui/pdf_viewer.h"
#include "ui/text_field.h"
#include "ui/text_label.h"

#include <QBoxLayout>
#include <QBuffer>
#include <QImageReader>
#include <QPointer>

namespace {

// Lines keep the order of the given pairs. An empty list still makes a titled section, so a caller
// that wants none must test the list first, as the audit dialog does for its metadata.
DetailSection *section(const QString &title, const Admin::DetailLines &lines)
{
    auto *s = new DetailSection(title);
    for (const auto &[label, value] : lines) {
        s->addLine(label, value);
    }
    return s;
}

// Callers cast layout() of the returned widget to QVBoxLayout with static_cast, so the layout type
// made here must not change without changing them.
QWidget *column()
{
    auto *w = new QWidget;
    auto *v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    return w;
}

// The raw code stays the option's first field in both modes and only the shown text differs, so
// both verification dialogs compare and send the same codes.
QList<DropdownField::Option> codeOptions(const QStringList &codes, bool humanized)
{
    QList<DropdownField::Option> out;
    for (const QString &code : codes) {
        out.append({code, humanized ? Admin::codeAsSentence(code) : code, {}, true});
    }
    return out;
}

// The message type and the attachment's MIME type may be absent or present but empty. Both cases
// are tested, so that neither leaves a blank label in the tile.
QWidget *messageTile(const ReportMessageEvidence &message)
{
    auto *tile = new Card(Card::Kind::outlined);
    tile->setObjectName(QStringLiteral("admin-message-tile"));
    auto *v = new QVBoxLayout(tile);
    v->setContentsMargins(10, 8, 10, 8);
    v->setSpacing(4);
    auto *head = new QWidget;
    auto *flow = new FlowLayout(head, 8, 4);
    flow->setContentsMargins(0, 0, 0, 0);
    auto *sender = new TextLabel(Admin::messageSender(message), TextRole::bodyMedium);
    sender->setWeight(QFont::ExtraBold);
    flow->addWidget(sender);
    auto *date = new TextLabel(Admin::shortDate(message.createdAt), TextRole::bodySmall,
                               ColorRole::mutedText);
    flow->addWidget(date);
    if (message.messageType && !message.messageType->isEmpty()) {
        flow->addWidget(
            new TextLabel(*message.messageType, TextRole::bodySmall, ColorRole::mutedText));
    }
    v->addWidget(head);
    auto *preview = new TextLabel(message.preview());
    preview->setWordWrap(true);
    v->addWidget(preview);
    if (message.attachmentMime && !message.attachmentMime->isEmpty()) {
        v->addWidget(
            new TextLabel(*message.attachmentMime, TextRole::bodySmall, ColorRole::mutedText));
    }
    return tile;
}

} // namespace

// A hidden widget takes no room in a Qt layout, so the fields do not shift until the line is
// shown. It is made without a parent: the caller has to add it to a layout and, on failure, both
// set its text and show it.
TextLabel *makeDialogFailureLine(const QString &objectName)
{
    auto *line = new TextLabel({}, TextRole::bodyMedium);
    line->setObjectName(objectName);
    line->setColorRole(ColorRole::error);
    line->setWordWrap(true);
    line->setVisible(false);
    return line;
}

// The report and the callback are taken by value because the coroutine's frame must own them: the
// caller's copies may be gone while the dialog waits for an answer.
QCoro::Task<QString> showReportReviewDialog(QWidget *context, AdminReport report,
                                            std::function<QCoro::Task<void>(QString)> send)
{
    auto *card = new FormDialog(QStringLiteral("Review report #") + QString::number(report.id));
    card->setObjectName(QStringLiteral("admin-report-dialog"));
    card->setContentWidth(720);
    QWidget *body = column();
    auto *v = static_cast<QVBoxLayout *>(body->layout());
    auto *strip = new AdminChipRow(8, 8);
    strip->setObjectName(QStringLiteral("admin-report-strip"));
    const QStringList chips = Admin::reportStrip(report);
    // The icons are collected apart from the chip texts, so these conditions and their order have
    // to keep step with Admin::reportStrip. A report with a chat room and a truck type but no load
    // reference gives checklist, chat, local_shipping.
    QStringList icons{QStringLiteral("checklist")};
    if (report.chatRoomId) {
        icons.append(QStringLiteral("chat"));
    }
    if (report.loadReference && !report.loadReference->isEmpty()) {
        icons.append(QStringLiteral("inventory_2"));
    }
    if (report.vehicleTruckType && !report.vehicleTruckType->isEmpty()) {
        icons.append(QStringLiteral("local_shipping"));
    }
    strip->setChips(chips, icons);
    v->addWidget(strip);
    v->addWidget(section(QStringLiteral("Report"), Admin::reportLines(report)));
    v->addWidget(section(QStringLiteral("People"), Admin::peopleLines(report)));
    // The linked load and vehicle are optional and are dereferenced only inside their tests; a
    // report without them has no such section at all, unlike the messages below, whose section is
    // always there.
    if (report.evidence.load) {
        v->addWidget(section(QStringLiteral("Linked load evidence"),
                             Admin::postEvidenceLines(*report.evidence.load)));
    }
    if (report.evidence.vehicle) {
        v->addWidget(section(QStringLiteral("Linked vehicle evidence"),
                             Admin::postEvidenceLines(*report.evidence.vehicle)));
    }
    auto *messages = new DetailSection(QStringLiteral("Recent chat messages"));
    messages->setObjectName(QStringLiteral("admin-report-messages"));
    if (report.evidence.recentMessages.isEmpty()) {
        messages->addWidget(
            new TextLabel(QStringLiteral("No recent messages were linked to this report."),
                          TextRole::bodyMedium, ColorRole::mutedText));
    }
    for (const ReportMessageEvidence &m : report.evidence.recentMessages) {
        messages->addWidget(messageTile(m));
    }
    v->addWidget(messages);
    card->setBody(body);
    card->addCancelAction(QStringLiteral("Close"))
        ->setObjectName(QStringLiteral("admin-report-close"));
    // One status string does three jobs: it is the answer the dialog closes with, the argument
    // given to send, and the end of the button's object name, as in "admin-report-dismissed". The
    // inner lambda copies send and status because it runs on a later click, when this helper's
    // arguments no longer exist.
    const auto action = [card, send](const QString &label, Button::Kind kind, const QString &status,
                                     const QString &icon) {
        Button *b =
            card->addSubmitAction(label, kind, status, [send, status] { return send(status); });
        b->setIcon(icon);
        b->setObjectName(QStringLiteral("admin-report-") + status);
    };
    action(QStringLiteral("Dismiss"), Button::Kind::text, QStringLiteral("dismissed"),
           QStringLiteral("cancel"));
    action(QStringLiteral("Reviewing"), Button::Kind::text, QStringLiteral("reviewing"),
           QStringLiteral("visibility"));
    action(QStringLiteral("Resolve valid"), Button::Kind::filled, QStringLiteral("resolved"),
           QStringLiteral("check_circle"));
    QCoro::Task<QVariant> answering = card->exec(context, card->preferredWidth());
    // A close without an answer leaves an invalid QVariant, which toString() turns into the empty
    // string.
    const QVariant answer = co_await std::move(answering);
    co_return answer.toString();
}

// Nothing is sent from here, so a plain DialogCard does. The result is awaited only to keep the
// coroutine going until the dialog closes, and is then dropped.
QCoro::Task<void> showAuditEntryDialog(QWidget *context, AuditEntry entry)
{
    const Admin::AuditSections s = Admin::auditSections(entry);
    auto *card = new DialogCard(entry.action);
    card->setObjectName(QStringLiteral("admin-audit-dialog"));
    card->setContentWidth(620);
    QWidget *body = column();
    auto *v = static_cast<QVBoxLayout *>(body->layout());
    v->addWidget(section(QStringLiteral("User"), s.user));
    v->addWidget(section(QStringLiteral("Event"), s.event));
    v->addWidget(section(QStringLiteral("Device and network"), s.device));
    if (!s.metadata.isEmpty()) {
        v->addWidget(section(QStringLiteral("Metadata"), s.metadata));
    }
    card->setBody(body);
    card->addCancelAction(QStringLiteral("Close"));
    OverlayEntry *shown = OverlayHost::of(context)->showDialog(card, true, card->preferredWidth());
    QCoro::Task<QVariant> answering = shown->result();
    co_await std::move(answering);
}

namespace {

// The verification dialog's Save: sends what read() gives and keeps it in `sent`.
Button *addVerificationSave(FormDialog *card, std::function<AdminVerification()> read,
                            AdminVerificationSend send,
                            std::shared_ptr<std::optional<AdminVerification>> sent)
{
    // The lambda is a coroutine that uses its captures again after the await, so the callable held
    // for the button has to live until the request ends. The optional is shared because the
    // button's lambda and the asking coroutine both hold it, and neither has to end first.
    Button *save =
        card->addSubmitAction(QStringLiteral("Save"), Button::Kind::filled, QStringLiteral("save"),
                              [read, send, sent]() -> QCoro::Task<void> {
                                  // The fields are read at the click, not when the dialog is
                                  // built. The copy also fixes what gets recorded: a field changed
                                  // during the request does not alter the answer.
                                  const AdminVerification answer = read();
                                  // The answer is stored only after this await returns. A throw
                                  // skips that step, so a refused request followed by Cancel still
                                  // ends as no answer.
                                  co_await send(answer);
                                  *sent = answer;
                              });
    save->setObjectName(QStringLiteral("admin-verify-save"));
    return save;
}

} // namespace

// This form has no reason field, so the reason it sends is always empty. The codes are shown as
// they are, not as sentences.
QCoro::Task<std::optional<AdminVerification>>
askUserCompanyVerification(QWidget *context, Company company, AdminVerificationSend send)
{
    auto *card = new FormDialog(company.companyName);
    card->setObjectName(QStringLiteral("admin-user-verify-dialog"));
    card->setContentWidth(420);
    QWidget *body = column();
    auto *level = new DropdownField(QStringLiteral("Level"));
    level->setObjectName(QStringLiteral("admin-verify-level"));
    level->setOptions(codeOptions(Admin::verificationLevels(), false));
    level->setValue(company.verificationLevel);
    auto *status = new DropdownField(QStringLiteral("Status"));
    status->setObjectName(QStringLiteral("admin-verify-status"));
    status->setOptions(codeOptions(Admin::verificationStatuses(), false));
    status->setValue(company.verificationStatus);
    body->layout()->addWidget(level);
    body->layout()->addWidget(status);
    card->setBody(body);
    card->watch(level);
    card->watch(status);
    card->addCancelAction(QStringLiteral("Cancel"));
    // Stays empty until a Save has gone through, which is how a cancelled dialog comes to return
    // nullopt.
    auto sent = std::make_shared<std::optional<AdminVerification>>();
    addVerificationSave(
        card,
        [level, status] {
            return AdminVerification{level->value(), status->value(), {}};
        },
        std::move(send), sent);
    // The context may be destroyed while the dialog is open. The guard has to be taken before the
    // await; if the context is gone afterwards, the result is nullopt even when the verification
    // was sent, so the caller does not go on to update a page that no longer exists.
    QPointer<QWidget> self(context);
    co_await card->exec(context, card->preferredWidth());
    co_return self ? *sent : std::nullopt;
}

// Works like the user's dialog, with a reason field added. The chosen status decides whether that
// field shows, and status and reason together decide whether Save is enabled.
QCoro::Task<std::optional<AdminVerification>>
askCompanyVerification(QWidget *context, AdminCompany company, AdminVerificationSend send)
{
    auto *card = new FormDialog(company.title());
    card->setObjectName(QStringLiteral("admin-company-verify-dialog"));
    card->setContentWidth(450);
    QWidget *body = column();
    auto *level = new DropdownField(QStringLiteral("Verification level"));
    level->setObjectName(QStringLiteral("admin-verify-level"));
    level->setOptions(codeOptions(Admin::verificationLevels(), true));
    level->setValue(company.verificationLevel);
    auto *status = new DropdownField(QStringLiteral("Verification status"));
    status->setObjectName(QStringLiteral("admin-verify-status"));
    status->setOptions(codeOptions(Admin::verificationStatuses(), true));
    status->setValue(company.verificationStatus);
    auto *reason = new TextField(QStringLiteral("Rejection reason"));
    reason->setObjectName(QStringLiteral("admin-verify-reason"));
    reason->setMultiLine(3, 5);
    body->layout()->addWidget(level);
    body->layout()->addWidget(status);
    body->layout()->addWidget(reason);
    card->setBody(body);
    card->watch(level);
    card->watch(status);
    card->watch(reason);
    card->addCancelAction(QStringLiteral("Cancel"));
    auto sent = std::make_shared<std::optional<AdminVerification>>();
    Button *save = addVerificationSave(
        card,
        [level, status, reason] {
            return AdminVerification{level->value(), status->value(), reason->text().trimmed()};
        },
        std::move(send), sent);
    // Both widgets are set from the current field values on every call, so it does not matter
    // which field changed or in what order.
    const auto update = [status, reason, save] {
        reason->setVisible(status->value() == QLatin1String("rejected"));
        save->setEnabled(Admin::companyVerificationSavable(status->value(), reason->text()));
    };
    // Save is the context object of both connections, so Qt drops them when the button is
    // destroyed and the lambda cannot run on a dead pointer to it.
    QObject::connect(status, &DropdownField::valueChanged, save, update);
    QObject::connect(reason, &TextField::textChanged, save, update);
    // The initial status was set before the connections existed, so no signal has run this yet.
    // Without the call, a company whose status is not "rejected" would open with the reason field
    // showing.
    update();
    QPointer<QWidget> self(context);
    co_await card->exec(context, card->preferredWidth());
    co_return self ? *sent : std::nullopt;
}

// The buffer must be open before the reader uses it and must outlive it; declaring it first gives
// that order on destruction too. At 4 bytes a pixel, 4000 x 3000 needs about 46 MB and passes the
// default limit of 128, while 8000 x 6000 needs about 183 MB and gives a null image.
QImage decodeLimitedImage(const QByteArray &bytes, int allocationLimitMb)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(allocationLimitMb);
    // Applies the orientation stored in the picture's metadata, so a photo taken sideways is shown
    // upright.
    reader.setAutoTransform(true);
    return reader.read();
}

// The declared MIME type alone picks the viewer; the bytes are not examined. A picture that fails
// to decode still gets the image viewer, with a null image, and not the note. The widget is
// returned without a parent, so the caller has to place it.
QWidget *makeDocumentPreview(const AdminVerificationDocument &document, const QByteArray &bytes)
{
    switch (Admin::previewKind(document.mimeType)) {
    case Admin::PreviewKind::pdf: {
        auto *viewer = new PdfViewer;
        viewer->setObjectName(QStringLiteral("admin-preview-pdf"));
        viewer->load(bytes);
        return viewer;
    }
    case Admin::PreviewKind::image: {
        auto *viewer = new ImageViewer;
        viewer->setObjectName(QStringLiteral("admin-preview-image"));
        viewer->setImage(decodeLimitedImage(bytes));
        return viewer;
    }
    case Admin::PreviewKind::none:
        // Leaves the switch for the note below, where a kind matched by no case would end up too.
        break;
    }
    auto *note = new QWidget;
    note->setObjectName(QStringLiteral("admin-preview-none"));
    auto *v = new QVBoxLayout(note);
    // This stretch and the equal one at the end keep the icon, name and note in the vertical
    // middle.
    v->addStretch(1);
    v->addWidget(new Icon(QStringLiteral("description"), 44), 0, Qt::AlignHCenter);
    auto *name = new TextLabel(document.originalName, TextRole::titleMedium);
    name->setAlignment(Qt::AlignCenter);
    v->addWidget(name);
    auto *type = new TextLabel(document.mimeType +
                                   QStringLiteral("\nPreview is unavailable for this file type."),
                               TextRole::bodyMedium, ColorRole::mutedText);
    type->setObjectName(QStringLiteral("admin-preview-note"));
    type->setAlignment(Qt::AlignCenter);
    v->addWidget(type);
    v->addStretch(1);
    return note;
}

// Approve and reject are offered only for a pending document; for other statuses the action list
// stays empty. The choice is only returned, and acting on it is up to the caller.
QCoro::Task<QString> showDocumentPreview(QWidget *context, AdminVerificationDocument document,
                                         QByteArray bytes)
{
    QWidget *preview = makeDocumentPreview(document, bytes);
    QList<QWidget *> actions;
    if (document.status == QLatin1String("pending")) {
        auto *approve = new IconButton(QStringLiteral("check"));
        approve->setObjectName(QStringLiteral("admin-preview-approve"));
        approve->setToolTip(QStringLiteral("Approve"));
        auto *reject = new IconButton(QStringLiteral("block"));
        reject->setObjectName(QStringLiteral("admin-preview-reject"));
        reject->setToolTip(QStringLiteral("Reject"));
        // The buttons are made before the sheet that will hold them, so each looks its sheet up at
        // the click. Outside a sheet the click does nothing.
        QObject::connect(approve, &IconButton::clicked, approve, [approve] {
            if (PreviewSheet *sheet = PreviewSheet::of(approve)) {
                sheet->close(QStringLiteral("approve"));
            }
        });
        QObject::connect(reject, &IconButton::clicked, reject, [reject] {
            if (PreviewSheet *sheet = PreviewSheet::of(reject)) {
                sheet->close(QStringLiteral("reject"));
            }
        });
        actions = {approve, reject};
    }
    QCoro::Task<QVariant> showing =
        showPreviewSheet(preview, context, document.originalName, actions);
    const QVariant answer = co_await std::move(showing);
    co_return answer.toString();
}
