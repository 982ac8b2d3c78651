/* Every public header, compiled as C: the build fails on any C compiler
 * complaint about them. */
#include "scope/abi.h"
#include "scope/driver.h"
#include "scope/records.h"
#include "scope/scopekit.h"
#include "scope/scopelink.h"
#include "scope/sim.h"
#include "scope/usb.h"

/* A C file needs one declaration; this one also checks that the headers
 * declare callable C functions. */
typedef uint16_t(SCOPE_CALL *SearchDevice)(uint32_t unit);
extern const SearchDevice scopeSearchFunctions[2];
const SearchDevice scopeSearchFunctions[2] = {dsoSearchDevice, sdSearchDevice};
