#pragma once

// The cards of the console's lists. Each binds any record of its list (cards are recycled by
// the list) and takes its texts and flags from the rules in admin_rules.h; actions go out
// through AdminRowCard::actionRequested ("open" for a tap on the card, "menu" for its menu
// button, "member:<index>" for a company's member chip).

#include "features/admin/admin_list_tab.h"
#include "ui/control.h"

class Avatar;
class FlowLayout;
class Icon;
class IconButton;
class Surface;
class TextLabel;
class TinyChip;

// A row of tiny chips that keeps its chip widgets across binds.
class AdminChipRow : public QWidget
{
    Q_OBJECT
public:
    explicit AdminChipRow(int horizontal = 8, int vertical = 6, QWidget *parent = nullptr);
    void setChips(const QStringList &labels, const QStringList &icons);
    QStringList labels() const;
    TinyChip *chip(int index) const { return _chips.value(index); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

private:
    FlowLayout *_flow;
    QList<TinyChip *> _chips;
};

// What a card that opens its record holds its content on: the whole card is then one
// control, pressed anywhere by the pointer and reached by Tab, opened with Space or Enter, with
// the kit's hover, press and focus layers and its focus ring while the keyboard is on it. Its
// controls (the menu button) come after it.
class AdminRowFace : public Control
{
    Q_OBJECT
public:
    explicit AdminRowFace(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The face of a row that can be the list's selected one (a ticket shown beside the list): a
// row of a list for screen readers, which says whether it is selected.
class AdminSelectableRowFace : public AdminRowFace
{
    Q_OBJECT
    Q_PROPERTY(bool selected READ isSelected)
public:
    explicit AdminSelectableRowFace(QWidget *parent = nullptr);
    void setSelected(bool selected) { _selected = selected; }
    bool isSelected() const { return _selected; }

private:
    bool _selected = false;
};

// Title, lines of text and chips beside a leading widget, with a trailing menu button. A card
// given a face opens its record by pointer and keyboard alike (see AdminRowFace); without one
// only a press of the pointer on the card opens it.
class AdminRecordCard : public AdminRowCard
{
    Q_OBJECT
public:
    explicit AdminRecordCard(QWidget *leading, const QString &menuTooltip,
                             QWidget *parent = nullptr, AdminRowFace *face = nullptr);
    TextLabel *title() const { return _title; }
    TextLabel *line(int index) const { return _lines.value(index); }
    AdminChipRow *chips() const { return _chips; }
    IconButton *menuButton() const { return _menu; }
    QWidget *leading() const { return _leading; }
    // What opens the record from the keyboard, or null for a card the pointer alone opens.
    AdminRowFace *face() const { return _face; }

protected:
    // Sets the texts of the lines (empty ones are hidden).
    void setLines(const QStringList &lines);
    void recordBound() override;
    QVBoxLayout *body() const { return _body; }

private:
    TextLabel *_title;
    QList<TextLabel *> _lines;
    AdminChipRow *_chips;
    IconButton *_menu = nullptr;
    QVBoxLayout *_body;
    QWidget *_leading;
    AdminRowFace *_face;
};

class AdminUserCard : public AdminCardOf<UserProfile, AdminRecordCard>
{
    Q_OBJECT
public:
    explicit AdminUserCard(QWidget *parent = nullptr);
    void bind(const UserProfile &record) override;
    Avatar *avatar() const { return _avatar; }

private:
    Avatar *_avatar;
};

class AdminReportCard : public AdminCardOf<AdminReport, AdminRecordCard>
{
    Q_OBJECT
public:
    explicit AdminReportCard(QWidget *parent = nullptr);
    void bind(const AdminReport &record) override;

private:
    Surface *_circle;
    Icon *_icon;
};

class AdminAuditCard : public AdminCardOf<AuditEntry, AdminRecordCard>
{
    Q_OBJECT
public:
    explicit AdminAuditCard(QWidget *parent = nullptr);
    void bind(const AuditEntry &record) override;
};

class AdminCompanyCard : public AdminCardOf<AdminCompany, AdminRecordCard>
{
    Q_OBJECT
public:
    explicit AdminCompanyCard(QWidget *parent = nullptr);
    void bind(const AdminCompany &record) override;
    AdminChipRow *members() const { return _members; }

private:
    Avatar *_avatar;
    TextLabel *_team;
    AdminChipRow *_members;
};

class AdminDocumentCard : public AdminCardOf<AdminVerificationDocument, AdminRecordCard>
{
    Q_OBJECT
public:
    explicit AdminDocumentCard(QWidget *parent = nullptr);
    void bind(const AdminVerificationDocument &record) override;

private:
    Icon *_icon;
};

// The reports' summary: Pending, Reviewing and Resolved counts.
class AdminReportSummary : public QWidget
{
    Q_OBJECT
public:
    explicit AdminReportSummary(QWidget *parent = nullptr);
    void setCounts(const Admin::ReportCounts &counts);
    QStringList texts() const;

private:
    QList<TextLabel *> _counts;
    QList<TextLabel *> _labels;
};
