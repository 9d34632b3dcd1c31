#pragma once

#include <QString>
#include <QStringView>

// A text as a one-line preview shows it (a chat row, a reply quote, the pinned bar, a
// toast): its first line, with an ellipsis when more follows. Only the head of the text is
// read, so a preview costs the same for a message of a million characters as for a short
// one; the head is longer than the widest preview shows, and is cut between two
// characters as the user sees them (never inside a surrogate pair or before a combining
// mark). The widget elides what it gets to its width.
namespace PreviewLine {

inline constexpr qsizetype kMaxLength = 1000;

QString of(QStringView text);

} // namespace PreviewLine
