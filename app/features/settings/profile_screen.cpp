/*
 * Shows the company from the store as an editable page and sends edits, pictures and documents
 * back through the store. The widgets are built once in the constructor; after that each store
 * change runs `_render`, which refreshes the hero and the document rows but fills the form fields
 * only when another company arrives, so typed text stays. Saves and uploads are coroutines started
 * detached from button clicks, and they check that the screen still exists after each wait before
 * they touch it. `_saving` and `_uploading` are the shared state: the first guards the save
 * buttons, while the second is common to the cover, the company picture and the documents, so that
 * one running upload turns the buttons for the others off.
 */
#include "features/settings/profile_screen.h"

#include "base/errors.h"
#include "base/tasks.h"
#include "core/state/app_state.h"
#include "features/settings/account_rules.h"
#include "features/settings/document_flows.h"
#include "features/settings/image_crop_dialog.h"
#include "features/settings/preference_sections.h"
#include "l10n/app_localizations.h"
#include "shared/collapsing_mobile_header.h"
#include "shared/company_avatar.h"
#include "shared/generated_cover.h"
#include "ui/button.h"
#include "ui/floating_nav_bar.h"
#include "ui/flow_layout.h"
#include "ui/icon.h"
#include "ui/icon_button.h"
#include "ui/list_tile.h"
#include "ui/overlay_host.h"
#include "ui/scroll_area.h"
#include "ui/surface.h"
#include "ui/text_field.h"
#include "ui/text_label.h"
#include "ui/themed_widget.h"

#include <QBoxLayout>
#include <QFileInfo>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>

namespace {

constexpr QRgb kApproved = AppColors::kBrand;
constexpr QRgb kBadge = AppColors::kBrandDeep;

// A white icon and text on the dark green at 82 %.
class ProfileBadge : public QWidget
{
public:
    // The icon and the text get their parent from the row layout, so the badge owns them and
    // deleting the badge is enough to remove all three.
    ProfileBadge(const QString &icon, const QString &label, QWidget *parent = nullptr)
        : QWidget(parent)
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(10, 5, 12, 5);
        row->setSpacing(6);
        auto *glyph = new Icon(icon, 16);
        glyph->setColor(Qt::white);
        row->addWidget(glyph);
        auto *text = new TextLabel(label, TextRole::labelLarge);
        text->setColor(Qt::white);
        text->setWeight(800);
        row->addWidget(text);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A colour made from a QRgb is opaque whatever alpha the value holds, so the opacity has
        // to be set afterwards.
        QColor fill(kBadge);
        fill.setAlphaF(0.82);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        // Half the height as the corner radius rounds both ends fully at any text size.
        painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    }
};

// A white disc behind the company picture, so that it stands out from any cover.
class AvatarRing : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        // The ellipse follows the widget's rectangle, so it is a circle only while `_place` keeps
        // the ring square.
        painter.drawEllipse(QRectF(rect()));
    }
};

// Swaps the last extension for .jpg and keeps earlier dots: "yard.old.png" becomes "yard.old.jpg".
// A name such as ".png" has no base name at all and becomes "picture.jpg".
QString jpegName(const QString &picked)
{
    const QFileInfo info(picked);
    const QString base =
        info.completeBaseName().isEmpty() ? QStringLiteral("picture") : info.completeBaseName();
    return base + QStringLiteral(".jpg");
}

} // namespace

// The cover with its veil, the edit buttons, the company picture, the name and badges.
class ProfileHero : public QWidget
{
public:
    // Creates the children without a layout; `_place` sets their geometry by hand because they
    // overlap. The order of creation is also the stacking order: the ring is made before the
    // avatar and so lies behind it, and the edit buttons lie above the cover.
    ProfileHero(QWidget *parent = nullptr) : QWidget(parent)
    {
        setObjectName(QStringLiteral("profile-hero"));
        setFixedHeight(190);
        _cover = new GeneratedCover(Company(), this);
        // The 16:7 cover spans the hero's whole width, cut at the top and bottom.
        _cover->setFillsSpace(true);
        _veil = new QWidget(this);
        // The veil covers the whole hero, so without this it would take the mouse events meant for
        // the cover below it.
        _veil->setAttribute(Qt::WA_TransparentForMouseEvents);
        // A plain child widget paints no background by itself; this makes it fill with the
        // palette's Window colour, set just below to the scrim at 10/255, about 4 % opacity.
        _veil->setAutoFillBackground(true);
        QPalette palette = _veil->palette();
        palette.setColor(QPalette::Window,
                         withOpacity(Theme::instance().colors().scrim, 10 / 255.0));
        _veil->setPalette(palette);
        const AppLocalizations &t = AppLocalizations::current();
        editCover = new Button(t.editCover(), Button::Kind::filled, this);
        editCover->setObjectName(QStringLiteral("profile-edit-cover"));
        editCover->setIcon(QStringLiteral("photo_camera"));
        _ring = new AvatarRing(this);
        _avatar = new CompanyAvatar(std::nullopt, 48, this);
        editPicture =
            new IconButton(QStringLiteral("photo_camera"), IconButton::Kind::filled, this);
        editPicture->setObjectName(QStringLiteral("profile-edit-picture"));
        editPicture->setButtonSize(IconButton::Size::small);
        editPicture->setToolTip(t.editProfilePicture());
        _name = new TextLabel({}, TextRole::titleLarge, ColorRole::onSurface, this);
        _name->setObjectName(QStringLiteral("profile-hero-name"));
        _name->setFontSpec(22, QFont::Bold);
        _name->setColor(Qt::white);
        _name->setAlignment(Qt::AlignCenter);
        _badges = new QWidget(this);
        new QHBoxLayout(_badges);
        _badges->layout()->setContentsMargins(0, 0, 0, 0);
        _badges->layout()->setSpacing(8);
    }

    // Called on every store change, so it has to be cheap when nothing differs. The cover, the
    // avatar and the name are simply set again; only the badges are compared first.
    void setCompany(const Company &company)
    {
        _cover->setCompany(company);
        _avatar->setCompany(company);
        _name->setText(company.companyName);
        // The badges are made again only when they would read differently.
        const QStringList badges{company.verificationLevel, company.verificationStatus};
        // The list starts empty while `badges` has two entries, so the first call builds the
        // badges even if both texts are empty.
        if (badges == _badgeTexts) {
            // The name may have changed although the badges did not, so the children are placed
            // again here too.
            _place();
            return;
        }
        _badgeTexts = badges;
        // Taking an item out of a layout deletes neither the item nor its widget, so both are
        // deleted here. Otherwise the old badges would stay visible as children of `_badges`.
        while (QLayoutItem *item = _badges->layout()->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        // A copy, because `replace` changes the string in place and the company is const. A status
        // like "in_review" would read "in review".
        QString status = company.verificationStatus;
        _badges->layout()->addWidget(
            new ProfileBadge(QStringLiteral("military_tech"), company.verificationLevel.toUpper()));
        _badges->layout()->addWidget(new ProfileBadge(
            QStringLiteral("verified"), status.replace(QLatin1Char('_'), QLatin1Char(' '))));
        _place();
    }

    // Turns both picture buttons off together, whichever upload is running.
    void setBusy(bool busy)
    {
        editCover->setEnabled(!busy);
        editPicture->setEnabled(!busy);
    }

    Button *editCover;
    IconButton *editPicture;

protected:
    void resizeEvent(QResizeEvent *) override { _place(); }

private:
    // Stacks the badges, the name and the picture from the bottom edge upwards. With a height of
    // 190, badges 30 high and a name 28 high, the badges start at 144, the name at 110 and the
    // picture at 4. It must run again whenever the size or the texts change, as no layout does it.
    void _place()
    {
        const int w = width();
        _cover->setGeometry(rect());
        _veil->setGeometry(rect());
        const QSize cover = editCover->sizeHint();
        editCover->setGeometry(w - 18 - cover.width(), 18, cover.width(), cover.height());
        const QSize badges = _badges->sizeHint();
        const int nameHeight = _name->sizeHint().height();
        const int bottom = height() - 16;
        const int badgesTop = bottom - badges.height();
        const int nameTop = badgesTop - 6 - nameHeight;
        const int avatarTop = nameTop - 10 - 96;
        _badges->setGeometry((w - badges.width()) / 2, badgesTop, badges.width(), badges.height());
        _name->setGeometry(0, nameTop, w, nameHeight);
        // Taller text would push the picture out of the top: badges of 34 and a name of 32 give
        // -4. The picture then stops at 4 and the gap to the name shrinks instead.
        _avatar->setGeometry((w - 96) / 2, std::max(4, avatarTop), 96, 96);
        // Three pixels more on each side make the ring 102 by 102, which shows as a thin white
        // border. With the picture at its highest, 4, the ring starts at 1 and is still inside the
        // hero.
        _ring->setGeometry(_avatar->geometry().adjusted(-3, -3, 3, 3));
        const QSize pen = editPicture->sizeHint();
        // `right()` and `bottom()` of a QRect name the last pixel inside it, hence the + 1. For a
        // picture from x = 100, `right()` is 195 and the button ends at 204, which is 8 pixels
        // past the picture; at the bottom it reaches 4 pixels past.
        editPicture->setGeometry(_avatar->geometry().right() + 8 - pen.width() + 1,
                                 _avatar->geometry().bottom() + 4 - pen.height() + 1, pen.width(),
                                 pen.height());
        // The order matters: each `lower()` puts its widget at the very bottom, so the cover must
        // go last to end up under the veil.
        _veil->lower();
        _cover->lower();
    }

    GeneratedCover *_cover;
    QWidget *_veil;
    QWidget *_ring;
    CompanyAvatar *_avatar;
    TextLabel *_name;
    QWidget *_badges;
    // The level and status as last shown, before they are changed to upper case or spaces, so that
    // they compare directly with the store's values.
    QStringList _badgeTexts;
};

// Builds every widget once, then renders and subscribes to the store. Only one of the two save
// buttons is made: `_saveButton` in the bar, or `_compactSave` in the form. The other stays null,
// so code that uses them has to test each.
ProfileScreen::ProfileScreen(AppState &state, bool compact, QWidget *parent)
    : QWidget(parent), _state(state), _compact(compact)
{
    setObjectName(QStringLiteral("profile-screen"));
    const AppLocalizations &t = AppLocalizations::current();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (!compact) {
        auto *bar = new Surface(ColorRole::appBarBackground);
        bar->setObjectName(QStringLiteral("profile-app-bar"));
        auto *row = new QHBoxLayout(bar);
        row->setContentsMargins(20, 8, 12, 8);
        auto *title = new TextLabel(t.profile(), TextRole::titleLarge);
        title->setWeight(QFont::Bold);
        row->addWidget(title, 1);
        _saveButton = new Button(t.save(), Button::Kind::text);
        _saveButton->setObjectName(QStringLiteral("profile-save"));
        _saveButton->setIcon(QStringLiteral("check"));
        connect(_saveButton, &Button::clicked, this, [this] {
            // `_save` does not look at `_saving` itself; the click handlers keep a second save
            // from starting.
            if (!_saving) {
                runDetached(_save(), QStringLiteral("Profile save"), lcSettings());
            }
        });
        row->addWidget(_saveButton);
        _bar = bar;
        layout->addWidget(bar);
    }
    _scroll = new ScrollArea;
    _scroll->setObjectName(QStringLiteral("profile-scroll"));
    layout->addWidget(_scroll, 1);
    // Shares the space below the bar with the scroll area; `_render` shows exactly one of the two,
    // depending on whether there is a user.
    _noCompany = new TextLabel(QStringLiteral("No company profile available."), TextRole::bodyLarge,
                               ColorRole::mutedText);
    _noCompany->setObjectName(QStringLiteral("profile-no-company"));
    _noCompany->setAlignment(Qt::AlignCenter);
    layout->addWidget(_noCompany, 1);

    // The form: built once; the store's changes only refresh what they show.
    _form = new QWidget;
    auto *column = new QVBoxLayout(_form);
    _formColumn = column;
    const int top = compact ? CollapsingMobileHeader::compactContentTopPaddingFor(this) : 12;
    column->setContentsMargins(16, top, 16, 24);
    column->setSpacing(0);
    _hero = new ProfileHero;
    connect(_hero->editCover, &Button::clicked, this, [this] {
        runDetached(_uploadCoverPicture(), QStringLiteral("Cover picture"), lcSettings());
    });
    connect(_hero->editPicture, &IconButton::clicked, this, [this] {
        runDetached(_uploadProfilePicture(), QStringLiteral("Profile picture"), lcSettings());
    });
    column->addWidget(_hero);
    column->addSpacing(18);
    // Each key given here does three jobs: it finds the field in `_fields`, ends its object name
    // and names the value in the save body. A new or renamed key must therefore also be changed in
    // `_loadCompany` and `_saveBody`. Widths above 330 mark a wide field for `_fitFields`.
    column->addWidget(
        _section(t.businessInformation(),
                 {_makeField("company_name", "Company Name", "business", 330),
                  _makeField("vat_number", "VAT Number", "receipt", 330),
                  _makeField("eori_number", "EORI Number", "badge", 330),
                  _makeField("fleet_size", "Fleet Size", "local_shipping", 330),
                  _makeField("years_in_business", "Years in Business", "history", 330)}));
    column->addWidget(_section(t.address(), {_makeField("address", "Address", "place", 680),
                                             _makeField("city", "City", "location_city", 330),
                                             _makeField("country", "Country", "flag", 330)}));
    column->addWidget(_section(t.contactInformation(),
                               {_makeField("phone", "Phone", "phone", 330),
                                _makeField("email", "Email", "email", 330),
                                _makeField("website", "Website", "link", 680),
                                _makeField("about", "About the company", "info", 680, 4)}));
    if (compact) {
        // Compact, the page has no bar for the save action: it follows the fields it saves,
        // in the flow, where it covers none of them.
        _compactSave = new Button(t.save(), Button::Kind::filled);
        _compactSave->setObjectName(QStringLiteral("profile-save"));
        _compactSave->setIcon(QStringLiteral("check"));
        _compactSave->setFixedWidth(330);
        connect(_compactSave, &Button::clicked, this, [this] {
            if (!_saving) {
                runDetached(_save(), QStringLiteral("Profile save"), lcSettings());
            }
        });
        column->addSpacing(4);
        column->addWidget(_compactSave, 0, Qt::AlignLeft);
        column->addSpacing(18);
    }
    // These lookups give null for an unknown key, so they have to come after the sections that
    // make the fields. The hints only suggest a keyboard to the input method and do not reject
    // other text; `_saveBody` checks the numbers.
    _fields.value("phone")->lineEdit()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    _fields.value("email")->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    _fields.value("fleet_size")->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
    _fields.value("years_in_business")->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);

    _uploadButton = new Button(t.uploadDocument(), Button::Kind::filled);
    _uploadButton->setObjectName(QStringLiteral("profile-upload-document"));
    _uploadButton->setIcon(QStringLiteral("upload"));
    _uploadButton->setFixedWidth(330);
    connect(_uploadButton, &Button::clicked, this, [this] { _uploadDocument(); });
    QWidget *documents = _section(t.verificationDocuments(), {_uploadButton});
    // Every section gives its wrap the same object name, so the search starts at this section and
    // not at the form. The cast relies on `_section` giving the wrap a FlowLayout.
    _documents = static_cast<FlowLayout *>(
        documents->findChild<QWidget *>(QStringLiteral("profile-section-wrap"))->layout());
    column->addWidget(documents);
    column->addStretch(1);
    _scroll->setContent(_form);

    // Must follow all the building above, since it uses the hero, the fields and the documents
    // layout without null checks.
    _render();
    connect(&state, &AppState::changed, this, [this] { _render(); });
}

ProfileScreen::~ProfileScreen() = default;

// Makes a field and registers it twice: under its key for loading and saving, and with its
// intended width for `_fitFields`. More than one line makes it a multi-line field of that fixed
// number of lines.
TextField *ProfileScreen::_makeField(const QString &key, const QString &label, const QString &icon,
                                     int width, int lines)
{
    auto *field = new TextField(label);
    field->setObjectName(QStringLiteral("profile-field-") + key);
    field->setPrefixIcon(icon);
    if (lines > 1) {
        field->setMultiLine(lines, lines);
    }
    field->setFixedWidth(width);
    _fields.insert(key, field);
    _widths.insert(field, width);
    // An error from `_saveBody` goes away as soon as the text changes, and is not checked again
    // until the next save.
    connect(field, &TextField::textChanged, field, [field] { field->setErrorText({}); });
    return field;
}

// Returns a heading over a wrapping row of the children. The section has no parent yet; the
// caller's layout gives it one. The bottom margin of 18 is the gap to the next section.
QWidget *ProfileScreen::_section(const QString &title, const QList<QWidget *> &children)
{
    auto *section = new QWidget;
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 18);
    column->setSpacing(10);
    auto *heading = new TextLabel(title, TextRole::titleMedium);
    heading->setWeight(QFont::Bold);
    column->addWidget(heading);
    auto *wrap = new QWidget;
    wrap->setObjectName(QStringLiteral("profile-section-wrap"));
    auto *flow = new FlowLayout(wrap, 12, 12);
    flow->setContentsMargins(0, 0, 0, 0);
    for (QWidget *child : children) {
        flow->addWidget(child);
    }
    column->addWidget(wrap);
    return section;
}

// Fills the fields once for each newly seen company. The store notifies for many unrelated
// changes, and filling the fields each time would wipe out what the user is typing.
void ProfileScreen::_loadCompany()
{
    const std::optional<UserProfile> &user = _state.user();
    // `_loadedCompanyId` starts empty and an empty optional equals no id, so the first company is
    // always loaded.
    if (!user || user->company.id == _loadedCompanyId) {
        return;
    }
    const Company &c = user->company;
    // Missing values are shown as empty text. For the two numbers it is their presence that is
    // tested, so a stored 0 appears as "0" and not as an empty field.
    const auto set = [this](const char *key, const QString &value) {
        _fields.value(QString::fromLatin1(key))->setText(value);
    };
    set("company_name", c.companyName);
    set("vat_number", c.vatNumber.value_or(QString()));
    set("eori_number", c.eoriNumber.value_or(QString()));
    set("address", c.address.value_or(QString()));
    set("country", c.country);
    set("city", c.city);
    set("phone", c.phone.value_or(QString()));
    set("email", c.email.value_or(QString()));
    set("website", c.website.value_or(QString()));
    set("about", c.about.value_or(QString()));
    set("fleet_size", c.fleetSize ? QString::number(*c.fleetSize) : QString());
    set("years_in_business", c.yearsInBusiness ? QString::number(*c.yearsInBusiness) : QString());
    _loadedCompanyId = c.id;
}

// Brings the whole screen in line with the store. It runs at the end of the constructor and on
// each store change, so it must be harmless to repeat. Without a user it only switches the
// visibility and the buttons; the steps after the early return read the user's company.
void ProfileScreen::_render()
{
    const std::optional<UserProfile> &user = _state.user();
    _scroll->setVisible(user.has_value());
    _noCompany->setVisible(!user);
    if (_saveButton) {
        _saveButton->setEnabled(user && !_saving);
    }
    if (_compactSave) {
        _compactSave->setVisible(user.has_value());
        _compactSave->setEnabled(user && !_saving);
    }
    if (!user) {
        return;
    }
    _loadCompany();
    _hero->setCompany(user->company);
    _hero->setBusy(_uploading);
    _renderDocuments();
    _placeSave();
}

// Needs a user in the store, because it reads the company without checking; `_render` returns
// earlier when there is none.
void ProfileScreen::_renderDocuments()
{
    // Built again only when the documents (or the language) changed: the store notifies for
    // typing and chats too.
    auto shown = std::make_pair(AppLocalizations::current().languageCode(),
                                _state.user()->company.documents);
    // `_shownDocuments` is empty before the first run and so differs even from an empty document
    // list, which lets the row for no documents be built.
    if (_shownDocuments == shown) {
        return;
    }
    _shownDocuments = std::move(shown);
    // The upload button stays first; the rows after it are built again.
    while (_documents->count() > 1) {
        // Always index 1: each removal moves the following items down by one, and index 0 is the
        // upload button.
        QLayoutItem *item = _documents->takeAt(1);
        if (QWidget *w = item->widget()) {
            // Hidden at once because the widget stays a child until it is really deleted. The
            // deletion waits for the event loop, so a row or button whose click is still being
            // handled is not destroyed under it.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const AppLocalizations &t = AppLocalizations::current();
    const Company &company = _state.user()->company;
    if (company.documents.isEmpty()) {
        auto *row = new ListTile(t.noDocumentsUploaded());
        row->setObjectName(QStringLiteral("profile-no-documents"));
        row->setLeadingIcon(QStringLiteral("description"));
        // Longer languages at larger text sizes take a second line rather than a cut.
        row->titleLabel()->setElided(false);
        row->titleLabel()->setWordWrap(true);
        row->setFixedWidth(330);
        _documents->addWidget(row);
    }
    for (const CompanyDocument &document : company.documents) {
        auto *row = new ListTile(Account::documentTitle(document), Account::tileSubtitle(document));
        row->setObjectName(QStringLiteral("profile-document-%1").arg(document.id));
        row->setSubtitleWrap(true);
        row->setFixedWidth(330);
        row->setClickable(true);
        // The clock stands for every status other than approved and rejected.
        QString icon = QStringLiteral("schedule");
        if (document.status == QStringLiteral("approved")) {
            icon = Account::isExpired(document) ? QStringLiteral("event_busy")
                                                : QStringLiteral("verified");
        } else if (document.status == QStringLiteral("rejected")) {
            icon = QStringLiteral("error");
        }
        auto *leading = new Icon(icon, 24);
        // Expiry is tested before approval, so an approved but expired document gets the crossed
        // calendar in the error colour and not the tick in green. For a status shown with the
        // clock, expiry changes only the colour.
        if (Account::isExpired(document) || document.status == QStringLiteral("rejected")) {
            leading->setColorRole(ColorRole::error);
        } else if (document.status == QStringLiteral("approved")) {
            leading->setColor(QColor(kApproved));
        }
        row->setLeading(leading);
        QWidget *item = row;
        // A document that can be sent again is wrapped with its button, and the wrapper goes into
        // the flow as one item. Such a row has no eye icon, but a click on it still opens the
        // preview.
        if (Account::profileCanResubmit(document)) {
            // Under the row rather than beside it: 330 pixels leave the lines no room.
            auto *holder = new QWidget;
            holder->setFixedWidth(330);
            auto *column = new QVBoxLayout(holder);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(0);
            column->addWidget(row);
            auto *resubmit = new Button(t.resubmit(), Button::Kind::text);
            resubmit->setObjectName(QStringLiteral("profile-resubmit-%1").arg(document.id));
            resubmit->setIcon(QStringLiteral("refresh"));
            // Rows can be rebuilt while an upload runs; `_setUploading` reached only the buttons
            // that existed then, so a new one has to take over the current state.
            resubmit->setEnabled(!_uploading);
            // The document is captured by value, as the store may replace its list before the
            // click comes.
            connect(resubmit, &Button::clicked, this,
                    [this, document] { _uploadDocument(document); });
            column->addWidget(resubmit, 0, Qt::AlignRight);
            item = holder;
        } else {
            row->setTrailing(new Icon(QStringLiteral("visibility"), 22));
        }
        connect(row, &ListTile::clicked, this, [this, document] {
            runDetached(DocumentFlows::preview(_state, this, document),
                        QStringLiteral("Document preview"), lcSettings());
        });
        _documents->addWidget(item);
    }
}

void ProfileScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _fitFields();
    _placeSave();
}

// Sets the field widths from the screen's width, less 32 for the form's side margins and 12 more.
// At 400 the room is 356: a wide field gets 356 and a narrow one (356 - 12) / 2 = 172, so two of
// them and the gap fill the line exactly. From 716 on the room reaches 672 and narrow fields keep
// their full 330. Below 244 the room stays at 200 and narrow fields at 150, one to a line.
void ProfileScreen::_fitFields()
{
    // Wide fields shrink to the window on narrow screens.
    const int room = std::max(200, width() - 32 - 12);
    // Two narrow fields still share a line when the window has nearly room for them.
    const int half = room >= 2 * 330 + 12 ? 330 : std::max(150, (room - 12) / 2);
    // Starts from the intended width in `_widths` and not from the current one, so that fields
    // grow back when the window does.
    for (auto it = _widths.cbegin(); it != _widths.cend(); ++it) {
        it.key()->setFixedWidth(it.value() > 330 ? std::min(it.value(), room) : half);
    }
    _uploadButton->setFixedWidth(std::min(330, room));
}

// Moves no button: it only sets the form's bottom margin, and the compact save button sits in the
// flow of the column.
void ProfileScreen::_placeSave()
{
    // The form ends above the floating bar of a narrow window.
    const QWidget *w = window();
    const int bottom = _compact || !Settings::isWide(w ? w->width() : width())
                           ? FloatingNavBar::clearance() + 8
                           : 24;
    QMargins margins = _formColumn->contentsMargins();
    // Set only when it differs, so that the frequent calls from `_render` do not cause a new
    // layout each time.
    if (margins.bottom() != bottom) {
        margins.setBottom(bottom);
        _formColumn->setContentsMargins(margins);
    }
}

void ProfileScreen::_snack(const QString &text)
{
    OverlayHost::of(this)->showSnackBar(text);
}

void ProfileScreen::_setSaving(bool saving)
{
    _saving = saving;
    if (_saveButton) {
        _saveButton->setBusy(saving);
        // The user may have disappeared from the store while the save was running, and then the
        // button stays off.
        _saveButton->setEnabled(!saving && _state.user());
    }
    if (_compactSave) {
        _compactSave->setBusy(saving);
    }
}

// Called with true before an upload and with false after it, by the picture uploads directly and
// by the document flow through its callback.
void ProfileScreen::_setUploading(bool uploading)
{
    _uploading = uploading;
    _hero->setBusy(uploading);
    _uploadButton->setBusy(uploading);
    // The resubmit buttons come and go with the document rows and no pointers to them are kept, so
    // they are found by the start of their object name.
    for (Button *b : findChildren<Button *>()) {
        if (b->objectName().startsWith(QStringLiteral("profile-resubmit-"))) {
            b->setEnabled(!uploading);
        }
    }
}

// Collects all twelve fields, changed or not, with the outer spaces removed. Text fields go into
// the body even when they are empty.
std::optional<Json::Object> ProfileScreen::_saveBody()
{
    Json::Object body;
    for (const char *key : {"company_name", "vat_number", "eori_number", "address", "country",
                            "city", "phone", "email", "website", "about"}) {
        body[key] = Json::fromQString(_fields.value(QString::fromLatin1(key))->text().trimmed());
    }
    // Collected in a flag instead of returning at the first mistake, so that both number fields
    // can show their error at once.
    bool valid = true;
    for (const char *key : {"fleet_size", "years_in_business"}) {
        TextField *field = _fields.value(QString::fromLatin1(key));
        const QString text = field->text().trimmed();
        const std::optional<qint64> number = Account::wholeNumber(text);
        if (!text.isEmpty() && !number) {
            // Sent as null it would erase the stored value without a word.
            field->setErrorText(AppLocalizations::current().enterAWholeNumber());
            valid = false;
        }
        // An empty field is sent as null on purpose, which clears the stored number, while "12" is
        // sent as the number 12. The null written for a wrong entry never leaves, because the body
        // is dropped below.
        body[key] = number ? Json::Value(*number) : Json::Value(nullptr);
    }
    if (!valid) {
        return std::nullopt;
    }
    return body;
}

// Checks the fields before it marks the screen as saving, so a wrong number ends here with only
// the field errors shown and no state to undo.
QCoro::Task<void> ProfileScreen::_save()
{
    std::optional<Json::Object> body = _saveBody();
    if (!body) {
        co_return;
    }
    _setSaving(true);
    QCoro::Task<void> update = _state.updateCompany(std::move(*body));
    const Outcome<void> saved = co_await attempt(this, std::move(update));
    // The screen can be destroyed while the request runs. This has to be tested before any member
    // is used again, including the snack bar and the saving flag.
    if (saved.gone()) {
        co_return;
    }
    _snack(saved.failed() ? saved.error() : QStringLiteral("Profile saved."));
    _setSaving(false);
}

// Not a coroutine itself: it passes its settings by value to `_uploadPicture` and returns that
// task. The ratio must match the output size, here 16 / 7 = 1600 / 700, and the texts are read in
// the language current at the click.
QCoro::Task<void> ProfileScreen::_uploadCoverPicture()
{
    const AppLocalizations &t = AppLocalizations::current();
    return _uploadPicture({t.editCover(), 16.0 / 7.0, 1600, 700, QStringLiteral("cover_picture"),
                           true, QStringLiteral("Cover photo uploaded.")});
}

QCoro::Task<void> ProfileScreen::_uploadProfilePicture()
{
    const AppLocalizations &t = AppLocalizations::current();
    return _uploadPicture({t.editProfilePicture(), 1.0, 640, 640, QStringLiteral("profile_picture"),
                           false, QStringLiteral("Profile photo uploaded.")});
}

// Picks a file, has it cropped and sends the result. The settings are taken by value because they
// must live in the coroutine across the waits. Cancelling either dialog, or picking an empty file,
// ends it without a message.
QCoro::Task<void> ProfileScreen::_uploadPicture(Picture picture)
{
    QPointer<ProfileScreen> self(this);
    if (_uploading) {
        co_return;
    }
    QCoro::Task<std::optional<PickedFile>> picking = DocumentFlows::pickFile(
        this, picture.title,
        {{AppLocalizations::current().fileTypePictures(),
          {QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"), QStringLiteral("*.png"),
           QStringLiteral("*.webp"), QStringLiteral("*.gif"), QStringLiteral("*.bmp")}}});
    const std::optional<PickedFile> file = co_await std::move(picking);
    // The two dialogs are awaited directly and not through `attempt`, so after each of them `self`
    // tells whether the screen still exists.
    if (!self || !file || file->bytes.isEmpty()) {
        co_return;
    }
    QCoro::Task<std::optional<QByteArray>> cropping = ImageCropDialog::run(
        this, picture.title, file->bytes, picture.ratio, picture.width, picture.height);
    const std::optional<QByteArray> cropped = co_await std::move(cropping);
    if (!self || !cropped) {
        co_return;
    }
    // Raised only now, after the last way to cancel, so the early returns above have no flag to
    // lower.
    _setUploading(true);
    // The bytes are JPEG now, whatever the picked file was: the name says so.
    ApiUpload upload{picture.field, jpegName(file->name), *cropped};
    // Only the chosen branch runs, so the upload is moved once.
    QCoro::Task<void> sending = picture.cover ? _state.uploadCoverPicture(std::move(upload))
                                              : _state.uploadProfilePicture(std::move(upload));
    const Outcome<void> sent = co_await attempt(this, std::move(sending));
    if (sent.gone()) {
        co_return;
    }
    _snack(sent.failed() ? sent.error() : picture.done);
    _setUploading(false);
}

// Without an argument it uploads a new document; the resubmit buttons pass the one to be replaced.
void ProfileScreen::_uploadDocument(std::optional<CompanyDocument> replaces)
{
    if (_uploading) {
        return;
    }
    QPointer<ProfileScreen> self(this);
    // The flow reports its start and end through the callback. It can outlive the screen, so the
    // callback holds a guarded pointer and does nothing once the screen is gone.
    runDetached(DocumentFlows::upload(_state, this, std::move(replaces), false,
                                      [self](bool on) {
                                          if (self) {
                                              self->_setUploading(on);
                                          }
                                      }),
                QStringLiteral("Document upload"), lcSettings());
}

#include "moc_profile_screen.cpp"
