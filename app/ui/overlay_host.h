#pragma once

// One overlay host per window: it shows modal dialogs, bottom sheets, full-height sheets
// and popups over the window's content, and snack bars at its bottom edge.
//
// Every modal entry lies on a layer that covers the window. A press on that layer
// outside the content closes the entry with no answer (as does Escape), unless the entry
// was made non-dismissible (a form that the user has changed). Entries stack: the newest
// is on top and takes the input. The top entry holds the keyboard focus: Tab cycles
// inside it, no key reaches the page under the scrim, and when it closes the focus goes
// back to the widget that had it when the entry opened (see setReturnFocus for a widget
// that is hidden, disabled or gone by then). An entry opened by a choice in a menu gives
// the focus back to what opened the menu.
//
// Snack bars are queued and shown one at a time, each for its duration (4 s by default),
// or until its action is pressed or hideCurrentSnackBar() is called.
//
//   OverlayEntry *entry = OverlayHost::of(this)->showDialog(new MyForm);
//   const QVariant answer = co_await entry->result();   // invalid = no answer
//   if (!self) co_return;                               // the screen closed meanwhile
//
// Content closes its own entry with OverlayEntry::of(this)->close(answer).

#include "ui/snack_bar.h"
#include "ui/themed_widget.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QVariant>
#include <coroutine>
#include <functional>
#include <memory>
#include <vector>

class OverlayHost;
class OverlayLayer;

class OverlayEntry : public QObject
{
    Q_OBJECT
public:
    enum class Kind { dialog, bottomSheet, fullHeightSheet, popup };

    ~OverlayEntry() override;

    // The entry that shows widget (or one of its ancestors), if any.
    static OverlayEntry *of(const QWidget *widget);

    Kind kind() const { return _kind; }
    QWidget *content() const { return _content; }
    // The layer the entry lies on, over the whole window. What a control of the content
    // shows beside it (a field's suggestions) goes here, so that it is part of the entry.
    QWidget *layer() const;
    bool isOpen() const { return !_state->done; }
    // Whether a press outside and Escape close the entry (default true).
    void setDismissible(bool dismissible) { _dismissible = dismissible; }
    bool isDismissible() const { return _dismissible; }
    // Where the focus goes when the entry closes (default: the widget that had it on open).
    // When that widget is hidden or disabled at that moment (its page is reloading), the
    // focus waits on its nearest shown ancestor and moves to it once it is back; when it
    // was deleted (its page was built again), a widget of the same name in its nearest
    // surviving ancestor takes its place, else that ancestor. The focus never falls to the
    // start of the window.
    void setReturnFocus(QWidget *widget);
    QWidget *returnFocus() const { return _returnFocus; }

    // Closes the entry with the answer (an invalid QVariant = no answer). Later calls do
    // nothing. The content is deleted after closed() has been emitted.
    void close(const QVariant &answer = {});
    // Closes with no answer when dismissible (what a press outside does).
    bool dismiss();
    // Closes with no answer when owner is destroyed: for content that holds on to the screen
    // that opened it (its services, its files, a callback into it).
    void closeWith(QObject *owner);

    // Completes with the answer once the entry has closed (at once when it is closed).
    QCoro::Task<QVariant> result();

signals:
    void closed(const QVariant &answer);

private:
    friend class OverlayHost;
    friend class OverlayLayer;
    struct State
    {
        bool done = false;
        QVariant answer;
        std::vector<std::coroutine_handle<>> waiters;
    };
    struct Awaiter
    {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->done; }
        void await_suspend(std::coroutine_handle<> handle) { state->waiters.push_back(handle); }
        QVariant await_resume() const { return state->answer; }
    };

    OverlayEntry(Kind kind, QWidget *content, OverlayHost *host);
    void _finish(const QVariant &answer);

    Kind _kind;
    QPointer<QWidget> _content;
    QPointer<OverlayHost> _host;
    QPointer<OverlayLayer> _layer;
    QPointer<QWidget> _returnFocus;
    // Where the return widget was: its name and its ancestors, nearest first.
    QString _returnName;
    QList<QPointer<QWidget>> _returnAncestors;
    bool _dismissible = true;
    std::shared_ptr<State> _state;
};

class OverlayHost : public ThemedWidget
{
    Q_OBJECT
public:
    // The host of widget's window, created there on first use.
    static OverlayHost *of(QWidget *widget);
    // Installs a host over `window` (its top-level widget).
    explicit OverlayHost(QWidget *window);
    ~OverlayHost() override;

    // A dialog: centred, 280 … 560 px wide (or up to maxWidth, for wide forms), on a scrim.
    // The host draws the surface and its shadow; the content lays out inside it (24 px
    // padding is the content's own).
    OverlayEntry *showDialog(QWidget *content, bool dismissible = true, int maxWidth = 560);
    // A sheet from the bottom edge, at most 640 px wide and 90 % of the height.
    OverlayEntry *showBottomSheet(QWidget *content, bool dismissible = true);
    // A sheet with rounded top corners covering the window below a 12 px margin, at most
    // maxWidth wide.
    OverlayEntry *showFullHeightSheet(QWidget *content, int maxWidth = 760,
                                      bool dismissible = true);
    // Content placed at `topLeft` (window coordinates) on a clear layer; the content
    // draws its own surface (menus, pickers). Kept inside the window.
    OverlayEntry *showPopup(QWidget *content, QPoint topLeft);

    // Whether an open entry lies over widget (it is under the top entry's scrim).
    static bool covers(const QWidget *widget);
    // Whether widget lies under the scrim of the window's top dialog or sheet. Popups draw
    // none: the page under a menu still shows; one that covers the whole window (a sheet that
    // draws its own dimming) counts as a sheet. The window and the host are never under it.
    static bool behindScrim(const QWidget *widget);

    QList<OverlayEntry *> entries() const;
    OverlayEntry *topEntry() const;
    // Closes every open entry without an answer, dismissible or not, the top one first: what
    // a screen that went away showed over the window goes with it. With `now`, their contents
    // are destroyed before this returns, so that nothing of theirs runs on (an answer to their
    // request) after whatever they talk to is gone.
    void closeAll(bool now = false);
    // The host of the window, if it has one yet (of() creates it).
    static OverlayHost *existing(const QWidget *widget);

    // Queues a snack bar. The action (if any) runs when its label is pressed.
    void showSnackBar(const QString &text, const QString &actionLabel = {},
                      std::function<void()> action = {}, int durationMs = 4000);
    // The one on screen, or null.
    SnackBar *currentSnackBar() const { return _snack; }
    int queuedSnackBarCount() const { return int(_snackQueue.size()); }
    void hideCurrentSnackBar();
    // Drops the queue and the current snack bar.
    void clearSnackBars();
    // Space kept free under snack bars (a floating navigation bar), 12 px by default.
    void setSnackBarBottomInset(int px);
    // Snack bars sit above `widget` while it shows in this window (the field the user types
    // in), whatever the inset. Forgotten once the widget is gone.
    void keepSnackBarsAbove(QWidget *widget);

    QWidget *window() const { return _window; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class OverlayEntry;
    struct QueuedSnack
    {
        QString text;
        QString actionLabel;
        std::function<void()> action;
        int durationMs;
    };
    OverlayEntry *_push(OverlayEntry::Kind kind, QWidget *content, bool dismissible, int maxWidth,
                        QPoint popupPos);
    void _remove(OverlayEntry *entry);
    void _returnFocusOf(OverlayEntry *entry, OverlayLayer *top);
    void _keepFocusInside(QWidget *now);
    void _fit();
    void _nextSnack();
    void _placeSnack();

    QWidget *_window;
    QList<OverlayEntry *> _entries;
    std::vector<QueuedSnack> _snackQueue;
    QPointer<SnackBar> _snack;
    int _snackInset = 12;
    QList<QPointer<QWidget>> _snackClearOf;
};
