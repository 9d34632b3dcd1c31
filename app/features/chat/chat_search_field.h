#pragma once

// The search field over the wide conversation list. It starts from the store's applied
// search; typing waits for a pause of 250 ms and then asks the store to load the list for
// the text (one request per pause). A clear button stands behind while a search is applied
// on the server (not while the first letters are typed).

#include "ui/kit_clock.h"
#include "ui/themed_widget.h"

class AppState;
class IconButton;
class TextField;

class ChatSearchField : public ThemedWidget
{
    Q_OBJECT
public:
    static constexpr int kDebounceMs = 250;

    explicit ChatSearchField(AppState &state, QWidget *parent = nullptr);

    // The debounce's clock (tests pass a manual one).
    void setClock(KitClock *clock) { _debounce.setClock(clock); }
    TextField *field() const { return _field; }
    IconButton *clearButton() const { return _clear; }
    bool searchPending() const { return _debounce.isActive(); }

    // Follows the store: the clear button shows while its search is applied.
    void sync();

private:
    void _onChanged(const QString &text);
    void _runSearch(const QString &text);
    void _retranslate();

    AppState &_state;
    TextField *_field;
    IconButton *_clear;
    KitTimer _debounce{this};
};
