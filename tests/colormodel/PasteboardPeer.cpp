// The other process of the pasteboard test, on a real display server:
//   pasteboard_peer copy FDID DBID   puts the colour on the clipboard, prints "copied" and keeps
//                                    the clipboard until its standard input closes;
//   pasteboard_peer paste            prints the pasted colour's "FDID DBID", or "none".
#include "colormodel/CLColor.h"
#include "colormodel/ColorPasteboard.h"
#include "platform/graphics/Pasteboard.h"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <unistd.h>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    auto pasteboard = mv::UIPasteboard::generalPasteboard();
    if (argc == 4 && std::string_view(argv[1]) == "copy") {
        const auto guide = mv::CLLibrary::veltoraFandeckWithIdentifier(argv[2]);
        const auto color = guide ? guide->colorWithDatabaseIdentifier(std::atoi(argv[3])) : nullptr;
        if (!color) return 1;
        mv::setVeltoraColor(*pasteboard, *color);
        std::printf("copied\n");
        std::fflush(stdout);
        QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
            char byte;
            if (read(STDIN_FILENO, &byte, 1) <= 0) app.quit();
        });
        QTimer::singleShot(30000, &app, &QGuiApplication::quit);
        return app.exec();
    }
    if (argc == 2 && std::string_view(argv[1]) == "paste") {
        const auto color = mv::veltoraColor(*pasteboard);
        if (color) std::printf("%s %d\n", color->veltoraFandeckIdentifier.c_str(), color->veltoraDatabaseIdentifier);
        else std::printf("none\n");
        return 0;
    }
    return 2;
}
