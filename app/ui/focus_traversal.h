#pragma once

// How the keyboard moves through a window.
//
// Tab goes through the window in the order it shows: region by region, each in the order of
// its layout (widgets laid over the others, a page header or a floating bar, before or after
// it as they sit at its top or its bottom). Qt's own order is the order the widgets were
// made in, and widgets made later (the rows a list builds as it scrolls, a panel opened
// beside a page) would come last; the window's order is put right each time Tab is pressed.
//
// What takes the keyboard focus is first scrolled wholly into view: each list and scroll
// area around it scrolls, as little as it can, until the control lies in the part of its
// view that nothing floats over (the narrow window's navigation bar, a page header laid over
// a list, a floating button). It follows the focus that the keyboard and the code move (Tab,
// Shift+Tab, shortcuts, setFocus); a click never scrolls what the user just pointed at.
//
// Widgets that float over content scrolling beneath them say so once:
//
//   FocusTraversal::setFloating(bar);
//   FocusTraversal::setFloating(header, [header] { return header->titleArea(); });
//
// (the second form for a widget that hides only part of its rectangle, given in its own
// coordinates).
//
// Lists and scroll areas leave room for them at their ends too (VirtualList does, at its
// bottom), so that a page's last control can be scrolled clear of the bar.

#include <QList>
#include <QMargins>
#include <QRect>
#include <functional>

class QWidget;

class FocusTraversal
{
public:
    // The space kept between a revealed control and the edge or floating widget beside it.
    static constexpr int kGap = 8;

    // Installed once by Kit::initialise().
    static void install();

    static void setFloating(QWidget *widget, std::function<QRect()> hiding = {});

    // How far floating widgets reach into `view` from its top and its bottom, counting those
    // that overlap the columns [left, right] of the view (its own coordinates). Widgets
    // inside the view scroll with it and do not count.
    static QMargins coveredMargins(const QWidget *view, int left, int right);
    static QMargins coveredMargins(const QWidget *view);

    // The vertical scroll that brings `rect` (in the view's coordinates) wholly into the part
    // of the view that `covered` leaves, or as much of it as fits from its top.
    static int scrollToShow(const QRect &rect, int viewHeight, const QMargins &covered);

    // The widget that stands for the focused one: a field whose editor holds the focus is the
    // field as a whole (its label and frame must show too).
    static QWidget *controlOf(QWidget *focused);

    // Scrolls every list and scroll area around the widget until it shows; true when
    // anything moved.
    static bool reveal(QWidget *widget);

    // Puts the Tab order of the window's shown widgets in the order they show.
    static void orderWindow(QWidget *window);
    // The shown widgets under `region` that Tab stops at, in the order they show.
    static QList<QWidget *> tabStops(QWidget *region);
    static bool takesTabFocus(const QWidget *widget);

    // While one lives, focus moves are not followed: a list that hides the row holding the
    // focus lets Qt pass it on, and must not scroll back to where it went.
    class Pause
    {
    public:
        Pause();
        ~Pause();
        Pause(const Pause &) = delete;
        Pause &operator=(const Pause &) = delete;
    };
    static bool isPaused();
};
