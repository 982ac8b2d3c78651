// scopeusb: lists the USB devices the settings match, the candidates for
// them, and checks that each unit answers.
#include <iostream>
#include <string>
#include <vector>

#include "usb/tool/scopeusb_tool.h"

int main(int argc, char **argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return scope::usb::runScopeusb(args, std::cout, std::cerr);
}
