#pragma once

// The page header of narrow windows, laid over the top of a page: a large title that
// gives way to a small centred one when the page scrolls (`collapsed`), a row of leading
// controls at the top left and a row of actions at the top right. Both titles fade
// (160 ms) and hide while the page's search is open (`searchActive`).
//
// The header is transparent: only its controls take the pointer. Presses and wheel turns
// anywhere else go to whatever lies beneath it, so a list scrolling under the header
// stays usable there.
//
// Pages start their content at compactContentTopPaddingFor() (under a header that shows
// only the small title) or at scrollContentTopPaddingFor() (below the large title, for
// lists that collapse the header as they scroll).
//
//   auto *header = new CollapsingMobileHeader(l10n.chats(), page);
//   header->setLeading({search});
//   header->setLeadingWidth(56);
//   header->setGeometry(0, 0, page->width(), header->sizeHint().height());

#include "ui/themed_widget.h"

#include <QList>
#include <QPointer>
#include <QRectF>
#include <optional>

class ClockAnimation;
class KitClock;

class CollapsingMobileHeader : public ThemedWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 110; // plus the top inset
    static constexpr int kFadeMs = 160;
    static constexpr double kCompactTitlePx = 15;
    static constexpr double kLargeTitlePx = 32;
    static constexpr double kTitleSideInset = 56; // compact title, both sides
    static constexpr double kLargeTitleLeft = 20;
    static constexpr double kRowSideInset = 8; // leading and actions rows
    static constexpr double kRowTop = 10;
    static constexpr double kMinLeadingWidth = 48;

    explicit CollapsingMobileHeader(const QString &title = {}, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    QString title() const { return _title; }
    void setCollapsed(bool collapsed);
    bool isCollapsed() const { return _collapsed; }
    void setSearchActive(bool active);
    bool isSearchActive() const { return _searchActive; }

    // The controls of the two rows, in order. The header takes them as children; a
    // control left out of a later list is hidden (not deleted), so screens may pass the
    // same controls again.
    void setLeading(const QList<QWidget *> &leading);
    QList<QWidget *> leading() const;
    void setActions(const QList<QWidget *> &actions);
    QList<QWidget *> actions() const;
    // The leading row's width (none: as wide as its controls).
    void setLeadingWidth(std::optional<double> width);
    std::optional<double> leadingWidth() const { return _leadingWidth; }

    // The part of the header that hides the page beneath it (its rows of controls and the
    // title it shows), in its own coordinates; the rest lets the page show through.
    QRect hidingArea() const;

    // The titles' current opacity (moving during a fade).
    double compactTitleOpacity() const { return _compactOpacity; }
    double largeTitleOpacity() const { return _largeOpacity; }
    // The clock the fades run on (the system one by default).
    void setClock(KitClock *clock);

    // --- Rules, in logical pixels ---
    // The top safe-area inset of the screen the context is on: desktop windows have none.
    static int topInsetFor(const QWidget *context);
    static int compactContentTopPaddingFor(const QWidget *context);
    static int scrollContentTopPaddingFor(const QWidget *context);
    static double compactContentTopPadding(double inset) { return inset + 66; }
    static double scrollContentTopPadding(double inset) { return inset + 108; }
    static double heightFor(double inset) { return kHeight + inset; }

    static bool compactTitleVisible(bool collapsed, bool searchActive)
    {
        return collapsed && !searchActive;
    }
    static bool largeTitleVisible(bool collapsed, bool searchActive)
    {
        return !collapsed && !searchActive;
    }
    // Distance of the large title's right edge from the header's right edge.
    static double largeTitleRightInset(int actionCount)
    {
        return actionCount > 0 ? 48.0 * actionCount + 24 : 20;
    }
    // The boxes of the titles for a header width; `lineHeight` is the title's line.
    static QRectF compactTitleRect(double width, double inset, double lineHeight);
    static QRectF largeTitleRect(double width, double inset, int actionCount, double lineHeight);
    // The leading row's width: the set width kept within 48 … available − 16 (48 wins
    // when the header is too narrow for both), else the controls' own width.
    static double leadingRowWidth(std::optional<double> leadingWidth, double availableWidth,
                                  double controlsWidth);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    // One title's fade: the opacity runs from `from` to `to` along the animation.
    struct Fade
    {
        ClockAnimation *animation = nullptr;
        double from = 0;
        double to = 0;
    };
    void _initFade(Fade &fade, double *value);
    void _layoutRows();
    void _fadeTitles();
    void _setRow(QList<QPointer<QWidget>> &row, const QList<QWidget *> &widgets);
    QWidget *_widgetBelow(const QPointF &globalPos);
    bool _forwardMouse(QMouseEvent *event);

    QString _title;
    bool _collapsed = false;
    bool _searchActive = false;
    std::optional<double> _leadingWidth;
    QList<QPointer<QWidget>> _leading;
    QList<QPointer<QWidget>> _actions;
    double _compactOpacity = 0;
    double _largeOpacity = 1;
    Fade _compactFade;
    Fade _largeFade;
    QPointer<QWidget> _pressTarget; // gets the rest of a press that began on empty header
    bool _layingOut = false;
};
