/*
 * Builds the console's list cards on one shared layout and refills them in place. AdminRecordCard
 * arranges a leading widget, a title, three lines, a row of chips and an optional menu button, and
 * turns presses into requestAction() calls. The derived cards pass in their leading widget and get
 * it back through leading() with a static_cast, so the type created and the type cast to must stay
 * the same. Their bind() replaces what the previous record left behind, and recordBound() has to
 * run after it, because it reads the finished texts to name the face. The chip row and the report
 * summary are plain widgets that can be filled again at will.
 */
#include "features/admin/admin_cards.h"

#include "ui/avatar.h"
#include "ui/flow_layout.h"
#include "ui/icon.h"
#include "ui/icon_button.h"
#include "ui/paint.h"
#include "ui/status_pill.h"
#include "ui/surface.h"
#include "ui/text_label.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace {
// A record card's inner margin at its top and at its end, where its menu sits.
constexpr int kRecordCardPadTop = 12;
constexpr int kRecordCardPadEnd = 8;
} // namespace

AdminChipRow::AdminChipRow(int horizontal, int vertical, QWidget *parent)
    : QWidget(parent), _flow(new FlowLayout(this, horizontal, vertical))
{
    _flow->setContentsMargins(0, 0, 0, 0);
    // The policy carries no height-for-width flag; layouts learn that the row wraps from the
    // overridden hasHeightForWidth() and heightForWidth().
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

// Adds chips until there is one for each label and hides the surplus instead of deleting it. After
// three labels, a call with one leaves one chip shown and two hidden, and a later call with three
// creates nothing.
void AdminChipRow::setChips(const QStringList &labels, const QStringList &icons)
{
    while (_chips.size() < labels.size()) {
        auto *chip = new TinyChip;
        chip->setObjectName(QStringLiteral("admin-chip"));
        _flow->addWidget(chip);
        _chips.append(chip);
    }
    for (int i = 0; i < _chips.size(); ++i) {
        const bool used = i < labels.size();
        _chips[i]->setVisible(used);
        if (used) {
            _chips[i]->setLabel(labels[i]);
            // The icon list may be shorter than the labels: value() gives an empty name past its
            // end, which also replaces the icon a reused chip had before.
            _chips[i]->setIcon(icons.value(i));
        }
    }
    // Another number of visible chips can wrap to another height, so the parent's layout has to
    // ask again.
    updateGeometry();
}

QStringList AdminChipRow::labels() const
{
    QStringList out;
    for (TinyChip *chip : _chips) {
        // Surplus chips keep their old label and must be skipped. isHidden() tests only the chip's
        // own flag, so the labels are right even while the card is not on screen.
        if (!chip->isHidden()) {
            out.append(chip->label());
        }
    }
    return out;
}

int AdminChipRow::heightForWidth(int width) const
{
    return _flow->heightForWidth(width);
}

AdminRowFace::AdminRowFace(QWidget *parent) : Control(parent)
{
    setObjectName(QStringLiteral("admin-card-face"));
}

void AdminRowFace::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Over the card's fill and under its content, in the card's shape.
    const auto *card = qobject_cast<const Card *>(parentWidget());
    // The state layer has to follow the card's corners; a face whose parent is no Card takes the
    // theme's radius.
    const double radius = card ? card->radius() : theme().radius();
    Paint::stateLayer(p, Paint::roundedRect(QRectF(rect()), radius), colors().onSurface,
                      stateOpacity());
    if (hasVisibleFocus()) {
        // The ring lies 3 pixels inside the edge, and its radius shrinks by the same 3 to stay
        // parallel to the corner: 12 becomes 9. A radius below 3 would turn negative, hence the
        // lower bound of 0.
        Paint::focusRing(p, QRectF(rect()).adjusted(3, 3, -3, -3), std::max(0.0, radius - 3));
    }
}

AdminSelectableRowFace::AdminSelectableRowFace(QWidget *parent) : AdminRowFace(parent) {}

// Lays the content out on the card itself or, when a face is given, on the face that fills the
// card. An empty menu tooltip means no menu button: menuButton() is then null, as it is for the
// audit card.
AdminRecordCard::AdminRecordCard(QWidget *leading, const QString &menuTooltip, QWidget *parent,
                                 AdminRowFace *face)
    : AdminRowCard(parent), _title(new TextLabel({}, TextRole::titleSmall)),
      _chips(new AdminChipRow), _body(new QVBoxLayout), _leading(leading), _face(face)
{
    connect(this, &Card::clicked, this, [this] { requestAction(QStringLiteral("open"), this); });
    QWidget *holder = this;
    QGridLayout *frame = nullptr;
    if (_face) {
        // The face takes the presses, so the card itself is only the surface under it. The
        // menu lies over the face's end rather than in it: a control inside the face's would
        // read as part of the row's own control.
        frame = new QGridLayout(this);
        frame->setContentsMargins(0, 0, 0, 0);
        frame->setSpacing(0);
        // The grid repeats the content's own margins in its first row and last column, so the menu
        // in cell (1, 1) sits 12 pixels from the top and 8 from the end, just as it does in a card
        // without a face. The stretches of row 2 and column 0 keep it in that corner.
        frame->setRowMinimumHeight(0, kRecordCardPadTop);
        frame->setColumnMinimumWidth(2, kRecordCardPadEnd);
        frame->setRowStretch(2, 1);
        frame->setColumnStretch(0, 1);
        frame->addWidget(_face, 0, 0, 3, 3);
        connect(_face, &Control::clicked, this,
                [this] { requestAction(QStringLiteral("open"), this); });
        holder = _face;
    } else {
        setClickable(true);
    }
    auto *h = new QHBoxLayout(holder);
    h->setContentsMargins(14, kRecordCardPadTop, kRecordCardPadEnd, kRecordCardPadTop);
    h->setSpacing(14);
    if (leading) {
        h->addWidget(leading, 0, Qt::AlignTop);
    }
    _title->setObjectName(QStringLiteral("admin-card-title"));
    _title->setWeight(QFont::Bold);
    _title->setElided(true);
    _body->setSpacing(4);
    _body->addWidget(_title);
    // There are three lines for every kind of card, named admin-card-line0 to admin-card-line2;
    // setLines() hides those a record does not need.
    for (int i = 0; i < 3; ++i) {
        auto *line = new TextLabel({}, TextRole::bodyMedium);
        line->setObjectName(QStringLiteral("admin-card-line%1").arg(i));
        line->setWordWrap(true);
        _body->addWidget(line);
        _lines.append(line);
    }
    _body->addSpacing(2);
    _body->addWidget(_chips);
    h->addLayout(_body, 1);
    if (!menuTooltip.isEmpty()) {
        _menu = new IconButton(QStringLiteral("more_vert"));
        _menu->setObjectName(QStringLiteral("admin-card-menu"));
        _menu->setToolTip(menuTooltip);
        connect(_menu, &IconButton::clicked, this,
                [this] { requestAction(QStringLiteral("menu"), _menu); });
        if (frame) {
            // The menu is not part of the face's layout, so its width is kept free here; without
            // this a long title would run under the button.
            h->addSpacing(_menu->sizeHint().width());
            // Added after the face, the menu lies above it and gets its own presses.
            frame->addWidget(_menu, 1, 1, Qt::AlignTop | Qt::AlignRight);
        } else {
            h->addWidget(_menu, 0, Qt::AlignTop);
        }
    }
}

void AdminRecordCard::setLines(const QStringList &lines)
{
    for (int i = 0; i < _lines.size(); ++i) {
        const QString text = lines.value(i);
        _lines[i]->setText(text);
        _lines[i]->setVisible(!text.isEmpty());
    }
}

void AdminRecordCard::recordBound()
{
    if (!_face) {
        return;
    }
    // The face is read out as one control: what it shows, the painted chips too.
    QStringList texts;
    // isVisibleTo() asks whether the label would show if the face did, so the name is complete
    // even when the card is bound before it is shown. fullText() gives the whole text where the
    // label draws it shortened.
    for (const TextLabel *label : _face->findChildren<TextLabel *>()) {
        if (label->isVisibleTo(_face) && !label->fullText().trimmed().isEmpty()) {
            texts << label->fullText();
        }
    }
    if (_chips->isVisibleTo(_face)) {
        texts << _chips->labels();
    }
    // A title "Update", no lines and the chips "A" and "B" are read as "Update, A, B".
    _face->setAccessibleName(texts.join(QStringLiteral(", ")));
}

AdminUserCard::AdminUserCard(QWidget *parent)
    : AdminCardOf(new Avatar(22), QStringLiteral("User actions"), parent)
{
    _avatar = static_cast<Avatar *>(leading());
    _avatar->setInitialsStyle(0.7, QFont::Bold);
    setObjectName(QStringLiteral("admin-user-card"));
    // Its menu acts; a press on the card does nothing, so it is no button.
    setClickable(false);
    line(0)->setElided(true);
    line(0)->setColorRole(ColorRole::mutedText);
}

void AdminUserCard::bind(const UserProfile &user)
{
    const Admin::UserCardModel m = Admin::userCard(user);
    setProperty("userId", user.id);
    _avatar->setInitials(m.initials);
    // Both colours are set for either state, so a card that showed a banned user gets its normal
    // avatar back with the next record.
    _avatar->setBackground(m.banned ? theme().data().app.avatarBanned : theme().data().app.avatar);
    _avatar->setForeground(m.banned ? theme().data().app.onAvatarBanned
                                    : theme().data().app.onAvatar);
    title()->setText(m.name);
    title()->setWeight(QFont::Black);
    setLines({m.company});
    chips()->setChips(m.chips, m.chipIcons);
}

AdminReportCard::AdminReportCard(QWidget *parent)
    : AdminCardOf(new Surface(ColorRole::surface), QStringLiteral("Report actions"), parent)
{
    setObjectName(QStringLiteral("admin-report-card"));
    _circle = static_cast<Surface *>(leading());
    _circle->setFixedSize(40, 40);
    // Half of the 40 pixel side makes the square a circle. The 20 pixel icon has no layout and is
    // centred by hand: (40 - 20) / 2 = 10.
    _circle->setRadius(20);
    _icon = new Icon({}, 20, ColorRole::onSurface, _circle);
    _icon->setGeometry(10, 10, 20, 20);
    line(0)->setElided(true);
    line(1)->setColorRole(ColorRole::mutedText);
    // Limits the details to two lines of text plus 2 pixels: with a line spacing of 18 that is 38.
    // Longer details do not make the card taller.
    line(1)->setMaximumHeight(QFontMetrics(line(1)->font()).lineSpacing() * 2 + 2);
}

void AdminReportCard::bind(const AdminReport &report)
{
    setProperty("reportId", report.id);
    const Admin::StatusLook look = Admin::reportStatusLook(report.status);
    QColor fill = look.color;
    // Only the copy is made translucent; the icon keeps the status colour at full strength on its
    // pale circle.
    fill.setAlphaF(0.12);
    _circle->setColors(fill, fill);
    _icon->setName(look.icon);
    _icon->setColor(look.color);
    title()->setText(report.subjectLabel());
    // Missing details become an empty text, which hides the second line.
    setLines({report.reason, report.details.value_or(QString())});
    chips()->setChips(
        Admin::reportChips(report),
        {QStringLiteral("person"), QStringLiteral("schedule"), QStringLiteral("checklist")});
}

AdminAuditCard::AdminAuditCard(QWidget *parent)
    : AdminCardOf(new Icon(QStringLiteral("receipt_long"), 24), QString(), parent, new AdminRowFace)
{
    setObjectName(QStringLiteral("admin-audit-card"));
    static_cast<Icon *>(leading())->setColorRole(ColorRole::consoleGreen);
}

void AdminAuditCard::bind(const AuditEntry &entry)
{
    title()->setText(entry.action);
    setLines({});
    const QStringList chipTexts = Admin::auditChips(entry);
    // Icons and chip texts are matched by position, so these conditions must stay in step with
    // those by which Admin::auditChips() adds its texts. An entry with an address but no user gets
    // "schedule" and "public"; an icon too many would shift all that follow onto the wrong chips.
    QStringList icons{QStringLiteral("schedule")};
    if (entry.user || entry.userId) {
        icons.append(QStringLiteral("person"));
    }
    if (entry.ipAddress && !entry.ipAddress->isEmpty()) {
        icons.append(QStringLiteral("public"));
    }
    if (entry.auditableId) {
        icons.append(QStringLiteral("sell"));
    }
    chips()->setChips(chipTexts, icons);
}

AdminCompanyCard::AdminCompanyCard(QWidget *parent)
    : AdminCardOf(new Avatar(22), QStringLiteral("Company actions"), parent),
      _team(new TextLabel(QStringLiteral("Team"), TextRole::labelLarge)),
      _members(new AdminChipRow(6, 6))
{
    setObjectName(QStringLiteral("admin-company-card"));
    // Its menu and member chips act; a press on the card does nothing, so it is no button.
    setClickable(false);
    _avatar = static_cast<Avatar *>(leading());
    _avatar->setInitialsStyle(0.7, QFont::Bold);
    title()->setWeight(QFont::Black);
    line(0)->setColorRole(ColorRole::onSurfaceVariant);
    _team->setWeight(QFont::Bold);
    _members->setObjectName(QStringLiteral("admin-company-members"));
    // These go below the chips the base class has already put into the body.
    body()->addSpacing(4);
    body()->addWidget(_team);
    body()->addWidget(_members);
}

void AdminCompanyCard::bind(const AdminCompany &company)
{
    const Admin::CompanyCardModel m = Admin::companyCard(company);
    setProperty("companyId", m.id);
    _avatar->setInitials(m.initials);
    title()->setText(m.title);
    setLines({m.details});
    QStringList icons(m.chips.size());
    // Just the first chip has an icon, which relies on companyCard() giving at least one chip; the
    // rest get empty names.
    icons[0] = QStringLiteral("verified");
    chips()->setChips(m.chips, icons);
    QStringList labels;
    for (const Admin::CompanyMemberChip &chip : m.members) {
        labels.append(chip.label);
    }
    QStringList memberIcons(labels.size(), QStringLiteral("person"));
    // With two members listed and three more, the row reads as two names and "+3 more". The last
    // label lies past the end of m.members, so the loop below leaves it without a click action.
    if (m.moreMembers > 0) {
        labels.append(QStringLiteral("+") + QString::number(m.moreMembers) +
                      QStringLiteral(" more"));
        memberIcons.append(QString());
    }
    _members->setChips(labels, memberIcons);
    for (int i = 0; i < labels.size(); ++i) {
        TinyChip *chip = _members->chip(i);
        const bool member = i < m.members.size();
        chip->setClickable(member);
        // Chips are reused, so the connection of the previous bind must go first; otherwise one
        // click would request the action once for every bind so far.
        chip->disconnect(this);
        if (member) {
            connect(chip, &TinyChip::clicked, this, [this, i, chip] {
                // The action carries the member's position, "member:0" for the first, so it has a
                // meaning only together with the company now bound.
                requestAction(QStringLiteral("member:") + QString::number(i), chip);
            });
        }
    }
    _team->setVisible(!m.members.isEmpty());
    _members->setVisible(!labels.isEmpty());
}

AdminDocumentCard::AdminDocumentCard(QWidget *parent)
    : AdminCardOf(new Icon({}, 28), QStringLiteral("Review document"), parent, new AdminRowFace)
{
    setObjectName(QStringLiteral("admin-document-card"));
    _icon = static_cast<Icon *>(leading());
    title()->setWeight(QFont::Black);
    line(0)->setColorRole(ColorRole::onSurfaceVariant);
}

void AdminDocumentCard::bind(const AdminVerificationDocument &d)
{
    setProperty("documentId", d.id);
    _icon->setName(d.statusIcon());
    title()->setText(d.title());
    setLines({d.subtitle()});
    // This card uses no chips; empty lists hide the whole row's chips.
    chips()->setChips({}, {});
    const bool pending = d.status == QLatin1String("pending");
    // The button's look depends on the status, but its action is "menu" in both cases, so the
    // receiver has to tell a review from a preview.
    menuButton()->setIcon(pending ? QStringLiteral("more_vert") : QStringLiteral("visibility"));
    menuButton()->setToolTip(pending ? QStringLiteral("Review document")
                                     : QStringLiteral("Preview"));
    menuButton()->setEnabled(d.id != 0);
}

AdminReportSummary::AdminReportSummary(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("admin-report-summary"));
    auto *flow = new FlowLayout(this, 10, 10);
    flow->setContentsMargins(0, 0, 0, 0);
    // setCounts() fills the pills by position, so this order must match the one there.
    const QList<std::pair<QString, QString>> pills{
        {QStringLiteral("flag"), QStringLiteral("Pending")},
        {QStringLiteral("visibility"), QStringLiteral("Reviewing")},
        {QStringLiteral("check_circle"), QStringLiteral("Resolved")}};
    for (const auto &[iconName, label] : pills) {
        auto *pill = new Card(Card::Kind::outlined);
        pill->setColorRole(ColorRole::surface);
        auto *h = new QHBoxLayout(pill);
        h->setContentsMargins(14, 10, 16, 10);
        h->setSpacing(8);
        auto *icon = new Icon(iconName, 18);
        icon->setColorRole(ColorRole::consoleGreen);
        auto *count = new TextLabel(QStringLiteral("0"));
        count->setFontSpec(18, QFont::Black);
        auto *text = new TextLabel(label, TextRole::bodyMedium);
        text->setColorRole(ColorRole::consoleGrey);
        h->addWidget(icon);
        h->addWidget(count);
        h->addWidget(text);
        flow->addWidget(pill);
        _counts.append(count);
        _labels.append(text);
    }
}

void AdminReportSummary::setCounts(const Admin::ReportCounts &counts)
{
    _counts[0]->setText(QString::number(counts.pending));
    _counts[1]->setText(QString::number(counts.reviewing));
    _counts[2]->setText(QString::number(counts.resolved));
}

// Joins each count with its label in the order of the pills, as in "3 Pending".
QStringList AdminReportSummary::texts() const
{
    QStringList out;
    for (int i = 0; i < _counts.size(); ++i) {
        out.append(_counts[i]->fullText() + QLatin1Char(' ') + _labels[i]->fullText());
    }
    return out;
}

#include "moc_admin_cards.cpp"
