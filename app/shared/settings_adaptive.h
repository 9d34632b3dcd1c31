#pragma once

// A page whose look depends on the window's width class: narrow windows show it without
// its own header (the pushed page over it has one) and with the narrow paddings. Pages
// follow the live width through this, without being built again.
class SettingsAdaptive
{
public:
    virtual ~SettingsAdaptive() = default;
    virtual void setCompact(bool compact) = 0;
    // The back control of the page around it was pressed: a page that shows a page of its
    // own inside (a ticket's conversation over the ticket list) goes back to its first
    // page and answers true; false lets the page around it close.
    virtual bool goBack() { return false; }
};
