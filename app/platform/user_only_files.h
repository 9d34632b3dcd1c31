#pragma once

// The app's own files and folders are the user's alone: folders 0700, files 0600. What the
// user typed (drafts, unsent texts) and the preferences live there.

#include <QString>

namespace UserOnlyFiles {

// Creates the folder and any missing one above it. The folder and the `ownLevels - 1` folders
// above it are the app's own (Varnel/Varnel) and get mode 0700, also when they existed
// already; the others are left as they are. False when the folder cannot be made.
bool makeFolder(const QString &folder, int ownLevels = 1);
// Mode 0600; false when it cannot be set.
bool restrictFile(const QString &path);

} // namespace UserOnlyFiles
