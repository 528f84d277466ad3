#pragma once
// A pseudo-colour design as the bytes of its stored form: two designs are the
// same when these are.
#include "acquisition/processing/Gradient.h"
#include "platform/core/Archive.h"
#include "platform/core/File.h"

#include <QByteArray>

inline QByteArray DesignBytes(const CGradient& design)
{
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    CGradient copy = design;
    copy.Serialize(ar);
    ar.Close();
    return file.Data();
}
