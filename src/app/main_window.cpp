/*
 * Hands out TForm1 as a plain QWidget, so callers never need its declaration.
 */
#include "app/main_window.h"

#include "app/orvalis_main.h"

std::unique_ptr<QWidget> createMainWindow(UiServices &services) {
    return std::make_unique<TForm1>(services);
}
