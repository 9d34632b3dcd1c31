#pragma once

// What the host program and the app code library (data/app.so) agree on. The host loads
// the library at run time and calls its entry point once, on the UI thread, after the
// QApplication exists:
//
//   extern "C" QWidget *varnel_app_main(int argc, char **argv, const VarnelEngineContext *);
//
// argv holds the command-line arguments after the program path, as UTF-8, with
// argv[argc] == nullptr. The returned widget is the root view; the host puts it into its
// main window and owns it from then on (nullptr: no view, the start fails). Both binaries
// use the same Qt libraries, so the widget crosses as it is; everything else crosses as C.
// The arguments, the asset folder text and the messenger stay valid while the engine runs.

#include "messaging/messenger_abi.h"

#include <stdint.h>

class QWidget;

#define VARNEL_APP_ABI_VERSION 1u
#define VARNEL_APP_ENTRY_POINT "varnel_app_main"

extern "C" {

typedef struct VarnelEngineContext
{
    uint32_t version;                 // VARNEL_APP_ABI_VERSION
    const char *assetFolder;          // absolute path of data/assets, UTF-8
    const VarnelMessenger *messenger; // channels to the host, e.g. "varnel/windows_desktop"
} VarnelEngineContext;

typedef QWidget *(*VarnelAppEntryPoint)(int argc, char **argv, const VarnelEngineContext *engine);
}
