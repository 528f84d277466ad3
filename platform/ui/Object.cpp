#include "platform/ui/Object.h"

#include <cstring>
#include <mutex>
#include <vector>

namespace {

struct ClassList
{
    std::mutex mutex;
    std::vector<const CRuntimeClass*> classes;
};

ClassList& classList()
{
    static ClassList* list = new ClassList;   // registrations run during static initialisation
    return *list;
}

} // namespace

const CRuntimeClass CObject::classCObject = {"CObject", int(sizeof(CObject)), 0xFFFF, nullptr, nullptr};

const CRuntimeClass* CObject::GetRuntimeClass() const
{
    return &classCObject;
}

bool CObject::IsKindOf(const CRuntimeClass* cls) const
{
    return GetRuntimeClass()->IsDerivedFrom(cls);
}

CObject* CRuntimeClass::CreateObject() const
{
    return m_pfnCreateObject ? m_pfnCreateObject() : nullptr;
}

bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const
{
    for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass)
        if (c == base)
            return true;
    return false;
}

void CRuntimeClass::Register(const CRuntimeClass* cls)
{
    ClassList& list = classList();
    std::lock_guard lock(list.mutex);
    list.classes.push_back(cls);
}

const CRuntimeClass* CRuntimeClass::FromName(const char* className)
{
    if (!className)
        return nullptr;
    if (std::strcmp(className, "CObject") == 0)
        return &CObject::classCObject;
    ClassList& list = classList();
    std::lock_guard lock(list.mutex);
    for (const CRuntimeClass* c : list.classes)
        if (std::strcmp(c->m_lpszClassName, className) == 0)
            return c;
    return nullptr;
}
