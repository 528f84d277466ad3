#pragma once
// What the application shell needs of records that later subsystems keep: the
// current multiple-image protocol (application protocols) and the default
// annotation style (annotation). Their classes implement these interfaces;
// until then the application home runs without them (no meta protocol is
// loaded or imported, no annotation style is read or written).

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class CArchive;

class CMetaProtocolAccess
{
public:
    virtual ~CMetaProtocolAccess() = default;
    // An empty path loads the defaults; false when the file cannot be read.
    virtual bool LoadFromFile(const QString& path) = 0;
    // True when every image's application file of the protocol loads.
    virtual bool Validate() = 0;
    virtual QString GetName() const = 0;
    virtual int32_t GetPostProcess() const = 0;
    // The images of the protocol: how many, the application file and
    // exposure mode of one (false outside the list), a mode's text.
    virtual int GetStepCount() const { return 0; }
    virtual bool GetStep(int index, QString& file, int32_t& mode) const
    {
        (void)index, (void)file, (void)mode;
        return false;
    }
    virtual QString GetStepModeText(int32_t mode) const
    {
        (void)mode;
        return QString();
    }
    // The post-process role of an image of the protocol (-1 none).
    virtual int32_t GetStepRole(int index) const
    {
        (void)index;
        return -1;
    }
};

class CAnnotationStyleAccess
{
public:
    virtual ~CAnnotationStyleAccess() = default;
    // Reads or writes one annotation record; false when a read record is refused.
    virtual bool SerializeEx(CArchive& ar, int flags) = 0;
};

using MetaProtocolFactory = std::function<std::unique_ptr<CMetaProtocolAccess>()>;
using AnnotationStyleFactory = std::function<std::unique_ptr<CAnnotationStyleAccess>()>;
