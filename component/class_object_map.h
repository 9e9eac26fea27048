#pragma once

#include <unknwn.h>

#include <array>
#include <cstddef>

namespace vosdk::vocom {

struct ClassObjectEntry {
    CLSID clsid;
    HRESULT (*createClassObject)(REFIID iid, void** out) noexcept;
    wchar_t name[100];
};

// The classes that the library can create: the null object, then the plugin classes. The plugin
// defines the rows, so that the framework need not know it.
extern const std::array<ClassObjectEntry, 2> ClassObjectMap;

inline constexpr std::size_t kFirstPluginRow = 1;

inline const ClassObjectEntry* FindClass(REFCLSID clsid, std::size_t firstRow) noexcept {
    for (std::size_t row = firstRow; row < ClassObjectMap.size(); ++row) {
        if (ClassObjectMap[row].clsid == clsid) return &ClassObjectMap[row];
    }
    return nullptr;
}

}  // namespace vosdk::vocom
