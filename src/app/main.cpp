// Orvalis: creates the one window and runs the event loop until it closes.
// The command line is not read.
#include "app/main_window.h"
#include "platform/ui_services.h"

#include <QApplication>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvalis"));
    QtUiServices services;
    const std::unique_ptr<QWidget> window = createMainWindow(services);
    window->show();
    return QApplication::exec();
}
