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
    /* One device I/O control, shaped like DeviceIoControl: nonzero = success. */
    int (*control)(void *context, void *handle, uint32_t code,
                   const void *input, uint32_t inputSize,
                   void *output, uint32_t outputSize,
                   uint32_t *bytesReturned);
    void (*close)(void *context, void *handle);
    /* Pause the calling thread; NULL means a real sleep. */
    void (*sleep)(void *context, uint32_t milliseconds);
} ScopeDriver;

SCOPE_API void SCOPE_CALL scopelinkSetDriver(const ScopeDriver *driver); /* NULL: platform default */
SCOPE_API void SCOPE_CALL scopelinkSleep(uint32_t milliseconds);          /* through the driver */

SCOPE_EXTERN_C_END

#endif
