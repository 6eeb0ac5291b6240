#pragma once

// end_plugin.dll's one export: takes the manager, configures it for the folder, opens
// plugin.log with the flags and writes records 0 to records - 1 of thread 0 (ExitRecord.h).
// Returns 0, or the host's exit code for what failed. When the plug-in is freed, its
// detach gives the log back the way release says, then the manager's last reference.
enum PluginRelease {
    // The last Release with the log still registered.
    kPluginRelease,
    // ReleaseLog first.
    kPluginReleaseLog,
};

typedef int(__cdecl* PFN_PluginStart)(const char* folder, unsigned long openFlags, int records, int release);

// The plug-in does what PluginStart does in its own attach, under the loader lock, when
// this variable holds "<openFlags> <release> <folder>"; PluginStarted then returns what
// that start returned.
const char kPluginAttachVariable[] = "ZELLOG_TEST_PLUGIN_ATTACH";
typedef int(__cdecl* PFN_PluginStarted)();
