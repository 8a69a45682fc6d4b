// The main of the benchmarks that draw: a window-system application on Qt's offscreen platform
// (unless the caller chose another), then the benchmarks as every program runs them, so that one
// that cannot do its work fails a row and the program.
#include <QGuiApplication>

#include "PeerRace.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return mv::bench::RunRaces(argc, argv);
}
