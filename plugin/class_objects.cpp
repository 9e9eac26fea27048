#include "component/class_factory.h"
#include "plugin/tarn_watch.h"

namespace vosdk::vocom {

constexpr std::array<ClassObjectEntry, 2> ClassObjectMap = {{
    {CLSID_NullObject, CreateClassObject<CNullObjcetUnkown>, L""},
    {CLSID_TarnWatch, CreateClassObject<TarnWatch>, L"tarnwatch"},
}};

}  // namespace vosdk::vocom
