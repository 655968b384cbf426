// Orvalis: creates the one window and runs the event loop until it closes.
// The command line is not read.
#include "app/orvalis_main.h"
#include "platform/ui_services.h"

#include <QApplication>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvalis"));
    QtUiServices services;
    TForm1 Form1(services);
    Form1.show();
    return app.exec();
}
