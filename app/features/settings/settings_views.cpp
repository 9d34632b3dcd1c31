/*
 * Builds the widgets that settings pages are put together from and paints their backgrounds,
 * borders, tints and focus rings by hand, while texts and icons are child widgets laid out on top.
 * A page of rows switches between a wide and a compact form through SettingsAdaptive: the pushed
 * page turns its content compact, offers it the back step first, and later hands it over for use
 * elsewhere. Clickable summaries let mouse events pass through their children, so that the outer
 * control receives the press. The pushed page listens for language changes itself, whereas the
 * notification prompt relies on its owner calling retranslate().
 */
#include "features/settings/settings_views.h"

#include "l10n/app_localizations.h"
#include "l10n/localization_scope.h"
#include "shared/collapsing_mobile_header.h"
#include "shared/company_avatar.h"
#include "ui/button.h"
#include "ui/icon.h"
#include "ui/icon_button.h"
#include "ui/paint.h"
#include "ui/scroll_area.h"
#include "ui/switch.h"
#include "ui/text_label.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QPainter>
#include <QResizeEvent>

// --- SoftPanel ---

SoftPanel::SoftPanel(QWidget *child, QWidget *parent) : ThemedWidget(parent)
{
    _column = new QVBoxLayout(this);
    // The 1 px margin keeps the child off the border, which is painted by the panel underneath it
    // and would otherwise be covered.
    _column->setContentsMargins(1, 1, 1, 1);
    _column->setSpacing(0);
    if (child) {
        setChild(child);
    }
}

// Adds below whatever the panel already holds; an earlier child is not replaced, so repeated calls
// stack widgets in the column.
void SoftPanel::setChild(QWidget *child)
{
    _column->addWidget(child);
}

void SoftPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme &c = colors();
    // The half-pixel inset centres the 1 px pen on whole pixels: in a panel 100 px wide the box
    // runs from 0.5 to 99.5, so the border fills pixels 0 and 99 instead of blurring over two or
    // being cut off.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(theme().data().divider, 1));
    p.setBrush(c.surface);
    p.drawRoundedRect(box, 12, 12);
}

// --- SettingsRow ---

SettingsRow::SettingsRow(const QString &icon, const QString &title, const QString &subtitle,
                         QWidget *parent)
    : ListTile(title, subtitle, parent)
{
    if (!icon.isEmpty()) {
        setLeadingIcon(icon);
    }
    titleLabel()->setWeight(QFont::Bold);
    setContentPadding(14, 12);
}

void SettingsRow::setRowSelected(bool selected)
{
    if (_rowSelected == selected) {
        return;
    }
    _rowSelected = selected;
    update();
}

void SettingsRow::setChevron()
{
    auto *chevron = new Icon(QStringLiteral("chevron_right"), 22, ColorRole::onSurfaceVariant);
    // Without this the icon would take presses meant for the row, leaving a dead spot at its end.
    chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    setTrailing(chevron);
}

// Meant to be called once per row. The click handler looks up _switch when it runs, so a second
// call would add a second handler acting on the newer switch for as long as the older one exists.
Switch *SettingsRow::addSwitch(bool checked)
{
    _switch = new Switch;
    _switch->setChecked(checked);
    setTrailing(_switch);
    // The switch is the connection's context object, so the forwarding ends when the switch is
    // destroyed. Listeners belong on the returned switch, whose state is the one that changes.
    connect(this, &Control::clicked, _switch, [this] { _switch->click(); });
    return _switch;
}

// The inherited painting is not called, so the tint, ring and state layer behind the labels come
// from here. The tint goes first, since the other two are drawn over it.
void SettingsRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    const bool ring = hasVisibleFocus();
    // The ring lies on the plain page, clear of the border of the panel the row may sit in:
    // the tint of a selected row keeps clear of it, and no state layer goes under it (on
    // either, or next to the border, it would stand out by less than 3 : 1).
    const QRectF tinted = ring ? box.adjusted(8, 8, -8, -8) : box;
    if (_rowSelected) {
        // The accent is too dark to read on the dark page; there the primary tone stands in.
        p.fillPath(Paint::roundedRect(tinted, ring ? 4 : kRadius),
                   theme().isDark() ? withOpacity(colors().primary, 0.14)
                                    : withOpacity(QColor(Settings::kAccent), 0.10));
    }
    // Ring and state layer exclude each other. A disabled row without the ring gets no state
    // layer, but keeps its tint if it is selected.
    if (ring) {
        // The radius shrinks by the same 4 px as the box, 8 - 4 = 4, which keeps the ring's
        // corners concentric with the row's. In a row 200 px wide the ring's box spans 4 to 196
        // and the tint inside it 8 to 192.
        Paint::focusRing(p, box.adjusted(4, 4, -4, -4), kRadius - 4);
    } else if (isEnabled()) {
        p.fillPath(Paint::roundedRect(box, kRadius),
                   withOpacity(colors().onSurface, stateOpacity()));
    }
}

// --- StatusChip ---

StatusChip::StatusChip(const QString &icon, const QString &label, std::optional<QColor> color,
                       std::optional<QColor> darkColor, QWidget *parent)
    : ThemedWidget(parent), _color(color), _darkColor(darkColor)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 5, 12, 5);
    row->setSpacing(6);
    _icon = new Icon(icon, 16);
    _label = new TextLabel(label, TextRole::labelLarge);
    row->addWidget(_icon);
    row->addWidget(_label);
    // Maximum makes the size hint the upper limit for the width, so a layout with room to spare
    // does not stretch the chip beyond its label.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    // Gives the icon and label their first colour; it has to come after both are created, because
    // it writes to them directly.
    themeChanged();
}

void StatusChip::setLabel(const QString &label)
{
    _label->setText(label);
}

QString StatusChip::label() const
{
    return _label->fullText();
}

// The dark colour wins on a dark theme if there is one; otherwise the plain colour applies on both
// kinds of theme, and the primary colour fills in when that is missing. A chip given just a dark
// colour is therefore primary on light themes.
QColor StatusChip::_shown() const
{
    if (theme().isDark() && _darkColor) {
        return *_darkColor;
    }
    return _color.value_or(colors().primary);
}

// The icon and label keep the colour handed to them, so they need it again after a theme change;
// the border reads it while painting and needs just the repaint.
void StatusChip::themeChanged()
{
    _icon->setColor(_shown());
    _label->setColor(_shown());
    update();
}

void StatusChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(withOpacity(_shown(), 0.35), 1));
    p.setBrush(Qt::NoBrush);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.drawRoundedRect(box, 8, 8);
}

// --- Info rows and headings ---

QWidget *makeInfoRow(const QString &icon, const QString &title, const QString &value)
{
    auto *row = new SettingsRow(icon, title, value);
    row->setClickable(false);
    row->setSubtitleWrap(true);
    // The panel is returned without a parent, so it belongs to the caller until it is placed in a
    // page.
    return new SoftPanel(row);
}

TextLabel *makeSettingsHeading(const QString &text)
{
    auto *heading = new TextLabel(text, TextRole::titleSmall, ColorRole::onSurfaceVariant);
    heading->setWeight(QFont::Bold);
    heading->setWordWrap(true);
    heading->setContentsMargins(4, 10, 4, 4);
    return heading;
}

// --- SettingsDetail ---

SettingsDetail::SettingsDetail(const QString &title, const QString &icon, bool compact,
                               QWidget *parent)
    : QWidget(parent), _compact(compact)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _scroll = new ScrollArea;
    outer->addWidget(_scroll);
    auto *content = new QWidget;
    _column = new QVBoxLayout(content);
    _column->setSpacing(0);

    _header = new QWidget;
    auto *headerRow = new QHBoxLayout(_header);
    headerRow->setContentsMargins(0, 0, 0, 18);
    headerRow->setSpacing(12);
    headerRow->addWidget(new Icon(icon, 30, ColorRole::primary));
    _title = new TextLabel(title, TextRole::headlineSmall);
    _title->setWeight(QFont::Bold);
    headerRow->addWidget(_title, 1);
    _column->addWidget(_header);

    // Rows have a layout of their own so that clearRows() can empty it without touching the header
    // above or the stretch below, which holds a short list at the top.
    _rows = new QVBoxLayout;
    _rows->setSpacing(10);
    _column->addLayout(_rows);
    _column->addStretch(1);
    _scroll->setContent(content);
    // Comes last because it shows or hides the header and sets the margins of the column, both of
    // which must exist by now.
    setCompact(compact);
}

void SettingsDetail::setTitle(const QString &title)
{
    _title->setText(title);
}

void SettingsDetail::addRow(QWidget *row)
{
    _rows->addWidget(row);
}

void SettingsDetail::addSpacing(int px)
{
    _rows->addSpacing(px);
}

void SettingsDetail::clearRows()
{
    while (QLayoutItem *item = _rows->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Deletion waits for the event loop, which lets a row be removed from within its own
            // signal handler. Hiding it at once keeps the old row from showing among its
            // replacements until then.
            w->hide();
            w->deleteLater();
        }
        // takeAt() hands the item over, so it is freed here separately from its widget; spacers
        // from addSpacing() have no widget and end with this line.
        delete item;
    }
}

void SettingsDetail::setCompact(bool compact)
{
    _compact = compact;
    _header->setVisible(!compact);
    _applyPadding();
}

void SettingsDetail::_applyPadding()
{
    if (_compact) {
        // The pushed page's header lies over the content, so the top margin comes from the header
        // class. It is worked out when setCompact() runs and not on later resizes.
        _column->setContentsMargins(22, CollapsingMobileHeader::compactContentTopPaddingFor(this),
                                    22, 104);
    } else {
        _column->setContentsMargins(28, 24, 28, 28);
    }
}

// --- MobileDetail ---

MobileDetail::MobileDetail(std::function<QString()> title, std::function<void()> onBack,
                           QWidget *content, QWidget *parent)
    : Surface(ColorRole::scaffoldBackground, parent), _content(content)
{
    setObjectName(QStringLiteral("settings-mobile-page"));
    // Content must not be null. It is made a child before setCompact(), so a SettingsDetail works
    // out its top padding as part of this page; content without the adaptive interface is shown as
    // it is.
    content->setParent(this);
    if (auto *adaptive = dynamic_cast<SettingsAdaptive *>(content)) {
        adaptive->setCompact(true);
    }
    _header = new CollapsingMobileHeader(title(), this);
    _header->setCollapsed(true);
    _back = new IconButton(QStringLiteral("chevron_left"));
    _back->setObjectName(QStringLiteral("settings-mobile-back"));
    _back->setToolTip(AppLocalizations::current().back());
    connect(_back, &IconButton::clicked, this, [this, onBack] {
        // The content may have inner steps to go back through: when goBack() returns true the page
        // stays, and onBack runs otherwise. The pointer is read at click time, so a page whose
        // content was taken or destroyed goes straight to onBack.
        auto *adaptive = dynamic_cast<SettingsAdaptive *>(_content.data());
        if (adaptive && adaptive->goBack()) {
            return;
        }
        if (onBack) {
            onBack();
        }
    });
    _header->setLeading({_back});
    _header->raise();
    // The title function is moved into the handler, so the constructor's own call to title() has
    // to stay ahead of this.
    connect(&LocalizationScope::instance(), &LocalizationScope::changed, this,
            [this, title = std::move(title)] {
                _header->setTitle(title());
                _back->setToolTip(AppLocalizations::current().back());
            });
}

// The caller owns the result and must give it a parent or delete it. Clearing _content first means
// later resizes of this page leave the widget alone; a second call returns null, as does one after
// the content was destroyed.
QWidget *MobileDetail::takeContent()
{
    QWidget *content = _content;
    _content = nullptr;
    if (content) {
        content->setParent(nullptr);
    }
    return content;
}

void MobileDetail::resizeEvent(QResizeEvent *event)
{
    Surface::resizeEvent(event);
    if (_content) {
        // There is no layout here: the content gets the whole page, including the strip under the
        // header, and the header is raised again to stay above it.
        _content->setGeometry(rect());
    }
    _header->setGeometry(0, 0, width(), _header->sizeHint().height());
    _header->raise();
}

// --- Empty state ---

QWidget *makeSettingsEmptyState()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("settings-empty-state"));
    auto *column = new QVBoxLayout(page);
    column->addStretch(1);
    auto *icon = new Icon(QStringLiteral("settings"), 56, ColorRole::mutedText);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto *text = new TextLabel(AppLocalizations::current().settings(), TextRole::titleMedium,
                               ColorRole::mutedText);
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return page;
}

// --- ProfileSummary ---

ProfileSummaryView::ProfileSummaryView(QWidget *parent) : ThemedWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    // Room for the focus ring around the avatar and the texts, where it is pressed.
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(14);
    _avatar = new CompanyAvatar(std::nullopt, 34);
    _avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(_avatar);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    _name = new TextLabel({}, TextRole::titleMedium);
    _name->setWeight(QFont::Bold);
    _name->setElided(true);
    _name->setProperty("varnelElidesOnPurpose", true);
    _detail = new TextLabel({}, TextRole::bodyMedium, ColorRole::mutedText);
    _detail->setElided(true);
    _detail->setProperty("varnelElidesOnPurpose", true);
    for (TextLabel *label : {_name, _detail}) {
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(label);
    }
    row->addLayout(texts, 1);
}

// A non-empty phone number is preferred to the e-mail address, so a user with phone "" and an
// e-mail shows the e-mail, and one with neither an empty line. Without a user the avatar has no
// company and the name is a fixed word.
void ProfileSummaryView::setUser(const std::optional<UserProfile> &user)
{
    _avatar->setCompany(user ? std::optional<Company>(user->company) : std::nullopt);
    _name->setText(user ? user->company.companyName : QStringLiteral("Company"));
    QString detail;
    if (user) {
        if (user->phone && !user->phone->isEmpty()) {
            detail = *user->phone;
        } else if (!user->email.isEmpty()) {
            detail = user->email;
        }
    }
    _detail->setText(detail);
}

QString ProfileSummaryView::nameText() const
{
    return _name->fullText();
}

QString ProfileSummaryView::detailText() const
{
    return _detail->fullText();
}

ProfileSummary::ProfileSummary(QWidget *parent) : Control(parent), _view(new ProfileSummaryView)
{
    setObjectName(QStringLiteral("settings-profile-summary"));
    _view->setObjectName(QStringLiteral("profile-summary-content"));
    _view->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->addWidget(_view);
    setCursor(Qt::PointingHandCursor);
}

void ProfileSummary::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    // No state layer under the ring, where it would stand out by less than 3 : 1.
    if (hasVisibleFocus()) {
        Paint::focusRing(p, box.adjusted(3, 3, -3, -3), kRadius - 3);
    } else {
        Paint::stateLayer(p, Paint::roundedRect(box, kRadius), colors().onSurface, stateOpacity());
    }
}

// --- NotificationPrompt ---

NotificationPrompt::NotificationPrompt(QWidget *parent) : ThemedWidget(parent)
{
    setObjectName(QStringLiteral("settings-notification-prompt"));
    _grid = new QGridLayout(this);
    _grid->setContentsMargins(14, 10, 8, 10);
    _grid->setHorizontalSpacing(12);
    _grid->setVerticalSpacing(0);
    // The icon spans both rows, so it stays vertically centred whether the button is in the first
    // row or below the text.
    _grid->addWidget(new Icon(QStringLiteral("notifications_active"), 24, ColorRole::primary), 0, 0,
                     2, 1, Qt::AlignVCenter);
    _text = new TextLabel({}, TextRole::bodyMedium);
    _text->setWeight(QFont::Bold);
    _text->setWordWrap(true);
    _grid->addWidget(_text, 0, 1);
    _grid->setColumnStretch(1, 1);
    _choose = new Button({}, Button::Kind::text);
    _choose->setObjectName(QStringLiteral("settings-choose-now"));
    // The button keeps its whole label; where the row is too narrow it moves below the text.
    _choose->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(_choose, &Button::clicked, this, &NotificationPrompt::chooseRequested);
    _grid->addWidget(_choose, 0, 2, Qt::AlignVCenter);
    retranslate();
}

void NotificationPrompt::resizeEvent(QResizeEvent *event)
{
    ThemedWidget::resizeEvent(event);
    _placeButton();
}

QSize NotificationPrompt::minimumSizeHint() const
{
    // As narrow as the layout with the button below the text: a list is never made wider
    // than its view for the button's sake.
    const QMargins m = _grid->contentsMargins();
    // The 24 is the icon's width. With the margins 14 and 8 and the gap 12 the fixed part is 58,
    // so a text needing 90 and a button of 120 give 58 + 120 = 178.
    const int width = m.left() + m.right() + 24 + _grid->horizontalSpacing() +
                      std::max(_text->minimumSizeHint().width(), _choose->sizeHint().width());
    return {width, ThemedWidget::minimumSizeHint().height()};
}

// Works out what the text would get with the button beside it. At width 300 with a 110 px button
// that is 300 - 22 - 36 - 12 - 110 = 120; the button moves down if the text needs more than 120
// and stays beside it at exactly 120.
void NotificationPrompt::_placeButton()
{
    const QMargins m = _grid->contentsMargins();
    const int icon = 24 + _grid->horizontalSpacing();
    const int besideText = width() - m.left() - m.right() - icon - _grid->horizontalSpacing() -
                           _choose->sizeHint().width();
    const bool below = besideText < _text->minimumSizeHint().width();
    // Resizes that do not change the side end here, which spares the grid from being rearranged
    // during a drag.
    if (below == _below) {
        return;
    }
    _below = below;
    // The button must leave its old cell first, or the grid would hold two items for the same
    // widget.
    _grid->removeWidget(_choose);
    if (below) {
        _grid->addWidget(_choose, 1, 1, Qt::AlignLeft);
    } else {
        _grid->addWidget(_choose, 0, 2, Qt::AlignVCenter);
    }
}

void NotificationPrompt::retranslate()
{
    const AppLocalizations &t = AppLocalizations::current();
    _text->setText(t.chooseFreightMessageNotifications());
    _choose->setText(t.chooseNow());
    // New texts change the widths the placement depends on, and no resize need follow.
    _placeButton();
}

void NotificationPrompt::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colors().outlineVariant, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

// --- SubpageAppBar ---

SubpageAppBar::SubpageAppBar(const QString &title, std::function<void()> onBack, QWidget *parent)
    : ThemedWidget(parent)
{
    _row = new QHBoxLayout(this);
    _row->setContentsMargins(8, 6, 12, 6);
    _row->setSpacing(8);
    _back = new IconButton(QStringLiteral("arrow_back"));
    _back->setObjectName(QStringLiteral("subpage-back"));
    _back->setToolTip(AppLocalizations::current().back());
    connect(_back, &IconButton::clicked, this, [onBack] {
        if (onBack) {
            onBack();
        }
    });
    _row->addWidget(_back);
    _title = new TextLabel(title, TextRole::titleLarge);
    _title->setWeight(QFont::Bold);
    // The stretch gives the title the spare width, which pushes widgets from addAction() to the
    // right end in the order they are added.
    _row->addWidget(_title, 1);
    setFixedHeight(60);
}

QString SubpageAppBar::title() const
{
    return _title->fullText();
}

void SubpageAppBar::addAction(QWidget *action)
{
    _row->addWidget(action);
}

void SubpageAppBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), theme().data().appBarBackground);
    // The divider is the bar's own bottom pixel row, painted over the background, so it is part of
    // the fixed height of 60.
    p.fillRect(QRect(0, height() - 1, width(), 1), theme().data().divider);
}

#include "moc_settings_views.cpp"
