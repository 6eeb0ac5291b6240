// Calls zellog.dll through its import library and checks the manager's reference count.
#include "zellog.h"

#include <cstdio>

int main()
{
    IZelLogManager* manager = nullptr;
    if (GetLogManager(&manager) != ZELLOG_S_OK || !manager) {
        std::printf("zellog_consumer: GetLogManager gave no manager\n");
        return 1;
    }
    // GetLogManager hands over one reference, so the counts run 2, 1, 0: AddRef adds a second, and
    // both have to be released. After the second Release the pointer must not be used.
    const long added = manager->AddRef();
    const long afterRelease = manager->Release();
    const long last = manager->Release();
    if (added != 2 || afterRelease != 1 || last != 0) {
        std::printf("zellog_consumer: counts %ld %ld %ld, expected 2 1 0\n", added, afterRelease, last);
        return 1;
    }
    std::printf("zellog_consumer: ok\n");
    return 0;
}
