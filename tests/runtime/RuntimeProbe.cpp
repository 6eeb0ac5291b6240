// The smallest DLL built the way zellog.dll is (cmake/ZellogDll.cmake): what its loading
// and freeing leave behind is what the build leaves of the static runtime, without the
// library. Its one export throws an exception inside the DLL and catches it there.
#include <stdexcept>
#include <string>

extern "C" int __cdecl ProbeCatchInside()
{
    try {
        throw std::runtime_error("inside");
    } catch (const std::exception& caught) {
        return std::string(caught.what()) == "inside" ? 1 : 0;
    }
}
