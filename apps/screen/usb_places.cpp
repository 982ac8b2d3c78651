/*
 * Names the settings search places in one literal that builds with and without the library share.
 */
#include "apps/screen/usb_source.h"

namespace demo::usb {

const char *placesLooked() {
    return "SCOPE_USB, the file named by SCOPE_USB_CONFIG, $XDG_CONFIG_HOME/scope/usb.conf "
           "(or ~/.config/scope/usb.conf), /etc/scope/usb.conf";
}

}  // namespace demo::usb
