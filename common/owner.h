#pragma once

#include <memory>
#include <type_traits>

template <auto Free>
struct FreeWith {
    template <class Pointer>
    void operator()(Pointer pointer) const noexcept {
        Free(pointer);
    }
};

// Owns a pointer or handle that `Free` gives back, for example `Owner<HKEY, RegCloseKey>`.
template <class Pointer, auto Free>
using Owner = std::unique_ptr<std::remove_pointer_t<Pointer>, FreeWith<Free>>;
