// The folders the file dialogs last used, kept in the user's settings from one run to the next.
#pragma once

#include <QString>

// The folder the dialog named `dialog` last used, when it still exists; else `fallback`.
QString LastFolder(const QString& dialog, const QString& fallback);
// Remember `folder` as the one the dialog named `dialog` used.
void KeepFolder(const QString& dialog, const QString& folder);
