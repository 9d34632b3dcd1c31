/*
 * Builds the settings page that lists a company's verification documents and starts their upload,
 * replacement and preview. The page draws from AppState: _render() makes one body widget for the
 * current user, and the changed signal leads to a new render only when a fresh ShownKey differs
 * from the one last drawn. The upload state is kept apart in _uploading, which the upload flow
 * switches through a callback and which existing buttons and newly built panels both follow. The
 * bar and the floating button are made once in the constructor, while the body below the bar is
 * replaced as a whole.
 */
#include "features/settings/verification_documents_settings.h"

#include "core/state/app_state.h"
#include "features/settings/account_rules.h"
#include "features/settings/document_flows.h"
#include "features/settings/preference_sections.h"
#include "l10n/app_localizations.h"
#include "shared/collapsing_mobile_header.h"
#include "shared/company_avatar.h"
#include "ui/button.h"
#include "ui/corner_placement.h"
#include "ui/floating_nav_bar.h"
#include "ui/flow_layout.h"
#include "ui/icon.h"
#include "ui/icon_button.h"
#include "ui/list_tile.h"
#include "ui/scroll_area.h"
#include "ui/text_label.h"

#include <QBoxLayout>
#include <QResizeEvent>

namespace {

// Shared by the leading icon, the review chip and the expiry chip, so an approval and a date that
// has not run out look alike.
constexpr QRgb kDocumentApproved = AppColors::kBrand;

// How a panel's leading icon is drawn. error wins over color: the panel looks at color only when
// error is false.
struct Look
{
    QString icon;
    std::optional<QColor> color; // none: the theme's primary
    bool error = false;
};

// Expiry is tested before the status, so an approved document that has expired gets event_busy in
// the error colour and not the verified mark. Any status other than approved or rejected, an
// unknown one included, ends at the schedule icon in the primary colour.
Look leadingLook(const CompanyDocument &document)
{
    if (Account::isExpired(document)) {
        return {QStringLiteral("event_busy"), std::nullopt, true};
    }
    if (document.status == QStringLiteral("approved")) {
        return {QStringLiteral("verified"), QColor(kDocumentApproved), false};
    }
    if (document.status == QStringLiteral("rejected")) {
        return {QStringLiteral("error"), std::nullopt, true};
    }
    return {QStringLiteral("schedule"), std::nullopt, false};
}

// Looked up at the moment of the call, for the chips, which are given a colour value where the
// icon is given a role.
QColor errorColor()
{
    return Theme::instance().color(ColorRole::error);
}

} // namespace

// Puts a row with the icon, the texts and the buttons above a line of two chips. Object names end
// in the document's id, such as document-row-7 for id 7. onPreview is called without a test and
// must hold a function, whereas an empty onResubmit is allowed.
VerificationDocumentPanel::VerificationDocumentPanel(const CompanyDocument &document,
                                                     std::function<void()> onPreview,
                                                     std::function<void()> onResubmit,
                                                     QWidget *parent)
    : SoftPanel(nullptr, parent)
{
    setObjectName(QStringLiteral("document-panel-%1").arg(document.id));
    auto *holder = new QWidget;
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(4, 4, 12, 12);
    column->setSpacing(4);
    auto *row = new ListTile(Account::documentTitle(document), Account::panelSubtitle(document));
    row->setObjectName(QStringLiteral("document-row-%1").arg(document.id));
    row->titleLabel()->setWeight(QFont::Bold);
    row->setSubtitleWrap(true);
    // Its eye previews; the row itself does nothing when pressed.
    row->setClickable(false);
    const Look look = leadingLook(document);
    auto *icon = new Icon(look.icon, 24);
    if (look.error) {
        icon->setColorRole(ColorRole::error);
    } else if (look.color) {
        icon->setColor(*look.color);
    } else {
        icon->setColorRole(ColorRole::primary);
    }
    row->setLeading(icon);
    auto *actions = new QWidget;
    auto *actionRow = new QHBoxLayout(actions);
    actionRow->setContentsMargins(0, 0, 0, 0);
    actionRow->setSpacing(8);
    auto *eye = new IconButton(QStringLiteral("visibility"));
    eye->setObjectName(QStringLiteral("document-preview-%1").arg(document.id));
    eye->setToolTip(QStringLiteral("Preview"));
    connect(eye, &IconButton::clicked, this, [onPreview] { onPreview(); });
    actionRow->addWidget(eye);
    // An empty function is how _render() says that this document has no resubmit; _resubmit then
    // keeps its null.
    if (onResubmit) {
        _resubmit = new Button(AppLocalizations::current().resubmit(), Button::Kind::tonal);
        _resubmit->setObjectName(QStringLiteral("document-resubmit-%1").arg(document.id));
        _resubmit->setIcon(QStringLiteral("refresh"));
        connect(_resubmit, &Button::clicked, this, [onResubmit] { onResubmit(); });
        actionRow->addWidget(_resubmit);
    }
    row->setTrailing(actions);
    column->addWidget(row);

    auto *chips = new QWidget;
    auto *flow = new FlowLayout(chips, 8, 8);
    flow->setContentsMargins(16, 0, 0, 0);
    // An invalid QColor stands for "no colour of its own": a document under review takes the last
    // branch, isValid() is false and the chip gets nullopt. Only the status counts here, so an
    // approved document that has expired keeps the approved colour on this chip while its icon and
    // expiry chip show the error colour.
    const QColor review = document.status == QStringLiteral("approved") ? QColor(kDocumentApproved)
                          : document.status == QStringLiteral("rejected") ? errorColor()
                                                                          : QColor();
    auto *reviewChip =
        new StatusChip(QStringLiteral("fact_check"), Account::reviewText(document),
                       review.isValid() ? std::optional<QColor>(review) : std::nullopt);
    reviewChip->setObjectName(QStringLiteral("document-review-%1").arg(document.id));
    flow->addWidget(reviewChip);
    const bool expired = Account::isExpired(document);
    auto *expiryChip = new StatusChip(
        expired ? QStringLiteral("event_busy") : QStringLiteral("event_available"),
        Account::expiryLabel(document), expired ? errorColor() : QColor(kDocumentApproved));
    expiryChip->setObjectName(QStringLiteral("document-expiry-%1").arg(document.id));
    flow->addWidget(expiryChip);
    column->addWidget(chips);
    setChild(holder);
}

// Creates the parts that outlive a render, then draws the first body. state is kept by reference
// and must outlive the page. Both upload controls exist in either layout and only their visibility
// follows compact, so setCompact() need not build them and _setUploading() can address both at any
// time.
VerificationDocumentsSettings::VerificationDocumentsSettings(AppState &state,
                                                             std::function<void()> onBack,
                                                             bool compact, QWidget *parent)
    : QWidget(parent), _state(state), _onBack(std::move(onBack)), _compact(compact)
{
    setObjectName(QStringLiteral("verification-documents"));
    const AppLocalizations &t = AppLocalizations::current();
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(0);
    _bar = new SubpageAppBar(QStringLiteral("Verification documents"), [this] {
        if (_onBack) {
            _onBack();
        }
    });
    _bar->backButton()->setToolTip(t.back());
    _barUpload = new Button(t.uploadDocument(), Button::Kind::filled);
    _barUpload->setObjectName(QStringLiteral("documents-upload"));
    _barUpload->setIcon(QStringLiteral("upload"));
    connect(_barUpload, &Button::clicked, this, [this] { _uploadDocument(); });
    _bar->addAction(_barUpload);
    _layout->addWidget(_bar);

    // A child of the page but not part of its layout, so its position has to be set by
    // _placeFab().
    _fab = new IconButton(QStringLiteral("upload"), IconButton::Kind::filled, this);
    _fab->setObjectName(QStringLiteral("documents-upload-fab"));
    _fab->setButtonSize(IconButton::Size::large);
    _fab->setToolTip(t.uploadDocument());
    connect(_fab, &IconButton::clicked, this, [this] { _uploadDocument(); });

    _bar->setVisible(!_compact);
    _fab->setVisible(_compact);
    // Has to come after _layout and _fab are set, because the render adds to the one and places
    // the other.
    _render();
    // Only a change of what the page shows builds it again: typing, chats and the inbox
    // notify too, and a rebuild would throw away the scroll position and a click under way.
    connect(&state, &AppState::changed, this, [this] {
        if (_shownKey() != _shown) {
            _render();
        }
    });
}

// Collects the values whose change must lead to a rebuild. Whatever else _render() comes to show
// has to be added here, or a change to it alone leaves the old content on the page. company stays
// empty without a user, which keeps "no profile" apart from a profile without documents, as the
// document list is empty in both.
VerificationDocumentsSettings::ShownKey VerificationDocumentsSettings::_shownKey() const
{
    ShownKey key;
    // The body's labels get their text while they are built, so another language counts as other
    // content.
    key.language = AppLocalizations::current().languageCode();
    if (const std::optional<UserProfile> &user = _state.user()) {
        const Company &company = user->company;
        key.company =
            QStringList{company.companyName, company.profilePictureUrl.value_or(QString()),
                        Account::verificationLine(company)};
        key.documents = company.documents;
    }
    return key;
}

// An unchanged value returns early and costs no rebuild. A real change has to render by itself:
// the body's margins depend on _compact, which is not part of ShownKey, so the changed signal
// would not notice it.
void VerificationDocumentsSettings::setCompact(bool compact)
{
    if (_compact == compact) {
        return;
    }
    _compact = compact;
    _bar->setVisible(!compact);
    _fab->setVisible(compact);
    _render();
}

// The layout does not move the floating button, so its corner is worked out again for each new
// size.
void VerificationDocumentsSettings::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _placeFab();
}

void VerificationDocumentsSettings::_placeFab()
{
    placeInCorner(_fab, size(), 20, FloatingNavBar::clearance());
}

// Replaces the body with a notice when there is no user, a notice when the list is empty, or else
// the scrolling list. The key is stored in the same pass that reads the state, so the next changed
// signal is compared with what these widgets really show.
void VerificationDocumentsSettings::_render()
{
    _shown = _shownKey();
    // The old body may still be handling an event, so its deletion waits for the event loop.
    // Hiding it first takes it off the page and out of the layout's reckoning until then.
    if (_body) {
        _body->hide();
        _body->deleteLater();
    }
    const AppLocalizations &t = AppLocalizations::current();
    const std::optional<UserProfile> &user = _state.user();
    if (!user) {
        auto *text = new TextLabel(QStringLiteral("No company profile available."),
                                   TextRole::bodyLarge, ColorRole::mutedText);
        text->setObjectName(QStringLiteral("documents-no-company"));
        text->setAlignment(Qt::AlignCenter);
        _body = text;
    } else if (user->company.documents.isEmpty()) {
        auto *text =
            new TextLabel(t.noDocumentsUploaded(), TextRole::bodyLarge, ColorRole::mutedText);
        text->setObjectName(QStringLiteral("documents-empty"));
        text->setAlignment(Qt::AlignCenter);
        _body = text;
    } else {
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        // In compact mode the content starts 12 below the padding the collapsing header asks for
        // and ends with 18 + 112 = 130 of free space; in the wide layout both margins are 18.
        const int top =
            _compact ? CollapsingMobileHeader::compactContentTopPaddingFor(this) + 12 : 18;
        column->setContentsMargins(18, top, 18, _compact ? 18 + 112 : 18);
        column->setSpacing(10);
        auto *company = new QWidget;
        auto *companyRow = new QHBoxLayout(company);
        companyRow->setContentsMargins(14, 12, 14, 12);
        companyRow->setSpacing(12);
        companyRow->addWidget(new CompanyAvatar(user->company, 24));
        auto *names = new QVBoxLayout;
        names->setSpacing(2);
        auto *name = new TextLabel(user->company.companyName, TextRole::titleMedium);
        name->setWeight(QFont::Bold);
        names->addWidget(name);
        auto *line = new TextLabel(Account::verificationLine(user->company), TextRole::bodySmall,
                                   ColorRole::mutedText);
        line->setObjectName(QStringLiteral("documents-verification"));
        names->addWidget(line);
        companyRow->addLayout(names, 1);
        column->addWidget(new SoftPanel(company));
        for (const CompanyDocument &document : Account::sortedDocuments(user->company.documents)) {
            // Stays empty unless the document can be resubmitted. The callbacks capture their own
            // copy of the document, since the loop variable is gone by the time a button is
            // pressed.
            std::function<void()> resubmit;
            if (Account::canResubmit(document)) {
                resubmit = [this, document] { _uploadDocument(document); };
            }
            auto *panel = new VerificationDocumentPanel(
                document, [this, document] { _showDocument(document); }, resubmit);
            // A state change can rebuild the list while an upload runs, so new buttons must start
            // in the state that _setUploading() gave the old ones.
            if (panel->resubmitButton()) {
                panel->resubmitButton()->setEnabled(!_uploading);
            }
            column->addWidget(panel);
        }
        // Takes up the spare height, so that a short list stays at the top.
        column->addStretch(1);
        auto *scroll = new ScrollArea;
        scroll->setObjectName(QStringLiteral("documents-list"));
        scroll->setContent(content);
        _body = scroll;
    }
    _layout->addWidget(_body, 1);
    _placeFab();
}

// Stores the flag for later renders and applies it to the controls that exist now. The resubmit
// buttons are found at any depth by their name, so the prefix here must stay the same as the one
// the panel's constructor gives them.
void VerificationDocumentsSettings::_setUploading(bool uploading)
{
    _uploading = uploading;
    _barUpload->setBusy(uploading);
    _fab->setBusy(uploading);
    for (Button *b : findChildren<Button *>()) {
        if (b->objectName().startsWith(QStringLiteral("document-resubmit-"))) {
            b->setEnabled(!uploading);
        }
    }
}

// Starts the upload flow without waiting for its end, and drops the call when an upload is already
// under way. The flag is not set here but by the flow, through the callback. Without replaces it
// is a new document; a panel's resubmit passes the document it stands for.
void VerificationDocumentsSettings::_uploadDocument(std::optional<CompanyDocument> replaces)
{
    if (_uploading) {
        return;
    }
    // The flow can outlast the page. The pointer turns null when the page is destroyed, and a late
    // callback then does nothing.
    QPointer<VerificationDocumentsSettings> self(this);
    runDetached(DocumentFlows::upload(_state, this, std::move(replaces), true,
                                      [self](bool on) {
                                          if (self) {
                                              self->_setUploading(on);
                                          }
                                      }),
                QStringLiteral("Document upload"), lcSettings());
}

// Leaves _uploading alone, so a document can be previewed while an upload runs.
void VerificationDocumentsSettings::_showDocument(const CompanyDocument &document)
{
    runDetached(DocumentFlows::preview(_state, this, document), QStringLiteral("Document preview"),
                lcSettings());
}

#include "moc_verification_documents_settings.cpp"
