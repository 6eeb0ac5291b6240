/*
 * zellog.h - the public interface of zellog.dll, a logging library for 32-bit Windows.
 *
 * Self-contained: needs no Windows header, so it compiles in hosts built with MSVC,
 * with clang for the MSVC target (no SDK), or with MinGW g++, and may be included
 * before or after <windows.h>.
 *
 * The three library interfaces are reached only through their virtual tables. The
 * order of their slots is the binary interface: never reorder, insert or remove a
 * slot. Members use the compiler's default member convention (thiscall on x86), the
 * variadic record members are cdecl, and GetLogManager is an undecorated cdecl export.
 */
#ifndef ZELLOG_H
#define ZELLOG_H

/* The interfaces are C++ classes: a C file has nothing to call them with. Everything below
 * is left out after the one #error, so that it is the only message. */
#if !defined(__cplusplus)
#error "zellog.h is a C++ header: include it from a C++ file (the interfaces are C++ classes)"
#elif !defined(_WIN32) || defined(_WIN64)
#error "zellog is a 32-bit Windows library"
#else

#if defined(_MSC_VER)
#define ZELLOG_CDECL __cdecl
#else
#define ZELLOG_CDECL __attribute__((__cdecl__))
#endif

/* Format checking of the record slots at the host's compile time. The DLL formats with
 * msvcrt's printf, so GCC checks against its Microsoft rules (ms_printf); clang's printf
 * checking follows them on Windows targets by itself. MSVC checks with /analyze where its
 * <sal.h> is at hand. The virtual tables are not changed by either. */
#if defined(__clang__)
#define ZELLOG_PRINTF_FORMAT(formatIndex, firstValue) \
    __attribute__((__format__(__printf__, formatIndex, firstValue)))
#elif defined(__GNUC__)
#define ZELLOG_PRINTF_FORMAT(formatIndex, firstValue) \
    __attribute__((__format__(__ms_printf__, formatIndex, firstValue)))
#else
#define ZELLOG_PRINTF_FORMAT(formatIndex, firstValue)
#endif

#if defined(_MSC_VER) && !defined(__clang__) && defined(__has_include)
#if __has_include(<sal.h>)
#include <sal.h>
#endif
#endif
#if defined(_Printf_format_string_)
#define ZELLOG_FORMAT_STRING _Printf_format_string_
#else
#define ZELLOG_FORMAT_STRING
#endif

#if defined(ZELLOG_BUILDING_DLL)
#define ZELLOG_API __declspec(dllexport)
#elif defined(ZELLOG_NO_DLLIMPORT)
#define ZELLOG_API
#else
#define ZELLOG_API __declspec(dllimport)
#endif

/* A status in the Windows manner (an HRESULT): 0 success, 1 a record filtered out by its
 * level, negative a failure. The values equal the Windows constants of the same name. */
typedef long ZelStatus;

const ZelStatus ZELLOG_S_OK = 0;
const ZelStatus ZELLOG_S_FILTERED = 1;
const ZelStatus ZELLOG_E_FAIL = static_cast<ZelStatus>(0x80004005UL);        /* E_FAIL */
const ZelStatus ZELLOG_E_POINTER = static_cast<ZelStatus>(0x80004003UL);     /* E_POINTER */
const ZelStatus ZELLOG_E_INVALIDARG = static_cast<ZelStatus>(0x80070057UL);  /* E_INVALIDARG */
const ZelStatus ZELLOG_E_OUTOFMEMORY = static_cast<ZelStatus>(0x8007000EUL); /* E_OUTOFMEMORY */

/* Level bits. A record is written when any of its bits is enabled; its prefix is chosen
 * by the exact value ("UNKNOWN: " for 0, combinations and values above 0x20). */
const unsigned long LOGLEVEL_ERROR = 0x01;      /* "ERROR: "      */
const unsigned long LOGLEVEL_DEBUG = 0x02;      /* "DEBUG: "      */
const unsigned long LOGLEVEL_BINARY = 0x04;     /* "BINARY: "     */
const unsigned long LOGLEVEL_ENTRY_EXIT = 0x08; /* "ENTRY_EXIT: " */
const unsigned long LOGLEVEL_TIMING = 0x10;     /* "TIMING: "     */
const unsigned long LOGLEVEL_FREETEXT = 0x20;   /* no prefix      */

/* Output bits: the manager's output mask, CreateStream's kind, a stream's own outputs. */
const unsigned long LOGOUTPUT_FILE = 0x01;
const unsigned long LOGOUTPUT_WIN32DEBUG = 0x02;

/* Open flags, passed from GetLog to the stream's Open. Bit 0x01 has no effect. */
const unsigned long LOGOPEN_APPEND = 0x02; /* no backup rotation; continue at the end */
const unsigned long LOGOPEN_ASYNC = 0x04;  /* a low-priority writer thread writes the file */

/* Dump modes of a binary capture; any combination, other bits ignored. Blocks are
 * written in the order file, raw, hexadecimal. */
const unsigned long LOGDUMP_HEX = 0x01;
const unsigned long LOGDUMP_RAW = 0x02;
const unsigned long LOGDUMP_FILE = 0x04;

/* A binary capture, as BeginBinary hands it out. 0 means "no capture" to LogBinary. */
typedef unsigned long ZelCaptureHandle;
typedef char ZelCaptureHandleIsPointerSized[sizeof(ZelCaptureHandle) == sizeof(void*) ? 1 : -1];

/* An output stream. Owned by whoever holds it; Release destroys it. */
class IZelLogStream {
public:
    virtual void Release() = 0;                                          /* 0 */
    virtual unsigned long GetOutputMask() = 0;                           /* 1 */
    virtual ZelStatus Open(const char* pathUtf8, unsigned long flags) = 0; /* 2 */
    virtual ZelStatus Close() = 0;                                       /* 3 */
    virtual ZelStatus Write(const void* data, unsigned long length) = 0; /* 4 */
    virtual ZelStatus Flush() = 0;                                       /* 5 */

protected:
    virtual ~IZelLogStream() {}                                          /* 6 */
};

/* One named log. Obtained from IZelLogManager::GetLog and given back with ReleaseLog,
 * never with Release. Every caller of GetLog with one name shares one log. */
class IZelLog {
public:
    /* The format's position counts the object as the first argument. */
    /* 0 */ virtual ZelStatus ZELLOG_CDECL Log(unsigned long level, ZELLOG_FORMAT_STRING const char* format, ...)
        ZELLOG_PRINTF_FORMAT(3, 4) = 0;
    /* 1 */ virtual ZelStatus ZELLOG_CDECL LogWithSource(unsigned long level, const char* sourceFile, long line,
                                                         ZELLOG_FORMAT_STRING const char* format, ...)
        ZELLOG_PRINTF_FORMAT(5, 6) = 0;
    /* 2 */ virtual ZelStatus ZELLOG_CDECL LogTimed(unsigned long level, ZELLOG_FORMAT_STRING const char* format, ...)
        ZELLOG_PRINTF_FORMAT(3, 4) = 0;
    /* 3 */ virtual ZelStatus ZELLOG_CDECL LogTimedWithSource(unsigned long level, const char* sourceFile, long line,
                                                              ZELLOG_FORMAT_STRING const char* format, ...)
        ZELLOG_PRINTF_FORMAT(5, 6) = 0;
    /* 4 */ virtual ZelStatus LogBinary(unsigned long level, ZelCaptureHandle capture, const void* data,
                                        unsigned long size, bool lineEnd) = 0;
    /* 5 */ virtual ZelStatus BeginBinary(const char* name, unsigned long dumpMode,
                                          ZelCaptureHandle* outHandle) = 0;
    /* 6 */ virtual ZelStatus EndBinary(ZelCaptureHandle capture) = 0;
    /* 7 */ virtual void Release() = 0;
    /* 8 */ virtual long Indent(long change) = 0; /* returns the depth before the change */

protected:
    /* 9 */ virtual ~IZelLog() {}
};

/* The host's settings source, borrowed by IZelLogManager::Configure. The library calls
 * slots 0 and 2 only. */
class IZelLogConfig {
public:
    /* 0: copy the value of key into buffer, zero-terminated, at most size bytes (the library
     * passes 259 and owns 260). A negative status means "no value". */
    virtual ZelStatus GetValue(const char* key, char* buffer, unsigned long size) = 0;
    /* 1: reserved for the host's own use; the library never calls it. */
    virtual ZelStatus Reserved1() { return ZELLOG_S_OK; }
    /* 2: called when the manager drops a source it still holds (see Configure). */
    virtual ZelStatus Release() = 0;

protected:
    ~IZelLogConfig() {}
};

/* The process's one log manager, reference counted. */
class IZelLogManager {
public:
    /* 0 */ virtual long AddRef() = 0;
    /* 1 */ virtual long Release() = 0;
    /* 2 */ virtual ZelStatus Configure(IZelLogConfig* source) = 0;
    /* 3 */ virtual bool IsLevelEnabled(unsigned long levelBits) = 0;
    /* 4 */ virtual bool IsOutputEnabled(unsigned long outputBits) = 0;
    /* 5 */ virtual IZelLog* GetLog(const char* name, unsigned long openFlags) = 0;
    /* 6 */ virtual ZelStatus ReleaseLog(IZelLog* log) = 0;
    /* 7 */ virtual IZelLogStream* CreateStream(unsigned long outputKind) = 0;
    /* 8 */ virtual ZelStatus ReleaseConfig() = 0;

protected:
    /* 9 */ virtual ~IZelLogManager() {}
};

/* The only export. Writes the manager to *out with a reference for the caller and
 * returns 0. */
extern "C" ZELLOG_API ZelStatus ZELLOG_CDECL GetLogManager(IZelLogManager** out);

/* For hosts that load the library with LoadLibrary and GetProcAddress(h, "GetLogManager"). */
typedef ZelStatus(ZELLOG_CDECL* PFN_GetLogManager)(IZelLogManager** out);

/* The version of this header and of the zellog.dll it comes with; the DLL's version
 * resource carries the same numbers. */
#define ZELLOG_VERSION_MAJOR 1
#define ZELLOG_VERSION_MINOR 0
#define ZELLOG_VERSION_PATCH 0
#define ZELLOG_STRINGIZE_(x) #x
#define ZELLOG_STRINGIZE(x) ZELLOG_STRINGIZE_(x)
#define ZELLOG_VERSION_STRING                                                                      \
    ZELLOG_STRINGIZE(ZELLOG_VERSION_MAJOR) "." ZELLOG_STRINGIZE(ZELLOG_VERSION_MINOR) "."          \
        ZELLOG_STRINGIZE(ZELLOG_VERSION_PATCH)

/* The part of a path after its last slash or backslash: compilers differ in which one
 * __FILE__ uses, and a MinGW build passes forward slashes. */
inline const char* ZelSourceFileName(const char* path)
{
    const char* name = path;
    for (const char* at = path; at && *at; ++at) {
        if (*at == '/' || *at == '\\')
            name = at + 1;
    }
    return name;
}

/* The source file's name without its folders: the compiler's own where it has one. */
#if defined(__FILE_NAME__)
#define ZELLOG_SOURCE_FILE __FILE_NAME__
#else
#define ZELLOG_SOURCE_FILE ZelSourceFileName(__FILE__)
#endif

/* Records that name the source file and line they are written at:
 *     ZELLOG_LOG_AT(log, LOGLEVEL_DEBUG, "opened %s", name);
 * writes "DEBUG: device.cpp: 42 opened COM3". The _TIMED_ form adds the timestamp. */
#define ZELLOG_LOG_AT(log, level, ...) ((log)->LogWithSource((level), ZELLOG_SOURCE_FILE, __LINE__, __VA_ARGS__))
#define ZELLOG_LOG_TIMED_AT(log, level, ...)                                                      \
    ((log)->LogTimedWithSource((level), ZELLOG_SOURCE_FILE, __LINE__, __VA_ARGS__))

#endif /* C++, 32-bit Windows */
#endif /* ZELLOG_H */
