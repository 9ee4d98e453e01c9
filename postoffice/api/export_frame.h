// The frame every export of the engine library runs in, and the handle
// registry that checks what a host hands back.
//
// A host's handle is only an address. Every object an export hands out is
// registered here until its close export; Handle<T> answers the object only
// when the address is registered and the object is of class T (families are
// told apart by class, never by kind bits), so a made-up, foreign or closed
// handle is never dereferenced: the export gives its null answer instead.
//
// Locked runs an export's body under the engine lock and stops every
// exception at the library boundary: one reaching the frame gives the
// export's failure answer, with the lock left by the guard.
#pragma once

#include <cstdint>
#include <exception>
#include <type_traits>
#include <utility>

#include "postoffice/storage/engine.h"
#include "postoffice/storage/me_object.h"

namespace orvo::postoffice::exports {

// Registers an object handed to the host; answers it (null stays null).
CMeObject* Register(CMeObject* object);
// Forgets a handle at its close export.
void Unregister(const void* handle);
// The registered object at `handle`, or null for an address the engine did
// not hand out or that was closed.
CMeObject* Registered(const void* handle);

// The registered object of class T at `handle`, or null.
template <class T>
T* Handle(const void* handle) {
    return dynamic_cast<T*>(Registered(handle));
}

// Hands `object` to the host as a handle: registered, or 0 for null.
template <class T>
void* HandOut(T* object) {
    return Register(object);
}

// Closes a registered object: unregisters it, then deletes it through its
// deleting destructor.
void Destroy(CMeObject* object);

// Runs `body` under the engine lock; an exception gives `failure`.
template <class R, class F>
R Locked(R failure, F&& body) noexcept {
    try {
        EngineLockGuard guard(EngineLock());
        return std::forward<F>(body)();
    } catch (...) {
        return failure;
    }
}

// The same for exports that answer nothing.
template <class F>
void Locked(F&& body) noexcept {
    try {
        EngineLockGuard guard(EngineLock());
        std::forward<F>(body)();
    } catch (...) {
    }
}

// Runs `body` with the registered object of class T at `handle` under the
// engine lock; a handle that is not one gives `failure` and calls nothing.
template <class T, class R, class F>
R LockedOn(const void* handle, R failure, F&& body) noexcept {
    return Locked<R>(failure, [&]() -> R {
        T* object = Handle<T>(handle);
        return object ? static_cast<R>(body(*object)) : failure;
    });
}

// The same for exports that answer nothing.
template <class T, class F>
void LockedOn(const void* handle, F&& body) noexcept {
    Locked([&] {
        if (T* object = Handle<T>(handle)) body(*object);
    });
}

}  // namespace orvo::postoffice::exports
