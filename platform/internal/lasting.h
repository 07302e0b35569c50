// Tables that live from their first use to the end of the process, also for callers in other
// libraries' exit code. Each is built in static storage, so reaching it allocates nothing and
// cannot fail: a table allocates only in the calls that grow it, which report running out of
// memory as their own failure.
#ifndef ORVANE_PLATFORM_INTERNAL_LASTING_H
#define ORVANE_PLATFORM_INTERNAL_LASTING_H

#include <new>
#include <type_traits>

namespace ovplatform {

// The one T of the process for Tag, built on the first call and never destroyed.
template <class T, class Tag = T>
T& Lasting() noexcept {
    static_assert(std::is_nothrow_default_constructible_v<T>,
                  "a lasting table is built without allocating");
    alignas(T) static unsigned char storage[sizeof(T)];
    static T* const object = ::new (static_cast<void*>(storage)) T;
    return *object;
}

}  // namespace ovplatform

#endif
