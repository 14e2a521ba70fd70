/*
 * Shows a message box, or hands its text to the replacement handler held in two file-wide
 * variables.
 */
#include "panel_message_box.h"

#include "kov/ui/message_box.h"

namespace kov::panel {
namespace {
ScopedMessageBoxHandler::Handler g_handler = nullptr;
void* g_context = nullptr;
}  // namespace

int PanelMessageBox(HWND owner, const std::wstring& text, UINT type) {
  if (g_handler) return g_handler(g_context, owner, text, type);
  return ui::ShowMessageBox(owner, text, type);
}

ScopedMessageBoxHandler::ScopedMessageBoxHandler(Handler handler, void* context)
    : previous_handler_(g_handler), previous_context_(g_context) {
  g_handler = handler;
  g_context = context;
}

// Putting back the saved pair instead of null lets scopes nest, provided they end in reverse
// order.
ScopedMessageBoxHandler::~ScopedMessageBoxHandler() {
  g_handler = previous_handler_;
  g_context = previous_context_;
}

}  // namespace kov::panel
