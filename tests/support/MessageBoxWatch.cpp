/*
 * Collects boxes in shown_ between the constructor and Stop, in one of two ways. On Windows a hook
 * procedure on the constructing thread records a newly activated dialog and posts it an OK; it
 * receives no pointer to the watch, so file-level globals lead it to shown_. Elsewhere standard
 * error is captured from construction on and split into lines at Stop.
 */
#include "MessageBoxWatch.h"

#include <sstream>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace kxtest {

#if defined(_WIN32)
namespace {

constexpr const char* kDialogClass = "#32770";

HHOOK g_hook = nullptr;
std::vector<std::string>* g_shown = nullptr;
HWND g_lastBox = nullptr;  // a box that becomes active again is counted once

std::string WindowText(HWND window) {
  wchar_t wide[512] = {};
  GetWindowTextW(window, wide, static_cast<int>(std::size(wide)));
  char narrow[1024] = {};
  WideCharToMultiByte(
      CP_UTF8, 0, wide, -1, narrow, static_cast<int>(sizeof narrow), nullptr, nullptr);
  return narrow;
}

// The box's message is the text of its one static control that has text (the icon's has none).
BOOL CALLBACK FindMessage(HWND child, LPARAM found) {
  char kind[16] = {};
  GetClassNameA(child, kind, static_cast<int>(sizeof kind));
  const std::string text = WindowText(child);
  if (lstrcmpiA(kind, "Static") == 0 && !text.empty())
    *reinterpret_cast<std::string*>(found) = text;
  return TRUE;
}

// A message box is a dialog window; other windows that become active are not boxes.
bool IsDialog(HWND window) {
  char kind[16] = {};
  GetClassNameA(window, kind, static_cast<int>(sizeof kind));
  return lstrcmpA(kind, kDialogClass) == 0;
}

LRESULT CALLBACK OnWindowEvent(int code, WPARAM wParam, LPARAM lParam) {
  const HWND box = reinterpret_cast<HWND>(wParam);
  // Activation, not creation, is the moment used, since the box's title and controls have been
  // made by then.
  if (code == HCBT_ACTIVATE && g_shown != nullptr && box != g_lastBox && IsDialog(box)) {
    g_lastBox = box;
    std::string message;
    EnumChildWindows(box, FindMessage, reinterpret_cast<LPARAM>(&message));
    g_shown->push_back(WindowText(box) + ": " + message);
    // Posted, not sent: the click waits in the queue until the box runs its own message loop,
    // after this activation is complete.
    PostMessageA(box, WM_COMMAND, IDOK, 0);
  }
  return CallNextHookEx(g_hook, code, wParam, lParam);
}

}  // namespace

MessageBoxWatch::MessageBoxWatch() {
  g_shown = &shown_;
  g_lastBox = nullptr;
  g_hook = SetWindowsHookExA(WH_CBT, OnWindowEvent, nullptr, GetCurrentThreadId());
  watching_ = g_hook != nullptr;
}

// A second call, such as the destructor's after a test's own, unhooks nothing and returns the same
// list.
std::vector<std::string> MessageBoxWatch::Stop() {
  if (watching_) UnhookWindowsHookEx(g_hook);
  g_hook = nullptr;
  g_shown = nullptr;
  watching_ = false;
  return shown_;
}

#else

MessageBoxWatch::MessageBoxWatch() : errors_(std::make_unique<CapturedOutput>(kStandardError)) {
  watching_ = true;
}

std::vector<std::string> MessageBoxWatch::Stop() {
  // The guard keeps a later call from reading the capture again and adding its lines twice.
  if (watching_) {
    std::istringstream lines(errors_->Stop());
    for (std::string line; std::getline(lines, line);) shown_.push_back(line);
  }
  watching_ = false;
  return shown_;
}

#endif

MessageBoxWatch::~MessageBoxWatch() { Stop(); }

}  // namespace kxtest
