#pragma once

// The search button of narrow page headers that opens into a search field: a 48 px
// capsule with a search icon, which grows (260 ms) to a field with a search icon, the
// text and a close button. The page owns the open state: a press on the search icon
// emits expandRequested(), the close button closeRequested(), and the page answers with
// setExpanded().
//
//   auto *search = new ExpandingSearchAction;
//   search->setHintText(l10n.searchChats());
//   search->setCloseTooltip(l10n.clearSearch());
//   search->setExpandedWidth(window()->width() - 16);
//   connect(search, &ExpandingSearchAction::expandRequested, this, [=] { open(true); });
//   connect(search, &ExpandingSearchAction::closeRequested, this, [=] { open(false); });
//   connect(search, &ExpandingSearchAction::textEdited, this, &Page::filter);

#include "ui/themed_widget.h"

#include <QPointer>

class IconButton;
class Icon;
class QLineEdit;
class ClockAnimation;
class KitClock;

class ExpandingSearchAction : public ThemedWidget
{
    Q_OBJECT
public:
    static constexpr int kCollapsedWidth = 48;
    static constexpr int kHeight = 48;
    static constexpr int kMinExpandedWidth = 180;
    static constexpr int kScreenMargin = 32; // the field stays this much narrower than the window
    static constexpr int kAnimationMs = 260;

    explicit ExpandingSearchAction(QWidget *parent = nullptr);

    void setExpanded(bool expanded);
    bool isExpanded() const { return _expanded; }
    void setHintText(const QString &hint);
    QString hintText() const { return _hint; }
    void setCloseTooltip(const QString &tooltip);
    QString closeTooltip() const { return _closeTooltip; }
    void setExpandedWidth(double width);
    double expandedWidth() const { return _expandedWidth; }

    // The text field (its text and its focus belong to the page).
    QLineEdit *field() const { return _field; }
    QString text() const;
    void setText(const QString &text);

    // The width for a state: 48 closed; open, the wanted width kept within
    // 180 … screen width − 32 (180 wins on a screen narrower than 212).
    static double widthFor(bool expanded, double expandedWidth, double screenWidth);
    // That width for this widget's window, and the width shown now (moving while
    // animating).
    double targetWidth() const;
    double currentWidth() const { return _width; }
    // The clock the width runs on (the system one by default).
    void setClock(KitClock *clock);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void expandRequested();
    void closeRequested();
    // Every change the user makes to the text.
    void textEdited(const QString &text);
    // The search (Return) key.
    void submitted(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void themeChanged() override;

private:
    void _animateTo(double width);
    void _retarget();
    void _layoutContent();
    void _updateFieldLook();
    void _watchWindow();

    bool _expanded = false;
    QString _hint;
    QString _closeTooltip;
    double _expandedWidth = 0;
    double _width = kCollapsedWidth;
    // The width runs from _from to _to along the animation.
    ClockAnimation *_animation;
    double _from = kCollapsedWidth;
    double _to = kCollapsedWidth;
    IconButton *_searchButton;
    Icon *_searchIcon;
    QLineEdit *_field;
    IconButton *_closeButton;
    QPointer<QWidget> _watchedWindow;
};
