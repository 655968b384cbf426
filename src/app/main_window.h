#pragma once
// The program's one window, for main() and for tools that drive it as a
// user would. Its controls are found by the layout's object names
// (findChild<QPushButton *>("ButtonRun")); the window class itself stays
// private to src/app and the window tests.

#include <QWidget>
#include <memory>

class UiServices;

/// Builds the window and runs its start-up; the start folder is the current
/// folder at this moment. services must outlive the window.
std::unique_ptr<QWidget> createMainWindow(UiServices &services);
