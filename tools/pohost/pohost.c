/* pohost: a host of the engine library, written in C as its hosts are. It
   loads the library with dlopen, binds all 90 exports by name through the
   export table of tessbase.h and runs one command on a post office (see
   kUsage). Every export that answers a status prints "EXPORT: status S".
   The password is the first line of standard input; it is never printed,
   and its copy is wiped once the engine has it.

   The command line follows the rules of the other tools, which the C++
   helper platform/base/cmdline keeps for them; a C program cannot use it, so
   the same behaviour is written out here: -h or --help in an option's
   place prints the usage on standard output (exit 0); any other option is
   named on standard error above the usage lines (exit 2); "--" ends the
   options; an error goes to standard error as "pohost: file: reason".

   Host files are reached through the engine only: the item's OUT file is
   written with MeFileOpen and MeFileWrite. Single-threaded. */
#define _POSIX_C_SOURCE 200809L

#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>

#include "postoffice/include/tessbase.h"

static const char kUsage[] =
    "usage: pohost LIBRARY FOLDER NAME create [SIZE]\n"
    "       pohost LIBRARY FOLDER NAME info\n"
    "       pohost LIBRARY FOLDER NAME walk TYPE\n"
    "       pohost LIBRARY FOLDER NAME item folders|containers CONTAINER N ITEM OUT\n"
    "\n"
    "pohost loads the engine library LIBRARY (Tessbase.so) with dlopen, binds\n"
    "its 90 exports by name through the export table of tessbase.h (each name\n"
    "the library lacks is printed; exit status 2) and runs one command on the\n"
    "post office in FOLDER. The password is the first line of standard input;\n"
    "it is never printed, and create refuses an empty one. Every export that\n"
    "answers a status prints EXPORT: status S.\n"
    "create makes the post office NAME in FOLDER (SIZE: the number of directory\n"
    "entries to prepare for), printing each record the engine hands the task\n"
    "procedure: task CODE state STATE remaining COUNT (state 1 start, 2 step,\n"
    "3 end).\n"
    "info logs in as NAME and prints the engine's version, the login type, whether\n"
    "the login is an administrator, the administrator's name, the post office's\n"
    "name and path, its creation date and lifetime, whether a reclaim is due and\n"
    "the user number and name.\n"
    "walk logs in, opens the list of open type TYPE on the session (128 the\n"
    "directory, 130 folders, 131 containers, 132 shared containers, 136 lists,\n"
    "137 shared lists), prints its count and the type MeType gives it, then one\n"
    "line per entry from MeFirst and MeNext: POSITION NAME (attribute\n"
    "0x10000003; a refused read prints its status in place of the name).\n"
    "item logs in and reads item ITEM of the N-th message of the folder or\n"
    "container CONTAINER (as poctl item counts them) through an item handle of\n"
    "the format its type reads by default (2, 4, 8, 16), writing the bytes to\n"
    "OUT through the engine's file exports (at most 80 characters); it prints\n"
    "item I type T format F size S read R written W.\n"
    "FOLDER, NAME, CONTAINER and OUT are passed to the engine as given and must\n"
    "be ASCII (the engine's texts are Windows-1252).\n"
    "Exit status: 0 every export answered 0; 1 an export refused (its status is\n"
    "printed), a name was not found or the item was not read whole; 2 a wrong\n"
    "command line, or a library that does not load or lacks an export; 21 the\n"
    "engine's fatal error (named on standard error; the engine ends the process).\n";

enum { kExitOk = 0, kExitRefused = 1, kExitUsage = 2 };

/* The directory entry's and the container's name; the item's type; the
   item part's size (item handle attribute). */
#define kAttrName 0x10000003u
#define kItemAttrType 0x20000007u
#define kItemStreamAttrSize 0x4000001Fu
/* Open types of MeOpen. */
#define kOpenFolders 130u
#define kOpenContainers 131u
#define kOpenMessages 133u
#define kOpenItems 134u
/* MeMatch flags 1: the whole name, case aside. MeItemOpen mode 1: read. */
#define kMatchWholeName 1u
#define kItemModeRead 1u
/* MeFileOpen: create first (0x80), then open for writing (0x01) with no
   sharing (0x10). The engine reads the file name from the reference's
   eighth character on; the seven before it are the host's tag. */
#define kFileCreateWrite 0x91u
static const char kFileTag[] = "file://";
/* The engine's file names are at most this long. */
#define kMaxFileName 80
/* A host's item calls: 1,000 bytes each, as poctl makes them. */
#define kCallSize 1000u
/* A text attribute fits 128 bytes with its zero. */
#define kTextSize 128

/* The bound exports by ordinal (1 to 90). */
static void* g_exports[TESSBASE_EXPORT_COUNT + 1];
/* Set when an export refused or a name was not found. */
static int g_refused = 0;
static const char* g_folder = "";

/* The bound export `name`. */
static void* Bound(const char* name) {
    for (int i = 0; i < TESSBASE_EXPORT_COUNT; ++i)
        if (strcmp(kTessbaseExports[i].name, name) == 0) return g_exports[kTessbaseExports[i].ordinal];
    return NULL;
}

/* ME(MeCount)(list): the library's export, typed by the header's prototype. */
#define ME(name) ((__typeof__(&name))Bound(#name))

/* Prints "EXPORT: status S"; any status but 0 makes the exit status 1. */
static int16_t Status(const char* name, int16_t status) {
    printf("%s: status %d\n", name, status);
    if (status != 0) g_refused = 1;
    return status;
}
#define STATUS(name, ...) Status(#name, ME(name)(__VA_ARGS__))

static void Refused(void) { g_refused = 1; }

/* ---- the command line --------------------------------------------------- */

static void Note(const char* a, const char* b, const char* c) {
    fflush(stdout); /* what came before stays before it on a shared terminal */
    fprintf(stderr, "pohost: %s%s%s\n", a, b, c);
}

static int FailFile(const char* file, const char* reason, int code) {
    Note(file, ": ", reason);
    return code;
}

/* "pohost: WHY WORD", the synopsis (the usage up to its first empty line)
   and where to read more, on standard error. */
static int UsageFailure(const char* why, const char* word) {
    Note(why, word, "");
    const char* blank = strstr(kUsage, "\n\n");
    fwrite(kUsage, 1, blank ? (size_t)(blank - kUsage) + 1 : strlen(kUsage), stderr);
    fprintf(stderr, "(pohost --help tells more)\n");
    return kExitUsage;
}

/* A word in an option's place: "--x", or "-x" for a one-letter name; a
   lone "-" and negative numbers are words. */
static int LooksLikeOption(const char* a) {
    if (a[0] != '-' || a[1] == 0) return 0;
    if (a[1] == '-') return a[2] != 0;
    return !(a[1] >= '0' && a[1] <= '9');
}

/* A whole decimal number of `text` in [lo, hi] into *out: digits only. */
static int Number(const char* text, unsigned long long lo, unsigned long long hi, unsigned long long* out) {
    unsigned long long v = 0;
    if (!*text) return 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return 0;
        if (v > (hi - (unsigned long long)(*p - '0')) / 10) return 0; /* past hi */
        v = v * 10 + (unsigned long long)(*p - '0');
    }
    if (v < lo) return 0;
    *out = v;
    return 1;
}

static int IsAscii(const char* text) {
    for (const unsigned char* p = (const unsigned char*)text; *p; ++p)
        if (*p >= 0x80) return 0;
    return 1;
}

struct Request {
    const char* library;
    const char* folder;
    const char* name;
    const char* command;
    unsigned long long size; /* create */
    unsigned long long type; /* walk */
    const char* kind;        /* item */
    const char* container;
    unsigned long long n, item;
    const char* out;
};

/* Reads the words into *r; kExitOk, or the exit status of a usage error
   or of --help. `*done` is set when the program is to end with it. */
static int ParseWords(int argc, char** argv, struct Request* r, int* done) {
    const char* w[16];
    int count = 0, optionsEnded = 0;
    *done = 1;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (optionsEnded || !LooksLikeOption(a)) {
            if (!optionsEnded && strcmp(a, "--") == 0) {
                optionsEnded = 1;
                continue;
            }
            if (count == (int)(sizeof w / sizeof w[0])) return UsageFailure("unexpected word ", a);
            w[count++] = a;
            continue;
        }
        if (strcmp(a, "-h") == 0 || strcmp(a, "--help") == 0) {
            fputs(kUsage, stdout);
            return kExitOk;
        }
        /* pohost has no options: the name up to an '=' is unknown. */
        char name[64];
        snprintf(name, sizeof name, "%.*s", (int)strcspn(a, "="), a);
        return UsageFailure("unknown option ", name);
    }
    if (count < 4) return UsageFailure("needs LIBRARY, FOLDER, NAME and a command", "");
    memset(r, 0, sizeof *r);
    r->library = w[0];
    r->folder = w[1];
    r->name = w[2];
    r->command = w[3];
    int words = 4;
    if (strcmp(r->command, "create") == 0) {
        words = count < 5 ? 4 : 5;
        if (count >= 5 && !Number(w[4], 0, 0xFFFFFFFFull, &r->size))
            return UsageFailure("SIZE is a number of entries, not ", w[4]);
    } else if (strcmp(r->command, "info") == 0) {
    } else if (strcmp(r->command, "walk") == 0) {
        words = 5;
        if (count < 5) return UsageFailure("walk needs TYPE", "");
        if (!Number(w[4], 0, 0xFFFFFFFFull, &r->type)) return UsageFailure("TYPE is an open type number, not ", w[4]);
    } else if (strcmp(r->command, "item") == 0) {
        words = 9;
        if (count < 9) return UsageFailure("item needs KIND, CONTAINER, N, ITEM and OUT", "");
        r->kind = w[4];
        r->container = w[5];
        r->out = w[8];
        if (strcmp(r->kind, "folders") != 0 && strcmp(r->kind, "containers") != 0)
            return UsageFailure("KIND is folders or containers, not ", r->kind);
        if (!Number(w[6], 1, 32767, &r->n)) return UsageFailure("N is a message's place from 1, not ", w[6]);
        if (!Number(w[7], 1, 20, &r->item)) return UsageFailure("ITEM is an item's place from 1 to 20, not ", w[7]);
    } else {
        return UsageFailure("unknown command ", r->command);
    }
    if (count > words) return UsageFailure("unexpected word ", w[words]);
    const char* texts[] = {r->folder, r->name, r->container, r->out};
    for (size_t i = 0; i < sizeof texts / sizeof texts[0]; ++i)
        if (texts[i] && !IsAscii(texts[i]))
            return FailFile(texts[i], "holds characters outside ASCII, which pohost does not pass to the engine",
                            kExitUsage);
    if (r->out && strlen(r->out) > kMaxFileName)
        return FailFile(r->out, "longer than the 80 characters the engine's file names take", kExitUsage);
    *done = 0;
    return kExitOk;
}

/* ---- the library -------------------------------------------------------- */

/* Loads the library and binds every export of the table; kExitOk, or
   kExitUsage with each missing name printed. */
static int Bind(const char* library) {
    void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        const size_t n = strlen(library);
        /* The loader's text starts with the name itself: not twice. */
        if (why && strncmp(why, library, n) == 0 && strncmp(why + n, ": ", 2) == 0) why += n + 2;
        return FailFile(library, why ? why : "the library does not load", kExitUsage);
    }
    int missing = 0;
    for (int i = 0; i < TESSBASE_EXPORT_COUNT; ++i) {
        const TessbaseExport* e = &kTessbaseExports[i];
        g_exports[e->ordinal] = dlsym(handle, e->name);
        if (!g_exports[e->ordinal]) {
            Note(library, ": the library does not export ", e->name);
            missing = 1;
        }
    }
    /* The library stays loaded to the end of the process. */
    return missing ? kExitUsage : kExitOk;
}

/* The engine's fatal procedure: the engine ends the process once it
   returns. */
static void EngineEnded(int32_t status, int32_t reserved1, int32_t reserved2) {
    (void)reserved1;
    (void)reserved2;
    char text[64];
    snprintf(text, sizeof text, "the engine ended on a fatal error %d", (int)status);
    Note(g_folder, ": ", text);
}

/* The session's task procedure: one line per record. */
static int16_t PrintTask(CTaskProgress* progress) {
    printf("task %u state %u remaining %lu\n", (unsigned)progress->taskCode, (unsigned)progress->state,
           (unsigned long)progress->remaining);
    return 0;
}

/* ---- the password --------------------------------------------------------- */

/* The first line of standard input without its line end (a CR too), or
   null when it cannot be held. */
static char* ReadPassword(size_t* capacity) {
    char* line = NULL;
    *capacity = 0;
    const ssize_t n = getline(&line, capacity, stdin);
    if (n < 0) {
        free(line);
        *capacity = 1;
        return calloc(1, 1);
    }
    size_t len = (size_t)n;
    if (len > 0 && line[len - 1] == '\n') line[--len] = 0;
    if (len > 0 && line[len - 1] == '\r') line[--len] = 0;
    return line;
}

static void Forget(char* secret, size_t capacity) {
    if (!secret) return;
    volatile char* p = secret;
    for (size_t i = 0; i < capacity; ++i) p[i] = 0;
    free(secret);
}

/* Logs the session in as `name`; true while a login is in force (-7 and -8
   keep one: what it sees is worth showing too). */
static int LogIn(MeHandle session, const char* name) {
    size_t capacity = 0;
    char* password = ReadPassword(&capacity);
    if (!password) {
        Note("the password cannot be read", "", "");
        Refused();
        return 0;
    }
    STATUS(MeLoginSession, session, name, password);
    Forget(password, capacity);
    return ME(MeLoginType)(session) != 0;
}

/* ---- the commands ------------------------------------------------------- */

static void Create(MeHandle session, const struct Request* r, char* password) {
    ME(MeSetTaskCallBack)(session, PrintTask);
    STATUS(MeCreatePO, session, r->name, password, (uint32_t)r->size);
}

/* An answer of length + 1 (the text in `text`), 0 for none, or a status;
   an empty text shows as "(none)" (the administrator's entry of a new post
   office has no name yet). */
static void PrintText(const char* export, const char* label, int16_t answer, const char* text) {
    if (answer < 0)
        Status(export, answer);
    else
        printf("%s %s\n", label, answer > 0 && text[0] ? text : "(none)");
}

static void Info(MeHandle session, const struct Request* r) {
    if (!LogIn(session, r->name)) return;
    char text[512];
    printf("version %u\n", (unsigned)ME(MeVersion)());
    printf("login type %u\n", (unsigned)ME(MeLoginType)(session));
    printf("administrator %s\n", ME(MeAdminLoggedIn)(session) ? "yes" : "no");
    memset(text, 0, sizeof text);
    PrintText("MeAdminName", "administrator name", ME(MeAdminName)(session, text, sizeof text), text);
    memset(text, 0, sizeof text);
    PrintText("MePostOfficeName", "post office", ME(MePostOfficeName)(session, text, sizeof text), text);
    memset(text, 0, sizeof text);
    if (STATUS(MePostOfficePath, session, text, sizeof text) == 0) printf("path %s\n", text);
    uint32_t date = 0;
    if (STATUS(MePostOfficeCreateDate, session, &date) == 0)
        printf("creation date %04u-%02u-%02u\n", 1900 + (unsigned)(date >> 16), (unsigned)(date >> 8) & 0xFF,
               (unsigned)date & 0xFF);
    int32_t days = 0;
    if (STATUS(MePostOfficeLifetime, session, &days) == 0) printf("lifetime %ld\n", (long)days);
    printf("reclaim due %s\n", ME(MePONeedsReclaim)(session) ? "yes" : "no");
    uint32_t number = 0;
    char user[kTextSize + 1] = {0};
    if (STATUS(MeUserID, session, &number, user, kTextSize) == 0)
        printf("user id %lu%s%s\n", (unsigned long)number, user[0] ? " " : "", user);
    STATUS(MeLogoutSession, session);
}

/* Positions met on a walk, to stop one that a damaged chain sends round. */
struct Seen {
    uint32_t* slots;
    size_t capacity, count;
};

/* Adds a position (never 0); false when it was met already. */
static int SeenAdd(struct Seen* s, uint32_t at) {
    if (2 * (s->count + 1) > s->capacity) {
        const size_t capacity = s->capacity ? 2 * s->capacity : 64;
        uint32_t* slots = calloc(capacity, sizeof *slots);
        if (!slots) {
            fprintf(stderr, "pohost: out of memory\n");
            exit(kExitRefused);
        }
        for (size_t i = 0; i < s->capacity; ++i) {
            if (!s->slots[i]) continue;
            size_t j = (s->slots[i] * 2654435761u) & (capacity - 1);
            while (slots[j]) j = (j + 1) & (capacity - 1);
            slots[j] = s->slots[i];
        }
        free(s->slots);
        s->slots = slots;
        s->capacity = capacity;
    }
    size_t j = (at * 2654435761u) & (s->capacity - 1);
    for (; s->slots[j]; j = (j + 1) & (s->capacity - 1))
        if (s->slots[j] == at) return 0;
    s->slots[j] = at;
    ++s->count;
    return 1;
}

static void WalkList(MeHandle list) {
    struct Seen seen = {NULL, 0, 0};
    for (uint32_t at = ME(MeFirst)(list); at != 0; at = ME(MeNext)(list)) {
        if (!SeenAdd(&seen, at)) {
            printf("the list comes round to 0x%lX again: damaged\n", (unsigned long)at);
            Refused();
            break;
        }
        char name[kTextSize + 1] = {0};
        const int16_t status = ME(MeGetAttribute)(list, kAttrName, name);
        if (status == 0) {
            printf("0x%lX %s\n", (unsigned long)at, name);
        } else {
            printf("0x%lX MeGetAttribute: status %d\n", (unsigned long)at, status);
            Refused();
        }
    }
    free(seen.slots);
}

static void Walk(MeHandle session, const struct Request* r) {
    if (!LogIn(session, r->name)) return;
    MeHandle list = ME(MeOpen)(session, NULL, (uint32_t)r->type);
    if (!list) {
        printf("MeOpen: no list of type %llu\n", r->type);
        Refused();
    } else {
        printf("count %lu\n", (unsigned long)ME(MeCount)(list));
        printf("type %lu\n", (unsigned long)ME(MeType)(list));
        WalkList(list);
        STATUS(MeClose, list);
    }
    STATUS(MeLogoutSession, session);
}

/* Moves the list to its n-th entry (from 1); false when it has fewer. */
static int ToEntry(MeHandle list, unsigned long long n) {
    uint32_t at = ME(MeFirst)(list);
    for (unsigned long long i = 1; at != 0 && i < n; ++i) at = ME(MeNext)(list);
    return at != 0;
}

/* The list of open type `type` on `parent`; prints a refusal. */
static MeHandle Open(MeHandle session, MeHandle parent, uint32_t type) {
    MeHandle list = ME(MeOpen)(session, parent, type);
    if (!list) {
        printf("MeOpen: no list of type %lu\n", (unsigned long)type);
        Refused();
    }
    return list;
}

/* The format an item's type reads by default. */
static uint32_t DefaultFormat(int type) {
    switch (type) {
        case 1: return 2;
        case 2: return 4;
        case 4: return 16;
        default: return 8;
    }
}

/* Reads the current item of `items` through an item handle and writes its
   bytes to the host file `out`. */
static void CopyItem(MeHandle session, MeHandle items, const struct Request* r) {
    uint16_t word = 0;
    const int16_t typeStatus = ME(MeGetAttribute)(items, kItemAttrType, &word);
    if (typeStatus != 0) Status("MeGetAttribute", typeStatus);
    const int type = typeStatus == 0 ? (int)(int16_t)word : -1;
    const uint32_t format = DefaultFormat(type);
    MeHandle item = ME(MeItemOpen)(items, format, kItemModeRead);
    if (!item) {
        printf("MeItemOpen: refused (format %lu)\n", (unsigned long)format);
        Refused();
        return;
    }
    uint32_t size = 0;
    STATUS(MeItemGetAttribute, item, kItemStreamAttrSize, &size);
    /* The item is read whole before the host file is opened (and so
       emptied): an item that cannot be read leaves an old file as it was. */
    unsigned char* bytes = malloc(size ? size : 1);
    if (!bytes) {
        printf("item: %lu bytes do not fit in memory\n", (unsigned long)size);
        Refused();
        STATUS(MeItemClose, item);
        return;
    }
    unsigned long read = 0, written = 0;
    int readWhole = 1;
    for (;;) {
        const uint32_t want = size - read < kCallSize ? (uint32_t)(size - read) : kCallSize;
        unsigned char piece[kCallSize];
        const uint32_t got = ME(MeItemRead)(item, piece, kCallSize);
        if (got == 0) break;
        if (got > kCallSize) {
            printf("MeItemRead: %lu bytes for a call of %u\n", (unsigned long)got, kCallSize);
            readWhole = 0;
            break;
        }
        if (got > want) {
            printf("MeItemRead: more than the item's %lu bytes\n", (unsigned long)size);
            readWhole = 0;
            break;
        }
        memcpy(bytes + read, piece, got);
        read += got;
    }
    STATUS(MeItemClose, item);
    if (!readWhole || read != size) {
        printf("item %llu type %d format %lu size %lu read %lu written 0\n", r->item, type, (unsigned long)format,
               (unsigned long)size, read);
        Refused();
        free(bytes);
        return;
    }
    char reference[sizeof kFileTag + kMaxFileName];
    snprintf(reference, sizeof reference, "%s%s", kFileTag, r->out);
    MeHandle file = ME(MeFileOpen)(session, reference, kFileCreateWrite);
    if (!file) {
        printf("MeFileOpen: %s cannot be made\n", r->out);
        Refused();
        free(bytes);
        return;
    }
    while (written < read) {
        const uint16_t n = (uint16_t)(read - written < kCallSize ? read - written : kCallSize);
        const uint32_t put = ME(MeFileWrite)(file, bytes + written, n);
        if (put != n) {
            printf("MeFileWrite: %lu of %lu bytes written\n", (unsigned long)(put == 65535u ? 0 : put),
                   (unsigned long)n);
            Refused();
            break;
        }
        written += put;
    }
    free(bytes);
    STATUS(MeFileClose, file);
    printf("item %llu type %d format %lu size %lu read %lu written %lu\n", r->item, type, (unsigned long)format,
           (unsigned long)size, read, written);
    if (read != size || written != read) Refused();
}

static void Item(MeHandle session, const struct Request* r) {
    if (!LogIn(session, r->name)) return;
    const int folders = strcmp(r->kind, "folders") == 0;
    MeHandle chain = Open(session, NULL, folders ? kOpenFolders : kOpenContainers);
    if (chain) {
        if (ME(MeMatch)(chain, kAttrName, r->container, kMatchWholeName) == 0) {
            printf("%s %s: not found\n", folders ? "folder" : "container", r->container);
            Refused();
        } else {
            MeHandle messages = Open(session, chain, kOpenMessages);
            if (messages) {
                if (!ToEntry(messages, r->n)) {
                    printf("no message %llu\n", r->n);
                    Refused();
                } else {
                    MeHandle items = Open(session, messages, kOpenItems);
                    if (items) {
                        if (r->item > ME(MeCount)(items) || !ToEntry(items, r->item)) {
                            printf("no item %llu\n", r->item);
                            Refused();
                        } else {
                            CopyItem(session, items, r);
                        }
                        STATUS(MeClose, items);
                    }
                }
                STATUS(MeClose, messages);
            }
        }
        STATUS(MeClose, chain);
    }
    STATUS(MeLogoutSession, session);
}

int main(int argc, char** argv) {
    struct Request r;
    int done = 0;
    const int parsed = ParseWords(argc, argv, &r, &done);
    if (done) return parsed;
    const int bound = Bind(r.library);
    if (bound != kExitOk) return bound;
    g_folder = r.folder;

    /* create refuses an empty password before the engine is asked. */
    char* password = NULL;
    size_t capacity = 0;
    if (strcmp(r.command, "create") == 0) {
        password = ReadPassword(&capacity);
        if (!password || !*password) {
            Forget(password, capacity);
            Note("an empty password is refused; nothing made", "", "");
            return kExitRefused;
        }
    }

    ME(MeInit)(0);
    ME(MeSetFatalErrorProc)(EngineEnded);
    ME(MeRegisterApp)("pohost", 0);
    MeHandle session = ME(MeOpenSession)(r.folder);
    if (!session) {
        printf("MeOpenSession: no session\n");
        Refused();
    } else {
        if (password)
            Create(session, &r, password);
        else if (strcmp(r.command, "info") == 0)
            Info(session, &r);
        else if (strcmp(r.command, "walk") == 0)
            Walk(session, &r);
        else
            Item(session, &r);
        STATUS(MeCloseSession, session);
    }
    Forget(password, capacity);
    ME(MeTerminate)();
    fflush(stdout);
    return g_refused ? kExitRefused : kExitOk;
}
