#pragma once

// Floating buttons over a page: placed at their size hint in the bottom-right corner of the
// area they float over, the given distances from its right and bottom edges, and raised above
// the page's content, which scrolls the focus clear of them (FocusTraversal). Called again
// whenever the area is resized.

class QSize;
class QWidget;

void placeInCorner(QWidget *widget, const QSize &area, int right = 16, int bottom = 16);
