// The program: the application loop with the application delegate, made in code.
#include "app/myVELTORAAppDelegate.h"
#include "device/MVTintoraDevice.h"

int main(int argc, char** argv) {
    return mv::UIApplicationMain(argc, argv, [] {
        // In place of the device link's class-load hook, once the run loop exists.
        mv::MVTintoraDevice::load();
        return std::make_shared<mv::myVELTORAAppDelegate>();
    });
}
