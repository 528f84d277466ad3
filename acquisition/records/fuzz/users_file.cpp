// Fuzz target of the users file form (every record version).
#include "acquisition/records/LoginUsers.h"

#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"

#include <QByteArray>

#include <sodium.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool cheap = [] {
        passwords::SetParameters(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
        return true;
    }();
    (void)cheap;
    if (size > 4096)
        return 0; // every older password is hashed on reading: keep inputs small
    try {
        CMemFile mem(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
        CArchive ar(&mem, CArchive::load);
        CCFR21_LoginUserList list;
        list.Serialize(ar);
    } catch (const CException&) {
    }
    return 0;
}
