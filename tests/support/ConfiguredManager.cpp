/*
 * Turns a mask of level bits into the text settings that Configure reads, then detaches the
 * manager from that source before handing it to the caller.
 */
#include "support/ConfiguredManager.h"

#include "support/FakeSettings.h"

#include <gtest/gtest.h>

ManagerPtr ConfiguredManager(unsigned long levels)
{
    static const struct {
        const char* key;
        unsigned long bit;
    } kLevelKeys[] = {
        {"LevelError", LOGLEVEL_ERROR},   {"LevelDebug", LOGLEVEL_DEBUG},
        {"LevelBinary", LOGLEVEL_BINARY}, {"LevelEntry_Exit", LOGLEVEL_ENTRY_EXIT},
        {"LevelTiming", LOGLEVEL_TIMING}, {"LevelFreeText", LOGLEVEL_FREETEXT},
    };
    FakeSettings settings{{"LogPath", "C:\\logs\\"}};
    if (levels == 0xFFFFFFFFUL) {
        settings.values["LevelAll"] = "Yes";
    } else {
        // Cleared levels are written too, as "No": LOGLEVEL_DEBUG alone gives "Yes" for LevelDebug
        // and "No" for the other five.
        for (const auto& level : kLevelKeys)
            settings.values[level.key] = (levels & level.bit) ? "Yes" : "No";
    }
    ManagerPtr manager(new CZelLogManager());
    // A failed Configure marks the test as failed, yet the manager is still returned.
    EXPECT_EQ(manager->Configure(&settings), 0);
    // The settings source lives on this stack only: the manager must not keep it.
    manager->ReleaseConfig();
    return manager;
}
