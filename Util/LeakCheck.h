#pragma once
// In builds with AddressSanitizer, runs the leak check now instead of at exit.
//
// The GL driver is loaded by the windowing library and unloaded again by glfwTerminate. Leaks of
// the driver's own (it keeps a few small blocks from compiling shaders) reported after that
// point have no module left to name them, so they cannot be told apart from ours; checked
// while the driver is still loaded, they are attributed to it and the suppression file can
// name them. Everything of ours is still reachable at that point, as it is at exit.

#if defined(__SANITIZE_ADDRESS__)
#define KELVANE_HAS_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KELVANE_HAS_LSAN 1
#endif
#endif

#ifdef KELVANE_HAS_LSAN
#include <sanitizer/lsan_interface.h>
inline void checkLeaksBeforeUnloadingTheDriver()
{
    __lsan_do_leak_check();
}
#else
inline void checkLeaksBeforeUnloadingTheDriver() {}
#endif
