#pragma once

// Prepares the process for the embedded web view; call before the QApplication is created.
// As root (where Chromium refuses its sandbox) it appends --no-sandbox to the Chromium flags;
// for everyone else the sandbox stays on.
void prepareWebView();
