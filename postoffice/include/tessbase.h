/* Tessbase: the post-office mail engine as a host sees it. The shared
   library exports these 90 functions and nothing else; each takes the engine
   lock for its whole body (except MeRegisterApp and MeVersion), forwards to
   one engine operation and returns a handle, a position, a count or a 16-bit
   status (0 success, negative an error).

   This header is the one definition of what crosses the library boundary:
   the prototypes, the four callback types, the task progress record, the
   attribute pair and the three-part record of the item requests. It compiles
   as C11 and as C++20.

   Handles. Every object the engine hands out stays registered until its
   close export; a handle the engine did not hand out, or one already closed,
   gets that export's null answer and is never dereferenced. 0 always means
   failure.

   Fatal errors (damaged files, a failing file system) call the session's
   error procedure, then the fatal procedure, and end the process; they are
   never returned. A host that leaves its fatal procedure by longjmp is not
   supported. Every callback runs on the calling thread with the engine lock
   held and may call the exports again.

   Buffer sizes the engine relies on: a text attribute (identifier with top
   four bits 1) is read into a buffer of at least 128 bytes; MeUserID,
   MeAdminName, MePostOfficeName and MePostOfficePath take their size;
   item requests take the sizes their identifiers name.

   ELF has no ordinals: hosts bind by name, or by ordinal through
   kTessbaseExports below. */
#ifndef ORVO_POSTOFFICE_TESSBASE_H
#define ORVO_POSTOFFICE_TESSBASE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define TESSBASE_API __attribute__((visibility("default")))
#else
#define TESSBASE_API
#endif

/* Any engine object: a session, a list, criteria, an item, a picture
   reader or a file. */
typedef void* MeHandle;

/* The progress record handed to a session's task procedure. Field order and
   widths as stored by the engine; the two addresses are native pointers. */
typedef struct CTaskProgress CTaskProgress;
typedef int16_t (*MeTaskProc)(CTaskProgress* progress); /* result ignored */
struct CTaskProgress {
    uint16_t taskCode;  /* 0 creation/copy, 1 receipt, 2 send, ... 11 */
    uint32_t remaining; /* steps left; 0 when the task is not counted */
    uint16_t state;     /* 1 start, 2 step, 3 end */
    void* object;       /* the list, the session, or null */
    MeTaskProc procedure;
};

/* (status, 0, 0); the result is ignored. */
typedef void (*MeErrorProc)(int32_t status, int32_t reserved1, int32_t reserved2);
typedef void (*MeMessageProc)(int32_t value);
typedef void (*MeNftErrorProc)(uint32_t offset, uint16_t operation, uint16_t severity, uint16_t tries,
                               const char* fileName);

/* A pair of MeOpenRegisteredSession: 0x1000002C carries the address of the
   application name, 0x2000001C the address of a 16-bit identifier. The
   value is pointer-sized: it holds an address. */
typedef struct MeAttributePair {
    uint32_t id;
    uintptr_t value;
} MeAttributePair;

/* The three-part record of item requests 3, 9 and 10: three addresses (file
   names or memory buffers; null skips the part), then part 1's value (low
   byte) and part 0's value. */
typedef struct MeThreePartRecord {
    void* part0;
    void* part1;
    void* partMinus1;
    uint8_t value1;
    uint8_t pad;
    uint16_t value0;
} MeThreePartRecord;

/* ---- process, library and session ---------------------------------------- */
TESSBASE_API void MeInit(uint32_t value);
TESSBASE_API void MeTerminate(void);
TESSBASE_API uint16_t MeVersion(void);
TESSBASE_API void MeRegisterApp(const char* name, uint16_t id);
TESSBASE_API MeHandle MeOpenSession(const char* path);
TESSBASE_API MeHandle MeOpenServiceSession(const char* path, const char* appName, uint16_t appId, uint16_t flags);
TESSBASE_API MeHandle MeOpenRegisteredSession(const char* path, uint16_t flags, int16_t* status,
                                              const MeAttributePair* pairs, uint16_t count);
TESSBASE_API int16_t MeLoginSession(MeHandle session, const char* user, const char* password);
TESSBASE_API int16_t MeLoginGuestSession(MeHandle session);
TESSBASE_API int16_t MeLogoutSession(MeHandle session);
TESSBASE_API int16_t MeCloseSession(MeHandle session);
TESSBASE_API int16_t MeChangePassword(MeHandle session, const char* password);
TESSBASE_API int16_t MeVerifyOldPassword(MeHandle session, const char* password);
TESSBASE_API uint16_t MeIsValidSession(MeHandle session);
TESSBASE_API uint16_t MeLoginType(MeHandle session);
TESSBASE_API uint16_t MeAdminLoggedIn(MeHandle session);
TESSBASE_API int16_t MeUserID(MeHandle session, uint32_t* number, char* name, uint16_t size);
TESSBASE_API int16_t MeAdminName(MeHandle session, char* buffer, uint16_t size);
TESSBASE_API int16_t MePostOfficeName(MeHandle session, char* buffer, uint16_t size);
TESSBASE_API int16_t MePostOfficePath(MeHandle session, char* buffer, uint16_t size);
TESSBASE_API int16_t MePostOfficeCreateDate(MeHandle session, uint32_t* packedDate);
TESSBASE_API int16_t MePostOfficeLifetime(MeHandle session, int32_t* days);
TESSBASE_API int16_t MeLastReclaimDateTime(MeHandle session, uint32_t* packedDate, uint32_t* packedTime);
TESSBASE_API uint16_t MePONeedsReclaim(MeHandle session);
TESSBASE_API int16_t MeCreatePO(MeHandle session, const char* name, const char* password, uint32_t entries);
TESSBASE_API int16_t MeDestroyPO(MeHandle session);
TESSBASE_API int16_t MeDirCreate(MeHandle directoryList, const char* name, uint16_t typeLetter, const char* comments,
                                 const char* address, const char* password);
TESSBASE_API int16_t MeGetProfile(MeHandle session, uint32_t id, void* buffer);
TESSBASE_API int16_t MeSetProfile(MeHandle session, uint32_t id, const void* value);
TESSBASE_API uint16_t MeFaxEnabled(MeHandle session);
TESSBASE_API uint16_t MeMsgLogEnabled(MeHandle session);
TESSBASE_API uint16_t MeTrashEnabled(MeHandle session);
TESSBASE_API void MeSetAutoReceipt(MeHandle session, uint16_t flag);
TESSBASE_API uint16_t MeGetAutoReceipt(MeHandle session);
TESSBASE_API void MeSetSender(MeHandle session, uint16_t a, uint16_t b, uint32_t c);
TESSBASE_API void MeSetTaskCallBack(MeHandle session, MeTaskProc proc);
TESSBASE_API void MeSetSessionErrorProc(MeHandle session, MeErrorProc proc);
TESSBASE_API void MeSetFatalErrorProc(MeErrorProc proc);
TESSBASE_API void MeSetMessageProc(MeMessageProc proc);
TESSBASE_API void MeSetNftErrorProc(MeNftErrorProc proc);

/* ---- lists and objects ---------------------------------------------------- */
TESSBASE_API MeHandle MeOpen(MeHandle session, MeHandle parent, uint32_t openType);
TESSBASE_API int16_t MeClose(MeHandle handle);
TESSBASE_API uint32_t MeFirst(MeHandle list);
TESSBASE_API uint32_t MeLast(MeHandle list);
TESSBASE_API uint32_t MeNext(MeHandle list);
TESSBASE_API uint32_t MePrev(MeHandle list);
TESSBASE_API uint32_t MeCurrent(MeHandle list);
TESSBASE_API uint32_t MeCount(MeHandle list);
TESSBASE_API uint32_t MeCapacity(MeHandle list);
TESSBASE_API uint32_t MeLocate(MeHandle list, uint32_t ordinal);
TESSBASE_API uint32_t MeMatch(MeHandle list, uint32_t id, const void* value, uint16_t flags);
TESSBASE_API MeHandle MeSetCriteria(MeHandle list, MeHandle criteria);
TESSBASE_API uint16_t MeIsValidAddr(MeHandle list, uint32_t position);
TESSBASE_API int16_t MeRefresh(MeHandle list);
TESSBASE_API int16_t MeRefreshNow(MeHandle list);
TESSBASE_API int16_t MeGetAttribute(MeHandle object, uint32_t id, void* buffer);
TESSBASE_API int16_t MeSetAttribute(MeHandle object, uint32_t id, const void* buffer);
TESSBASE_API int16_t MeCreate(MeHandle list, const char* name);
TESSBASE_API int16_t MeAdd(MeHandle destination, MeHandle source, uint32_t value, const char* name);
TESSBASE_API int16_t MeMove(MeHandle destination, MeHandle source, uint32_t value, const char* name);
TESSBASE_API int16_t MeDestroy(MeHandle list);
TESSBASE_API uint32_t MeType(MeHandle object);
TESSBASE_API uint16_t MeGetLastError(MeHandle object);
TESSBASE_API MeHandle CreateCriteria(uint32_t value);
TESSBASE_API int16_t DestroyCriteria(MeHandle criteria);

/* ---- messages ----------------------------------------------------------- */
TESSBASE_API int16_t MeSend(MeHandle message);
TESSBASE_API int16_t MeSaveDraft(MeHandle message, MeHandle destination);
TESSBASE_API int16_t MeStoreToOutbox(MeHandle message);
TESSBASE_API int16_t MeRemoteCopy(MeHandle message, MeHandle targetSession, uint32_t flags);
TESSBASE_API MeHandle MeOpenRecips(MeHandle message, uint32_t fieldMask);

/* ---- items -------------------------------------------------------------- */
TESSBASE_API MeHandle MeItemOpen(MeHandle contentList, uint32_t format, uint16_t mode);
TESSBASE_API int16_t MeItemClose(MeHandle item);
TESSBASE_API uint32_t MeItemRead(MeHandle item, void* buffer, uint32_t length);
TESSBASE_API uint32_t MeItemWrite(MeHandle item, const void* buffer, uint32_t length);
TESSBASE_API uint32_t MeItemSeek(MeHandle item, int32_t offset, int32_t origin);
TESSBASE_API uint32_t MeItemTell(MeHandle item);
TESSBASE_API int16_t MeItemGetAttribute(MeHandle item, uint32_t id, void* buffer);
TESSBASE_API int16_t MeItemSetAttribute(MeHandle item, uint32_t id, const void* buffer);

/* ---- pictures ----------------------------------------------------------- */
TESSBASE_API MeHandle MeOpenPCX(MeHandle contentList);
TESSBASE_API int16_t MeReadPCX(MeHandle reader, uint32_t operation, uint16_t length, void* target);
TESSBASE_API uint32_t MeTellPCX(MeHandle reader);
TESSBASE_API int16_t MeSeekPCX(MeHandle reader, uint32_t position);
TESSBASE_API int16_t MeClosePCX(MeHandle reader);

/* ---- files -------------------------------------------------------------- */
TESSBASE_API MeHandle MeFileOpen(MeHandle session, const char* reference, uint16_t mode);
TESSBASE_API int16_t MeFileClose(MeHandle file);
TESSBASE_API uint32_t MeFileSeek(MeHandle file, int32_t offset, int32_t origin);
TESSBASE_API uint32_t MeFileRead(MeHandle file, void* buffer, uint16_t length);
TESSBASE_API uint32_t MeFileWrite(MeHandle file, const void* buffer, uint16_t length);
TESSBASE_API uint32_t MeFileSize(MeHandle file);
TESSBASE_API uint32_t MeFileSpace(MeHandle file);

/* The export table: every name with its ordinal (1 to 90). */
typedef struct TessbaseExport {
    const char* name;
    uint16_t ordinal;
} TessbaseExport;

#define TESSBASE_EXPORT_COUNT 90
static const TessbaseExport kTessbaseExports[TESSBASE_EXPORT_COUNT] = {
    {"MeOpenSession", 1},
    {"MeLoginSession", 2},
    {"MeLogoutSession", 3},
    {"MeCloseSession", 4},
    {"MeCreate", 5},
    {"MeGetAttribute", 6},
    {"MeSetAttribute", 7},
    {"MeDestroy", 8},
    {"CreateCriteria", 9},
    {"DestroyCriteria", 10},
    {"MeOpen", 11},
    {"MeFirst", 12},
    {"MeLast", 13},
    {"MeNext", 14},
    {"MePrev", 15},
    {"MeCurrent", 16},
    {"MeSetCriteria", 17},
    {"MeLocate", 18},
    {"MeClose", 19},
    {"MeMatch", 20},
    {"MeCount", 21},
    {"MeInit", 22},
    {"MeSend", 23},
    {"MeMove", 24},
    {"MeAdd", 25},
    {"MeRefresh", 26},
    {"MeVersion", 27},
    {"MeGetLastError", 28},
    {"MeSetFatalErrorProc", 29},
    {"MeType", 30},
    {"MeChangePassword", 31},
    {"MeOpenPCX", 32},
    {"MeReadPCX", 33},
    {"MeClosePCX", 34},
    {"MeCapacity", 35},
    {"MeAdminName", 36},
    {"MePostOfficeName", 37},
    {"MeFaxEnabled", 38},
    {"MeVerifyOldPassword", 39},
    {"MeRegisterApp", 40},
    {"MeAdminLoggedIn", 41},
    {"MeTellPCX", 42},
    {"MeSeekPCX", 43},
    {"MeSetMessageProc", 44},
    {"MeSetNftErrorProc", 45},
    {"MePostOfficeCreateDate", 46},
    {"MePostOfficeLifetime", 47},
    {"MeDirCreate", 48},
    {"MeItemOpen", 49},
    {"MeItemClose", 50},
    {"MeItemRead", 51},
    {"MeItemWrite", 52},
    {"MeItemSeek", 53},
    {"MeItemTell", 54},
    {"MeFileOpen", 55},
    {"MeFileClose", 56},
    {"MeFileSeek", 57},
    {"MeFileRead", 58},
    {"MeFileWrite", 59},
    {"MeFileSize", 60},
    {"MeFileSpace", 61},
    {"MeOpenRecips", 62},
    {"MeItemGetAttribute", 63},
    {"MeItemSetAttribute", 64},
    {"MeSetSender", 65},
    {"MeSetAutoReceipt", 66},
    {"MeGetAutoReceipt", 67},
    {"MeSetTaskCallBack", 68},
    {"MeTrashEnabled", 69},
    {"MeSaveDraft", 70},
    {"MeIsValidSession", 71},
    {"MeSetSessionErrorProc", 72},
    {"MeIsValidAddr", 73},
    {"MeGetProfile", 74},
    {"MeSetProfile", 75},
    {"MeLoginType", 76},
    {"MeMsgLogEnabled", 77},
    {"MeRefreshNow", 78},
    {"MeLastReclaimDateTime", 79},
    {"MeUserID", 80},
    {"MeStoreToOutbox", 81},
    {"MeCreatePO", 82},
    {"MeRemoteCopy", 83},
    {"MeOpenServiceSession", 84},
    {"MePONeedsReclaim", 85},
    {"MePostOfficePath", 86},
    {"MeDestroyPO", 87},
    {"MeLoginGuestSession", 88},
    {"MeOpenRegisteredSession", 89},
    {"MeTerminate", 90},
};

#ifdef __cplusplus
}
#endif

#endif
