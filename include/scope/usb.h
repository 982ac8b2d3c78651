/* scopeusb: the instrument over USB, as a driver table the application
 * attaches, like the simulator's:
 *
 *     char settings[4096], source[256], message[256];
 *     if (scopeusbLoadSettings(settings, sizeof settings, source, sizeof source)) {
 *         const ScopeDriver *usb = scopeusbDriver(settings, message, sizeof message);
 *         if (usb) {
 *             scopelinkSetDriver(usb);
 *             ... dso* and sd* calls ...
 *             scopelinkSetDriver(NULL);
 *             scopeusbRelease(usb);
 *         }
 *     }
 *
 * The libraries themselves read no configuration: only an application calls
 * scopeusbLoadSettings, and only its attaching of the table selects USB.
 *
 * Settings are key=value entries separated by spaces or newlines; '#' starts
 * a comment. An unknown key or a bad value refuses the whole text. Keys:
 *   ids=VVVV:PPPP[,...]         the identities of the user's units (required
 *                               to find anything; the project knows none)
 *   loader_ids=VVVV:PPPP[,...]  identities of units waiting for firmware
 *   interface=N altsetting=N    the interface and its alternate setting
 *   out=0xNN in=0xNN            the bulk endpoints (both or neither; by
 *                               default the interface's first two endpoints)
 *   timeout=MS                  per transfer, default 5000; 0 waits forever
 *   unitN=BUS-PORT.PORT         pin unit index N to a port path,
 *   unitN=serial:TEXT           or to a serial number
 *   pinned_only=1               serve pinned units only
 *   linger=1                    keep a device's session open after its last close
 *   debug=1                     write each decision and failure to stderr
 * On Windows, winusb=1 guid={...} names the device-interface GUID of the
 * user's WinUSB binding.
 *
 * The exports use the C calling convention, like the simulator's. */
#ifndef SCOPE_USB_H
#define SCOPE_USB_H

#include <stdint.h>

#include "scope/abi.h"
#include "scope/driver.h"

SCOPE_EXTERN_C_BEGIN

/* Parses the settings and returns a driver table valid until scopeusbRelease;
 * NULL, with one line naming the bad key or value written into message, when
 * the text is refused. USB is initialised on the first open, never here. */
SCOPE_API const ScopeDriver *scopeusbDriver(const char *settings, char *message,
                                            uint32_t messageSize);

/* Releases a table of scopeusbDriver; detach it with scopelinkSetDriver first. */
SCOPE_API void scopeusbRelease(const ScopeDriver *driver);

/* The settings text, from the first of: the environment variable SCOPE_USB
 * (the text itself), the file that SCOPE_USB_CONFIG names,
 * $XDG_CONFIG_HOME/scope/usb.conf (or ~/.config/scope/usb.conf),
 * /etc/scope/usb.conf. 1 with the text and its source's name ("SCOPE_USB" or
 * the file's path), 0 when there is none or it does not fit. A file that
 * SCOPE_USB_CONFIG names but that cannot be read gives 0 with its path as the
 * source: the search does not go on past it. */
SCOPE_API int scopeusbLoadSettings(char *settings, uint32_t size, char *source,
                                   uint32_t sourceSize);

/* The table's last decision or failure as one line of text ("access denied:
 * see the udev rule", "unit in use by another program", "firmware not
 * loaded", "no matching device", the interface and pipes chosen), cut to fit
 * size; the length of the whole line. 0 and "" for a table this library did
 * not hand out. */
SCOPE_API uint32_t scopeusbStatus(const ScopeDriver *driver, char *text, uint32_t size);

SCOPE_EXTERN_C_END

#endif
