// The one modal message the run shows: an OK box on Windows, the text on standard error
// elsewhere. The sink is replaceable so that a test can observe the message.
#ifndef KX_RUN_MESSAGEBOX_H
#define KX_RUN_MESSAGEBOX_H

namespace kx {

using MessageBoxSink = void (*)(const char* text);

// Shows text and waits for OK where the platform has a message box.
void ShowMessageBox(const char* text);
// Installs sink (null: the platform's own) and returns the one it replaces.
MessageBoxSink SetMessageBoxSink(MessageBoxSink sink);

}  // namespace kx

#endif
