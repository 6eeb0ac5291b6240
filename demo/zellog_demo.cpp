// zellog's sample host: loads zellog.dll as any host would, configures the manager from
// an INI-style settings file, writes a representative set of records to a synchronous
// and an asynchronous log, releases everything and says where the files are.
//
//   zellog_demo.exe [settings.ini] [--logs FOLDER]     (default: zellog.ini beside the program)
//   zellog_demo.exe settings.ini [--logs FOLDER] --records COUNT [--async] [--rate PER_SECOND]
//
// The logs go to the settings' LogPath (the sample's zellog.ini: logs, in the current
// folder), or to the folder --logs names. Run from the kit, the sample writes nothing into
// the kit: it refuses a log folder that lies there.
//
// The second form writes only COUNT numbered records into one log, records.log (its file
// written by the log's writer thread with --async), at a steady PER_SECOND records a
// second or as fast as it can: with a small "LogMaxSizeKB" it shows the log rotating while
// it runs, for a tailer to follow. Each record is "DEBUG: record N of COUNT " and N % 41
// dots.
#include <windows.h>

#include "CIniSettings.h"
#include "CKitFolder.h"
#include "zellog.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

namespace {

int Fail(const std::string& message)
{
    fprintf(stderr, "zellog_demo: %s\n", message.c_str());
    return 2;
}

void Show(const char* what, ZelStatus status)
{
    printf("  %-46s status 0x%08lX%s\n", what, static_cast<unsigned long>(status),
           status == ZELLOG_S_FILTERED ? " (filtered: level off)" : "");
}

// A source file name as a Windows build would pass it in __FILE__.
const char kSource[] = "C:\\src\\pump\\connect.cpp";

void WriteDeviceLog(IZelLog* log)
{
    Show("Log ERROR", log->Log(LOGLEVEL_ERROR, "port %s did not answer (error %d)", "COM3", 121));
    Show("Log DEBUG", log->Log(LOGLEVEL_DEBUG, "opening %s at %lu baud", "COM3", 115200UL));
    Show("LogWithSource ENTRY_EXIT", log->LogWithSource(LOGLEVEL_ENTRY_EXIT, kSource, __LINE__, "-> Connect"));
    log->Indent(1);
    Show("LogTimed DEBUG (indented)", log->LogTimed(LOGLEVEL_DEBUG, "handshake 0x%04X sent", 0x1F2E));
    Show("LogTimedWithSource DEBUG (indented)",
         log->LogTimedWithSource(LOGLEVEL_DEBUG, kSource, __LINE__, "handshake answered in %d ms", 12));
    log->Indent(-1);
    Show("LogWithSource ENTRY_EXIT", log->LogWithSource(LOGLEVEL_ENTRY_EXIT, kSource, __LINE__, "<- Connect"));
    Show("Log TIMING (off in zellog.ini)", log->Log(LOGLEVEL_TIMING, "this record is filtered out"));
    Show("Log FREETEXT (no prefix)", log->Log(LOGLEVEL_FREETEXT, "---- free text, no prefix ----"));

    const unsigned char frame[] = {0x02, 'A', 'T', 'Z', 0x0D, 0x0A, 0x03};
    Show("LogBinary BINARY (direct record)", log->LogBinary(LOGLEVEL_BINARY, 0, frame, sizeof(frame), true));

    ZelCaptureHandle capture = 0;
    Show("BeginBinary \"frames.bin\" hex+raw+file",
         log->BeginBinary("frames.bin", LOGDUMP_HEX | LOGDUMP_RAW | LOGDUMP_FILE, &capture));
    unsigned char bytes[40];
    for (unsigned i = 0; i < sizeof(bytes); ++i)
        bytes[i] = static_cast<unsigned char>(i < 26 ? 'A' + i : i * 7);
    Show("LogBinary into the capture (40 bytes)", log->LogBinary(LOGLEVEL_BINARY, capture, bytes, 40, false));
    Show("LogBinary into the capture (frame)", log->LogBinary(LOGLEVEL_BINARY, capture, frame, sizeof(frame), false));
    Show("EndBinary (writes the dump)", log->EndBinary(capture));
}

void WriteTrafficLog(IZelLog* log)
{
    ZelStatus last = 0;
    for (int i = 1; i <= 12; ++i)
        last = log->LogTimed(LOGLEVEL_DEBUG, "frame %3d: %d bytes from device %s", i, 16 + i % 7, "pump-7");
    Show("12 x LogTimed DEBUG (asynchronous)", last);
    // The header's macro passes this file's name and line.
    Show("ZELLOG_LOG_TIMED_AT ERROR", ZELLOG_LOG_TIMED_AT(log, LOGLEVEL_ERROR, "frame %d: checksum mismatch", 13));
}

struct RecordsRun {
    unsigned long count = 0;
    bool async = false;
    unsigned long perSecond = 0; // 0: as fast as it can
};

struct Options {
    std::string settingsFile; // empty: zellog.ini beside the program
    std::string logFolder;    // empty: the settings' LogPath
    RecordsRun records;
};

bool ParseNumber(const char* text, unsigned long* value)
{
    char* end = NULL;
    unsigned long parsed = strtoul(text, &end, 10);
    if (!*text || *end || text[0] == '-')
        return false;
    *value = parsed;
    return true;
}

// The settings file, when the first argument is not an option, then the options; false on
// anything it does not know.
bool ParseOptions(int argc, char** argv, Options* options)
{
    int i = 1;
    if (argc > 1 && strncmp(argv[1], "--", 2) != 0)
        options->settingsFile = argv[i++];
    RecordsRun& run = options->records;
    bool counted = false;
    for (; i < argc; ++i) {
        std::string option = argv[i];
        bool hasValue = i + 1 < argc;
        if (option == "--async") {
            run.async = true;
        } else if (option == "--records" && hasValue && ParseNumber(argv[i + 1], &run.count)) {
            counted = true;
            ++i;
        } else if (option == "--rate" && hasValue && ParseNumber(argv[i + 1], &run.perSecond)) {
            ++i;
        } else if (option == "--logs" && hasValue && argv[i + 1][0]) {
            options->logFolder = argv[++i];
        } else {
            return false;
        }
    }
    // --async and --rate belong to --records.
    return counted ? run.count > 0 : !run.async && run.perSecond == 0;
}

int WriteRecords(IZelLogManager* manager, const RecordsRun& run)
{
    static const char kDots[] = "........................................";
    IZelLog* log = manager->GetLog("records.log", run.async ? LOGOPEN_ASYNC : 0);
    if (!log)
        return Fail("records.log could not be opened (is LogPath writable?)");
    unsigned long written = 0;
    const ULONGLONG start = GetTickCount64();
    for (unsigned long n = 1; n <= run.count; ++n) {
        // Record n is due (n - 1) / rate seconds after the start: a sleep's length, coarse on
        // some systems, does not change the rate.
        while (run.perSecond && (GetTickCount64() - start) * run.perSecond < (n - 1) * 1000ULL)
            Sleep(1);
        if (log->Log(LOGLEVEL_DEBUG, "record %lu of %lu %.*s", n, run.count, static_cast<int>(n % 41), kDots) == 0)
            ++written;
    }
    manager->ReleaseLog(log);
    printf("records.log (%s): %lu of %lu records written\n", run.async ? "asynchronous" : "synchronous", written,
           run.count);
    return written == run.count ? 0 : 1;
}

// The settings file beside the program, so that the sample runs from any folder.
std::string DefaultSettingsPath()
{
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(NULL, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return "zellog.ini";
    std::string folder(path, length);
    size_t slash = folder.find_last_of("\\/");
    return folder.substr(0, slash == std::string::npos ? 0 : slash + 1) + "zellog.ini";
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, &options))
        return Fail("usage: zellog_demo.exe [settings.ini] [--logs FOLDER] [--records COUNT [--async] "
                    "[--rate PER_SECOND]]");
    const std::string settingsFile = options.settingsFile.empty() ? DefaultSettingsPath() : options.settingsFile;
    const char* settingsPath = settingsFile.c_str();
    CIniSettings settings;
    std::string error;
    if (!settings.Load(settingsPath, error))
        return Fail(error);
    if (!options.logFolder.empty())
        settings.Set("LogPath", options.logFolder);
    char logPath[260] = "";
    settings.GetValue("LogPath", logPath, 259);
    CKitFolder kit = CKitFolder::OfThisProgram();
    if (kit.Holds(logPath))
        return Fail(std::string("the log folder \"") + logPath + "\" lies in the kit (" + kit.Root() +
                    "), which stays as it was installed: start the sample from a folder of your own, or "
                    "name one with --logs FOLDER");
    const RecordsRun& records = options.records;

    HMODULE dll = LoadLibraryA("zellog.dll");
    if (!dll)
        return Fail("cannot load zellog.dll (error " + std::to_string(GetLastError()) + ")");
    PFN_GetLogManager getLogManager =
        reinterpret_cast<PFN_GetLogManager>(reinterpret_cast<void*>(GetProcAddress(dll, "GetLogManager")));
    if (!getLogManager)
        return Fail("zellog.dll has no GetLogManager export");

    IZelLogManager* manager = NULL;
    getLogManager(&manager);
    ZelStatus configured = manager->Configure(&settings);
    if (configured < 0) {
        manager->Release();
        FreeLibrary(dll);
        return Fail(std::string(settingsPath) + ": the manager refused the settings (LogPath missing or too short)");
    }
    printf("configured from %s\n", settingsPath);
    if (records.count) {
        int result = WriteRecords(manager, records);
        manager->Release();
        FreeLibrary(dll);
        return result;
    }

    IZelLog* device = manager->GetLog("device.log", 0);
    IZelLog* traffic = manager->GetLog("traffic.log", LOGOPEN_ASYNC);
    if (!device || !traffic)
        return Fail("a log could not be opened (is LogPath writable?)");
    printf("device.log (synchronous):\n");
    WriteDeviceLog(device);
    printf("traffic.log (asynchronous, written by the log's writer thread):\n");
    WriteTrafficLog(traffic);

    manager->ReleaseLog(device);
    manager->ReleaseLog(traffic);
    manager->Release();
    FreeLibrary(dll);

    char full[MAX_PATH];
    GetFullPathNameA(logPath, MAX_PATH, full, NULL);
    printf("done: the log files are in %s\n", full);
    return 0;
}
