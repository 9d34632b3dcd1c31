#pragma once

// The small views the settings pages share: the panels rows sit in, the rows themselves,
// status chips, info rows, the page of one section (SettingsDetail), the pushed page of
// narrow windows (MobileDetail), the empty detail area, the profile summary, the
// notification prompt and the app bar of the sub-pages that are not compact (SubpageAppBar).

#include "core/models/user_models.h"
#include "features/settings/settings_rules.h"
#include "shared/settings_adaptive.h"
#include "ui/list_tile.h"
#include "ui/surface.h"
#include "ui/themed_widget.h"

#include <QPointer>
#include <functional>
#include <optional>

class CollapsingMobileHeader;
class CompanyAvatar;
class IconButton;
class ScrollArea;
class QVBoxLayout;
class Switch;
class TextLabel;

// A card in the surface colour with a 1 px border in the divider colour.
class SoftPanel : public ThemedWidget
{
    Q_OBJECT
public:
    explicit SoftPanel(QWidget *child = nullptr, QWidget *parent = nullptr);
    void setChild(QWidget *child);
    QVBoxLayout *column() const { return _column; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *_column;
};

// A list row of the settings pages: leading icon, bold title, subtitle, and a trailing
// widget or chevron. Selected rows are tinted with the settings accent at 10 %.
class SettingsRow : public ListTile
{
    Q_OBJECT
public:
    static constexpr double kRadius = 8;

    SettingsRow(const QString &icon, const QString &title, const QString &subtitle = {},
                QWidget *parent = nullptr);
    void setRowSelected(bool selected);
    bool rowSelected() const { return _rowSelected; }
    void setChevron();
    // A switch at the end; a click on the row turns it too.
    Switch *addSwitch(bool checked);
    Switch *rowSwitch() const { return _switch; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool _rowSelected = false;
    Switch *_switch = nullptr;
};

// A small outlined chip: icon at 16 px and label, in one colour.
class StatusChip : public ThemedWidget
{
    Q_OBJECT
public:
    // No colour: the theme's primary. The dark colour, when given, is used on dark themes.
    StatusChip(const QString &icon, const QString &label, std::optional<QColor> color,
               std::optional<QColor> darkColor = std::nullopt, QWidget *parent = nullptr);
    void setLabel(const QString &label);
    QString label() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void themeChanged() override;

private:
    QColor _shown() const;
    std::optional<QColor> _color;
    std::optional<QColor> _darkColor;
    TextLabel *_label;
    class Icon *_icon;
};

// A panel with an icon, a bold title and a value below it; no action.
QWidget *makeInfoRow(const QString &icon, const QString &title, const QString &value);
// A bold heading between the panels of a page.
TextLabel *makeSettingsHeading(const QString &text);

// The page of one section: a scrolling column of rows. Wide windows get a header row
// (icon at 30 px and title) above the rows; narrow ones none, since the pushed page
// shows the title.
class SettingsDetail : public QWidget, public SettingsAdaptive
{
    Q_OBJECT
public:
    SettingsDetail(const QString &title, const QString &icon, bool compact,
                   QWidget *parent = nullptr);
    void setTitle(const QString &title);
    void addRow(QWidget *row);
    void addSpacing(int px);
    // Removes every row (the header stays).
    void clearRows();
    void setCompact(bool compact) override;
    bool isCompact() const { return _compact; }
    ScrollArea *scrollArea() const { return _scroll; }
    QVBoxLayout *rows() const { return _rows; }

private:
    void _applyPadding();

    bool _compact;
    ScrollArea *_scroll;
    QWidget *_header;
    TextLabel *_title;
    QVBoxLayout *_column;
    QVBoxLayout *_rows;
};

// A page pushed over the narrow list: the content fills it, and a header with the title
// (always collapsed) and a back button lies over its top. The title is read again when the
// language changes. The content is compact, since the header above it has the title and
// the back control; when the window widens, the content leaves for the wide detail area.
class MobileDetail : public Surface
{
    Q_OBJECT
public:
    MobileDetail(std::function<QString()> title, std::function<void()> onBack, QWidget *content,
                 QWidget *parent = nullptr);
    QWidget *content() const { return _content; }
    // Gives up the content (without a parent, hidden), leaving the page empty.
    QWidget *takeContent();
    CollapsingMobileHeader *header() const { return _header; }
    IconButton *backButton() const { return _back; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QPointer<QWidget> _content;
    CollapsingMobileHeader *_header;
    IconButton *_back;
};

// The wide detail area with nothing chosen: a settings icon above "Settings".
QWidget *makeSettingsEmptyState();

// The signed-in user's company: avatar, company name, and phone or e-mail, only shown (the
// account section's summary).
class ProfileSummaryView : public ThemedWidget
{
    Q_OBJECT
public:
    explicit ProfileSummaryView(QWidget *parent = nullptr);
    void setUser(const std::optional<UserProfile> &user);
    QString nameText() const;
    QString detailText() const;

private:
    CompanyAvatar *_avatar;
    TextLabel *_name;
    TextLabel *_detail;
};

// The same summary as a control that opens the company profile (the settings list).
class ProfileSummary : public Control
{
    Q_OBJECT
public:
    explicit ProfileSummary(QWidget *parent = nullptr);
    void setUser(const std::optional<UserProfile> &user) { _view->setUser(user); }
    QString nameText() const { return _view->nameText(); }
    QString detailText() const { return _view->detailText(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    static constexpr double kRadius = 12;

    ProfileSummaryView *_view;
};

// The bordered box that leads to the notification switches.
class NotificationPrompt : public ThemedWidget
{
    Q_OBJECT
public:
    explicit NotificationPrompt(QWidget *parent = nullptr);
    void retranslate();

    // Whether the button stands below the text (the row is too narrow for both).
    bool buttonBelow() const { return _below; }
    QSize minimumSizeHint() const override;

signals:
    void chooseRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _placeButton();

    TextLabel *_text;
    class Button *_choose;
    class QGridLayout *_grid;
    bool _below = false;
};

// A row bar with a back arrow and a title, used by sub-pages that are not compact.
class SubpageAppBar : public ThemedWidget
{
    Q_OBJECT
public:
    SubpageAppBar(const QString &title, std::function<void()> onBack, QWidget *parent = nullptr);
    IconButton *backButton() const { return _back; }
    QString title() const;
    // Adds a button at the end of the bar.
    void addAction(QWidget *action);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    IconButton *_back;
    TextLabel *_title;
    class QHBoxLayout *_row;
};
