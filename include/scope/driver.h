/* The platform services behind all device I/O and every pause. */
#ifndef SCOPE_DRIVER_H
#define SCOPE_DRIVER_H

#include <stdint.h>

#include "scope/abi.h"

SCOPE_EXTERN_C_BEGIN

/* I/O control codes as the instrument's driver receives them. */
#define SCOPE_IOCTL_VENDOR_REQUEST 0x222059u
#define SCOPE_IOCTL_BULK_WRITE 0x222051u
#define SCOPE_IOCTL_BULK_READ 0x22204Eu

typedef struct ScopeDriver {
    void *context;
    /* Open a device path such as "\\.\ORVEX-0"; NULL when there is none. */
    void *(*open)(void *context, const char *path);
    /* One device I/O control, shaped like DeviceIoControl: nonzero = success.
     * *bytesReturned tells how many bytes reached output: a read that
     * reports fewer bytes than its caller uses counts as a failed one. */
    int (*control)(void *context, void *handle, uint32_t code, const void *input,
                   uint32_t inputSize, void *output, uint32_t outputSize, uint32_t *bytesReturned);
    void (*close)(void *context, void *handle);
    /* Pause the calling thread; NULL means a real sleep. */
    void (*sleep)(void *context, uint32_t milliseconds);
} ScopeDriver;

/* Threads and driver swaps
 *
 * Every export of scopelink uses one driver table for its whole run: the
 * table attached when it starts serves all its opens, controls, closes and
 * pauses, those its vendor requests make on their worker thread, and those of
 * the exports it calls itself (dsoGetDeviceID calling dsoGetDeviceAddress,
 * an export called from inside a callback). Taking the table costs an export
 * a few atomic operations; an export never waits for a swap.
 *
 * scopelinkSetDriver may be called from any thread at any time. It copies the
 * table: exports that start afterwards use the copy, exports still running on
 * the old table finish on it. It returns once no export uses the old table:
 * from then on no callback of the old table is called, and its context may be
 * destroyed. Until then the context must stay valid. Swaps from several
 * threads take effect one after the other.
 *
 * On a thread that is running an export, that is, from inside a callback
 * (on the export's own thread or on a vendor request's worker),
 * scopelinkSetDriver would wait for itself: it is refused and returns at once,
 * and the attached table stays as it was. A callback must not wait either for
 * another thread that is inside scopelinkSetDriver.
 *
 * The callbacks may be called from several application threads at once, one
 * per running export, and from the worker thread of a vendor request while
 * the export's thread waits for it; a context that holds state guards it.
 * Not promised: any order between the callbacks of exports that run at once,
 * or that one export's callbacks all come on one thread.
 *
 * scopelinkSleep uses the table too: it pauses through the sleep callback of
 * the table attached when it starts, and a swap waits for it like for any
 * export. */
SCOPE_API void SCOPE_CALL
scopelinkSetDriver(const ScopeDriver *driver);                   /* NULL: platform default */
SCOPE_API void SCOPE_CALL scopelinkSleep(uint32_t milliseconds); /* through the driver */

SCOPE_EXTERN_C_END

#endif
