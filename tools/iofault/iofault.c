/* Fails one chosen system call of a running process, for the I/O fault
 * harness (run-iofault.py). Loaded with LD_PRELOAD into the viewer only.
 *
 *   IOFAULT_PATHS    colon-separated folders or files; only calls on paths
 *                    under them are counted
 *   IOFAULT_EXCLUDE  colon-separated paths under those that are not counted;
 *                    of two entries that hold a path the longer decides
 *   IOFAULT_KIND     write | sync | rename | open | all (all: count only)
 *   IOFAULT_N        the counted call of that kind to fail, from 1 (0: none)
 *   IOFAULT_ERRNO    ENOSPC | EIO | EACCES (or a number)
 *   IOFAULT_PRETEND  1: report the chosen call as failed but let it through
 *                    (the harness's own check that it notices an untold fault)
 *   IOFAULT_REPORT   file that gets one line per counted call of every kind
 *                    (each kind numbered on its own):
 *                    "<kind> <n> <function> <path>" and, for the failed one,
 *                    " FAILED <errno name>"; at a normal exit a last line
 *                    "# <kind> <N> was|NOT reached, <count> calls of the kind"
 *
 * Counting is per kind and process-wide (atomic): the viewer writes from
 * several threads. Paths of descriptor calls are read from /proc/self/fd,
 * so calls on descriptors from dup(), O_TMPFILE or inheritance count too. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

enum kind { KIND_WRITE, KIND_SYNC, KIND_RENAME, KIND_OPEN, KIND_COUNT };
static const char* const kind_names[KIND_COUNT] = {"write", "sync", "rename", "open"};

#define MAX_PREFIXES 8
static char prefixes[MAX_PREFIXES][PATH_MAX];
static int prefix_count;
static char excludes[MAX_PREFIXES][PATH_MAX];
static int exclude_count;
static int chosen_kind = -1; /* -1: count every kind, fail none */
static long fail_at;
static int fail_errno = EIO;
static char report_path[PATH_MAX];
static int pretend;
static atomic_long counters[KIND_COUNT];
static atomic_int ready;

/* The next definitions, looked up once; the library's own calls go there. */
static ssize_t (*real_write)(int, const void*, size_t);
static ssize_t (*real_pwrite)(int, const void*, size_t, off_t);
static ssize_t (*real_pwrite64)(int, const void*, size_t, off64_t);
static ssize_t (*real_writev)(int, const struct iovec*, int);
static ssize_t (*real_pwritev)(int, const struct iovec*, int, off_t);
static ssize_t (*real_pwritev64)(int, const struct iovec*, int, off64_t);
static ssize_t (*real_pwritev2)(int, const struct iovec*, int, off_t, int);
static int (*real_fsync)(int);
static int (*real_fdatasync)(int);
static int (*real_rename)(const char*, const char*);
static int (*real_renameat)(int, const char*, int, const char*);
static int (*real_renameat2)(int, const char*, int, const char*, unsigned int);
static int (*real_open)(const char*, int, ...);
static int (*real_open64)(const char*, int, ...);
static int (*real_openat)(int, const char*, int, ...);
static int (*real_openat64)(int, const char*, int, ...);
static int (*real_creat)(const char*, mode_t);
static int (*real_creat64)(const char*, mode_t);
static int (*real_open_2)(const char*, int);
static int (*real_open64_2)(const char*, int);
static int (*real_openat_2)(int, const char*, int);
static int (*real_openat64_2)(int, const char*, int);

#define LOOKUP(name) real_##name = dlsym(RTLD_NEXT, #name)

static void split_list(const char* list, char out[][PATH_MAX], int* count)
{
    *count = 0;
    if (!list)
        return;
    const char* p = list;
    while (*p && *count < MAX_PREFIXES) {
        const char* end = strchr(p, ':');
        size_t len = end ? (size_t)(end - p) : strlen(p);
        if (len > 0 && len < PATH_MAX) {
            char raw[PATH_MAX];
            memcpy(raw, p, len);
            raw[len] = '\0';
            /* Calls name the real path; /tmp may be a link. */
            if (!realpath(raw, out[*count]))
                strcpy(out[*count], raw);
            while (strlen(out[*count]) > 1 && out[*count][strlen(out[*count]) - 1] == '/')
                out[*count][strlen(out[*count]) - 1] = '\0';
            ++*count;
        }
        if (!end)
            break;
        p = end + 1;
    }
}

static int parse_errno(const char* text)
{
    if (!text || !*text)
        return EIO;
    if (!strcmp(text, "ENOSPC"))
        return ENOSPC;
    if (!strcmp(text, "EIO"))
        return EIO;
    if (!strcmp(text, "EACCES"))
        return EACCES;
    if (!strcmp(text, "EDQUOT"))
        return EDQUOT;
    if (!strcmp(text, "EROFS"))
        return EROFS;
    return atoi(text) > 0 ? atoi(text) : EIO;
}

static const char* errno_name(int e)
{
    switch (e) {
    case ENOSPC: return "ENOSPC";
    case EIO: return "EIO";
    case EACCES: return "EACCES";
    case EDQUOT: return "EDQUOT";
    case EROFS: return "EROFS";
    default: return "errno";
    }
}

static pthread_once_t looked_up = PTHREAD_ONCE_INIT;

static void look_up(void)
{
    LOOKUP(write);
    LOOKUP(pwrite);
    LOOKUP(pwrite64);
    LOOKUP(writev);
    LOOKUP(pwritev);
    LOOKUP(pwritev64);
    LOOKUP(pwritev2);
    LOOKUP(fsync);
    LOOKUP(fdatasync);
    LOOKUP(rename);
    LOOKUP(renameat);
    LOOKUP(renameat2);
    LOOKUP(open);
    LOOKUP(open64);
    LOOKUP(openat);
    LOOKUP(openat64);
    LOOKUP(creat);
    LOOKUP(creat64);
    real_open_2 = dlsym(RTLD_NEXT, "__open_2");
    real_open64_2 = dlsym(RTLD_NEXT, "__open64_2");
    real_openat_2 = dlsym(RTLD_NEXT, "__openat_2");
    real_openat64_2 = dlsym(RTLD_NEXT, "__openat64_2");
}

/* A library's constructor may call before ours has run. */
static void resolve(void)
{
    pthread_once(&looked_up, look_up);
}

__attribute__((constructor)) static void iofault_init(void)
{
    resolve();
    split_list(getenv("IOFAULT_PATHS"), prefixes, &prefix_count);
    split_list(getenv("IOFAULT_EXCLUDE"), excludes, &exclude_count);
    const char* kind = getenv("IOFAULT_KIND");
    for (int k = 0; kind && k < KIND_COUNT; ++k)
        if (!strcmp(kind, kind_names[k]))
            chosen_kind = k;
    const char* n = getenv("IOFAULT_N");
    fail_at = n ? atol(n) : 0;
    fail_errno = parse_errno(getenv("IOFAULT_ERRNO"));
    pretend = getenv("IOFAULT_PRETEND") && !strcmp(getenv("IOFAULT_PRETEND"), "1");
    const char* report = getenv("IOFAULT_REPORT");
    if (report && strlen(report) < sizeof report_path)
        strcpy(report_path, report);
    /* One process counts: helpers the viewer may start do not inherit it. */
    unsetenv("LD_PRELOAD");
    atomic_store(&ready, 1);
}

/* The length of the longest entry of LIST that PATH is or is under; 0: none. */
static size_t under(const char* path, char list[][PATH_MAX], int count)
{
    size_t best = 0;
    for (int i = 0; i < count; ++i) {
        size_t len = strlen(list[i]);
        if (!strncmp(path, list[i], len) && (path[len] == '\0' || path[len] == '/') && len > best)
            best = len;
    }
    return best;
}

/* The nearer entry decides: a watched folder inside an excluded one is watched. */
static int watched(const char* path)
{
    if (!path)
        return 0;
    size_t in = under(path, prefixes, prefix_count);
    return in > 0 && in > under(path, excludes, exclude_count);
}

static int fd_path(int fd, char* out, size_t size)
{
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t len = readlink(link, out, size - 1);
    if (len < 0)
        return 0;
    out[len] = '\0';
    return 1;
}

/* An absolute path for a path argument, relative to dirfd when it is not. */
static void full_path(int dirfd, const char* path, char* out, size_t size)
{
    out[0] = '\0';
    if (!path)
        return;
    if (path[0] == '/') {
        snprintf(out, size, "%s", path);
        return;
    }
    char base[PATH_MAX];
    if (dirfd == AT_FDCWD) {
        if (!getcwd(base, sizeof base))
            return;
    } else if (!fd_path(dirfd, base, sizeof base)) {
        return;
    }
    size_t base_len = strlen(base), path_len = strlen(path);
    if (base_len + 1 + path_len >= size)
        return;
    memcpy(out, base, base_len);
    out[base_len] = '/';
    memcpy(out + base_len + 1, path, path_len + 1);
}

static void report_line(const char* text)
{
    if (!report_path[0] || !real_open || !real_write)
        return;
    int fd = real_open(report_path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    /* One write per line: lines of several threads do not mix. */
    ssize_t ignored = real_write(fd, text, strlen(text));
    (void)ignored;
    close(fd);
}

/* Counts a call of the kind on PATH when the path is watched; 1 when this
 * call is the one to fail (errno is then set). */
static int should_fail(int kind, const char* function, const char* path)
{
    if (!atomic_load(&ready) || !watched(path))
        return 0;
    int saved = errno;
    long n = atomic_fetch_add(&counters[kind], 1) + 1;
    int fail = chosen_kind == kind && n == fail_at;
    char line[PATH_MAX * 2 + 96];
    snprintf(line, sizeof line, "%s %ld %s %s%s%s\n", kind_names[kind], n, function, path,
             fail ? " FAILED " : "", fail ? errno_name(fail_errno) : "");
    report_line(line);
    if (pretend)
        fail = 0;
    errno = fail ? fail_errno : saved;
    return fail;
}

/* At a normal exit: whether the chosen call came, and how many of its kind did. */
__attribute__((destructor)) static void iofault_end(void)
{
    if (chosen_kind < 0 || fail_at <= 0)
        return;
    long count = atomic_load(&counters[chosen_kind]);
    char line[128];
    snprintf(line, sizeof line, "# %s %ld %s reached, %ld calls of the kind\n", kind_names[chosen_kind], fail_at,
             count >= fail_at ? "was" : "NOT", count);
    report_line(line);
}

static int fd_should_fail(int kind, const char* function, int fd)
{
    if (!atomic_load(&ready))
        return 0;
    char path[PATH_MAX];
    int saved = errno;
    if (!fd_path(fd, path, sizeof path)) {
        errno = saved;
        return 0;
    }
    /* An unnamed temporary file reads "<folder>/#123 (deleted)". */
    errno = saved;
    return should_fail(kind, function, path);
}

ssize_t write(int fd, const void* buf, size_t count)
{
    resolve();
    if (fd_should_fail(KIND_WRITE, "write", fd))
        return -1;
    return real_write(fd, buf, count);
}

ssize_t pwrite(int fd, const void* buf, size_t count, off_t offset)
{
    resolve();
    if (fd_should_fail(KIND_WRITE, "pwrite", fd))
        return -1;
    return real_pwrite(fd, buf, count, offset);
}

ssize_t pwrite64(int fd, const void* buf, size_t count, off64_t offset)
{
    resolve();
    if (fd_should_fail(KIND_WRITE, "pwrite64", fd))
        return -1;
    return real_pwrite64(fd, buf, count, offset);
}

ssize_t writev(int fd, const struct iovec* iov, int iovcnt)
{
    resolve();
    if (fd_should_fail(KIND_WRITE, "writev", fd))
        return -1;
    return real_writev(fd, iov, iovcnt);
}

ssize_t pwritev(int fd, const struct iovec* iov, int iovcnt, off_t offset)
{
    resolve();
    if (fd_should_fail(KIND_WRITE, "pwritev", fd))
        return -1;
    return real_pwritev(fd, iov, iovcnt, offset);
}

ssize_t pwritev64(int fd, const struct iovec* iov, int iovcnt, off64_t offset)
{
    resolve();
    if (fd_should_fail(KIND_WRITE, "pwritev64", fd))
        return -1;
    return real_pwritev64(fd, iov, iovcnt, offset);
}

ssize_t pwritev2(int fd, const struct iovec* iov, int iovcnt, off_t offset, int flags)
{
    resolve();
    if (fd_should_fail(KIND_WRITE, "pwritev2", fd))
        return -1;
    return real_pwritev2(fd, iov, iovcnt, offset, flags);
}

int fsync(int fd)
{
    resolve();
    if (fd_should_fail(KIND_SYNC, "fsync", fd))
        return -1;
    return real_fsync(fd);
}

int fdatasync(int fd)
{
    resolve();
    if (fd_should_fail(KIND_SYNC, "fdatasync", fd))
        return -1;
    return real_fdatasync(fd);
}

/* A rename touches the folders when either name is in them. */
static int rename_should_fail(const char* function, int olddirfd, const char* oldpath, int newdirfd,
                              const char* newpath)
{
    if (!atomic_load(&ready))
        return 0;
    int saved = errno;
    char from[PATH_MAX], to[PATH_MAX];
    full_path(olddirfd, oldpath, from, sizeof from);
    full_path(newdirfd, newpath, to, sizeof to);
    errno = saved;
    return should_fail(KIND_RENAME, function, watched(to) ? to : from);
}

int rename(const char* oldpath, const char* newpath)
{
    resolve();
    if (rename_should_fail("rename", AT_FDCWD, oldpath, AT_FDCWD, newpath))
        return -1;
    return real_rename(oldpath, newpath);
}

int renameat(int olddirfd, const char* oldpath, int newdirfd, const char* newpath)
{
    resolve();
    if (rename_should_fail("renameat", olddirfd, oldpath, newdirfd, newpath))
        return -1;
    return real_renameat(olddirfd, oldpath, newdirfd, newpath);
}

int renameat2(int olddirfd, const char* oldpath, int newdirfd, const char* newpath, unsigned int flags)
{
    resolve();
    if (rename_should_fail("renameat2", olddirfd, oldpath, newdirfd, newpath))
        return -1;
    return real_renameat2(olddirfd, oldpath, newdirfd, newpath, flags);
}

static int writes(int flags)
{
    return (flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC)) || (flags & O_TMPFILE) == O_TMPFILE;
}

static int open_should_fail(const char* function, int dirfd, const char* path, int flags)
{
    if (!atomic_load(&ready) || !writes(flags))
        return 0;
    int saved = errno;
    char full[PATH_MAX];
    full_path(dirfd, path, full, sizeof full);
    errno = saved;
    return should_fail(KIND_OPEN, function, full);
}

static mode_t mode_arg(int flags, va_list ap)
{
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(ap, int) : 0;
}

int open(const char* path, int flags, ...)
{
    resolve();
    va_list ap;
    va_start(ap, flags);
    mode_t mode = mode_arg(flags, ap);
    va_end(ap);
    if (open_should_fail("open", AT_FDCWD, path, flags))
        return -1;
    return real_open(path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    resolve();
    va_list ap;
    va_start(ap, flags);
    mode_t mode = mode_arg(flags, ap);
    va_end(ap);
    if (open_should_fail("open64", AT_FDCWD, path, flags))
        return -1;
    return real_open64(path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...)
{
    resolve();
    va_list ap;
    va_start(ap, flags);
    mode_t mode = mode_arg(flags, ap);
    va_end(ap);
    if (open_should_fail("openat", dirfd, path, flags))
        return -1;
    return real_openat(dirfd, path, flags, mode);
}

int openat64(int dirfd, const char* path, int flags, ...)
{
    resolve();
    va_list ap;
    va_start(ap, flags);
    mode_t mode = mode_arg(flags, ap);
    va_end(ap);
    if (open_should_fail("openat64", dirfd, path, flags))
        return -1;
    return real_openat64(dirfd, path, flags, mode);
}

int creat(const char* path, mode_t mode)
{
    resolve();
    if (open_should_fail("creat", AT_FDCWD, path, O_CREAT | O_WRONLY | O_TRUNC))
        return -1;
    return real_creat(path, mode);
}

int creat64(const char* path, mode_t mode)
{
    resolve();
    if (open_should_fail("creat64", AT_FDCWD, path, O_CREAT | O_WRONLY | O_TRUNC))
        return -1;
    return real_creat64(path, mode);
}

/* What _FORTIFY_SOURCE builds call when the flags are not known at compile time. */
int __open_2(const char* path, int flags)
{
    resolve();
    if (open_should_fail("__open_2", AT_FDCWD, path, flags))
        return -1;
    return real_open_2(path, flags);
}

int __open64_2(const char* path, int flags)
{
    resolve();
    if (open_should_fail("__open64_2", AT_FDCWD, path, flags))
        return -1;
    return real_open64_2(path, flags);
}

int __openat_2(int dirfd, const char* path, int flags)
{
    resolve();
    if (open_should_fail("__openat_2", dirfd, path, flags))
        return -1;
    return real_openat_2(dirfd, path, flags);
}

int __openat64_2(int dirfd, const char* path, int flags)
{
    resolve();
    if (open_should_fail("__openat64_2", dirfd, path, flags))
        return -1;
    return real_openat64_2(dirfd, path, flags);
}
