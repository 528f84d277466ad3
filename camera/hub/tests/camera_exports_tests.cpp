// What each library of the camera stack exports: its C interface and nothing
// of the code inside. The module libraries share their session, device and
// probe code; were any of it exported, a process that loads both (the hub
// does) would have the dynamic linker bind both to one copy of it, its
// vtables and its statics.
#include <gtest/gtest.h>

#include <cxxabi.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "platform/testing/LibraryExports.h"

namespace {

std::string Demangled(const std::string& name)
{
    int status = 0;
    char* text = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
    std::string result = status == 0 && text ? text : name;
    std::free(text);
    return result;
}

bool StartsWith(const std::string& text, const std::string& head) { return text.rfind(head, 0) == 0; }

// A name of namespace std (or __gnu_cxx): a function, vtable (TV), type
// information (TI, TS), guard variable (GV) or local static (Z).
bool InStandardLibrary(std::string name)
{
    if (!StartsWith(name, "_Z"))
        return false;
    name.erase(0, 2);
    for (const char* special : {"TV", "TI", "TS", "GV"})
        if (StartsWith(name, special)) {
            name.erase(0, 2);
            break;
        }
    for (const char* prefix : {"Z", "N", "K"})
        if (StartsWith(name, prefix))
            name.erase(0, 1);
    return StartsWith(name, "St") || StartsWith(name, "9__gnu_cxx");
}

}  // namespace

TEST(CameraLibraries, ExportOnlyTheirInterfaces)
{
    // The image record helpers of the kernel library: callers of its C
    // interface resolve the records' 32-bit pixel references through the
    // library's one table.
    const std::vector<std::string> recordHelpers = {
        "ImagePixels", "ImageEnd", "SetImagePixels", "ImageRowBytes", "ImageBytes", "HasImageTag",
        "FillImageRecord", "CreateImageRecord", "FreeImageRecord", "CopyImageRecord", "AddressToRef",
        "RefToAddress", "ReleaseAddressRef"};
    struct Case {
        const char* library;
        std::vector<std::string> heads;   // every C export starts with one of these
        size_t functions;                 // the C exports
        std::vector<std::string> inside;  // names that must not be exported
    };
    const std::vector<Case> cases = {
        {"qv318sdk", {"QV318Camera", "QV318SaveRawFile"}, 52,
         {"_ZTV13CModuleCamera", "_ZTV17CUsbPresenceProbe", "_ZN13CModuleCamera4PlayEv"}},
        {"qv318iisdk", {"QV318IICamera", "QV318IISaveRawFile"}, 58,
         {"_ZTV13CModuleCamera", "_ZTV17CUsbPresenceProbe", "_ZN13CModuleCamera4PlayEv"}},
        {"qv318", {"Camera", "SaveRawFile"}, 58, {"_ZTV17CUsbPresenceProbe"}},
        {"camhub", {"Cameras"}, 74, {"_ZTV17CUsbPresenceProbe", "_ZTV16CHubKernelCamera"}},
        {"lumakern", {}, 134, {"_ZTVN8lumakern7CamBaseE", "_ZTVN8lumakern10PngEncoderE"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.library);
        const std::vector<std::string> names = oz::test::ExportedNames(oz::test::LibraryFile(c.library));
        ASSERT_FALSE(names.empty());
        size_t functions = 0;
        for (const std::string& name : names) {
            if (!StartsWith(name, "_Z")) {
                ++functions;
                bool known = c.heads.empty();
                for (const std::string& head : c.heads)
                    known = known || StartsWith(name, head);
                EXPECT_TRUE(known) << name;
                continue;
            }
            // C++ names: only the standard library's template code (functions,
            // vtables, type information and local statics in namespace std),
            // which its headers mark for export, and the kernel library's
            // record helpers.
            const std::string text = Demangled(name);
            bool allowed = InStandardLibrary(name);
            if (std::string(c.library) == "lumakern")
                for (const std::string& helper : recordHelpers)
                    allowed = allowed || StartsWith(text, "lumakern::" + helper + "(");
            EXPECT_TRUE(allowed) << text;
        }
        EXPECT_EQ(functions, c.functions);
        const std::set<std::string> exported(names.begin(), names.end());
        for (const std::string& name : c.inside)
            EXPECT_EQ(exported.count(name), 0u) << name;
    }
}
