/*
 * Maps calls made with device paths and handles onto ordinary POSIX file operations below one root
 * directory. CeRapiInit takes the link from Down to Up; a vanished root, a planned fault or
 * LoseLink makes it Lost, and CeRapiUninit must bring it back to Down before a new connection can
 * succeed. Calls that take a path check the root again and walk it component by component, while
 * calls that take a handle look up its descriptor in a shared table and trust the recorded link
 * state. One non-recursive mutex guards the link state, the table and the fault counters, so the
 * private helpers expect it to be held already.
 */
#include "platform/RemoteApi.h"

#include "platform/RemoteApiPaths.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// A handheld's file system has no symbolic links; one under the device root could lead a copy
// out of it, so none is followed.
bool IsLink(const std::string& host) {
    // lstat looks at the entry itself; stat would follow the link and never report one. A missing
    // entry counts as no link.
    struct stat st {};
    return lstat(host.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

} // namespace

namespace {

// How often a waiting CeRapiInit looks for the root; short enough that a cradled device is
// seen well before the next 3000 ms status report.
constexpr auto kRootPoll = std::chrono::milliseconds(100);

// Listing a directory needs read permission and reaching its entries needs search permission, so
// both are asked for. Since stat follows links, the root itself may be one.
bool IsReadableDirectory(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           access(path.c_str(), R_OK | X_OK) == 0;
}

} // namespace

RemoteApi::RemoteApi(std::string deviceRoot) : root_(std::move(deviceRoot)) {}

// Shutdown locks the mutex itself, so it has to run before the lock is taken here. Descriptors
// whose handles were never closed are released with the object.
RemoteApi::~RemoteApi() {
    Shutdown();
    std::lock_guard lock(mutex_);
    for (const auto& [handle, fd] : files_)
        close(fd);
}

HRESULT RemoteApi::CeRapiInit() {
    std::unique_lock lock(mutex_);
    while (!shutdown_) {
        if (link_ == Link::Up)
            return S_OK;
        // Only Down can become Up. After a loss the loop keeps waiting, even with the root back,
        // until CeRapiUninit resets the state.
        if (link_ == Link::Down && !root_.empty() && IsReadableDirectory(root_)) {
            link_ = Link::Up;
            return S_OK;
        }
        // No directory can appear for an empty root, so there is nothing to poll for and only a
        // notification wakes this wait.
        if (root_.empty())
            wake_.wait(lock);
        else
            wake_.wait_for(lock, kRootPoll);
    }
    return E_FAIL;
}

// Open handles stay in the table: they are refused while the link is down and work again after the
// next successful CeRapiInit. The notification lets a waiter look at the new state at once.
HRESULT RemoteApi::CeRapiUninit() {
    std::lock_guard lock(mutex_);
    link_ = Link::Down;
    wake_.notify_all();
    return S_OK;
}

HRESULT RemoteApi::CeRapiGetError() {
    std::lock_guard lock(mutex_);
    if (link_ == Link::Up && !IsReadableDirectory(root_))
        link_ = Link::Lost;
    // Down is not an error: before the first connection and after CeRapiUninit this gives S_OK.
    return link_ == Link::Lost ? E_FAIL : S_OK;
}

void RemoteApi::CeRapiFreeBuffer(CE_FIND_DATA* buffer) {
    delete[] buffer;
}

bool RemoteApi::LinkUsable() {
    if (link_ == Link::Up && !IsReadableDirectory(root_))
        link_ = Link::Lost;
    return link_ == Link::Up;
}

// Each component is matched against the real directory entries, so the result carries the host's
// spelling of the names. The link check comes before the next step descends, which keeps the walk
// below the root.
std::string RemoteApi::ResolveExisting(const std::string& devicePath) const {
    const auto parts = remote::SplitDevicePath(devicePath);
    if (!parts)
        return {};
    std::string host = root_;
    for (const std::string& part : *parts) {
        const auto entry = remote::FindEntry(host, part);
        if (!entry)
            return {};
        host += "/" + *entry;
        if (IsLink(host))
            return {};
    }
    return host;
}

bool RemoteApi::CeFindAllFiles(const std::string& path, uint32_t, uint32_t* foundCount,
                               CE_FIND_DATA** findData) {
    if (foundCount)
        *foundCount = 0;
    if (findData)
        *findData = nullptr;
    std::lock_guard lock(mutex_);
    // The plan's predicates run with the mutex held, so they must not call back into this object.
    if (!LinkUsable() || (plan_.listingFails && plan_.listingFails(path)))
        return false;
    auto parts = remote::SplitDevicePath(path);
    if (!parts || parts->empty())
        return false;
    // For "\Export\*.tmp" the pattern is "*.tmp" and the folder is rebuilt as "\Export\".
    // Wildcards thus count only in the last component.
    const std::string pattern = parts->back();
    parts->pop_back();
    std::string folder = "\\";
    for (const std::string& part : *parts)
        folder += part + "\\";
    const std::string hostFolder = parts->empty() ? root_ : ResolveExisting(folder);
    if (hostFolder.empty())
        return false;
    DIR* dir = opendir(hostFolder.c_str());
    if (dir == nullptr)
        return false;
    std::vector<CE_FIND_DATA> found;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || !remote::MatchesPattern(name, pattern))
            continue;
        // An entry can vanish between readdir and lstat; it is left out and the listing goes on.
        struct stat st {};
        if (lstat((hostFolder + "/" + name).c_str(), &st) != 0)
            continue;
        if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
            continue;
        found.push_back(
            {S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL, name});
    }
    closedir(dir);
    std::sort(found.begin(), found.end(), [](const CE_FIND_DATA& a, const CE_FIND_DATA& b) {
        return remote::NameLess(a.cFileName, b.cFileName);
    });
    if (foundCount)
        *foundCount = static_cast<uint32_t>(found.size());
    // No match is still a success: the count is 0 and the pointer stays null. Otherwise the caller
    // owns an array that must go back through CeRapiFreeBuffer, which matches this new[].
    if (findData && !found.empty()) {
        auto* array = new CE_FIND_DATA[found.size()];
        std::move(found.begin(), found.end(), array);
        *findData = array;
    }
    return true;
}

CeHandle RemoteApi::CeCreateFile(const std::string& path, uint32_t desiredAccess, uint32_t,
                                 uint32_t creationDisposition, uint32_t) {
    std::lock_guard lock(mutex_);
    if (!LinkUsable() || (plan_.openFails && plan_.openFails(path)))
        return INVALID_HANDLE_VALUE;
    auto parts = remote::SplitDevicePath(path);
    if (!parts || parts->empty())
        return INVALID_HANDLE_VALUE;
    const std::string name = parts->back();
    parts->pop_back();
    std::string host = root_;
    for (const std::string& part : *parts) {
        const auto entry = remote::FindEntry(host, part);
        if (!entry)
            return INVALID_HANDLE_VALUE;
        host += "/" + *entry;
        if (IsLink(host))
            return INVALID_HANDLE_VALUE;
    }
    // An existing file of that name in another case is the same file on the handheld.
    host += "/" + remote::FindEntry(host, name).value_or(name);

    // The loop above checked only the folders; O_NOFOLLOW makes open refuse a link as the last
    // component.
    int flags = O_CLOEXEC | O_NOFOLLOW;
    const bool read = desiredAccess & GENERIC_READ;
    const bool write = desiredAccess & GENERIC_WRITE;
    flags |= read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
    switch (creationDisposition) {
    case CREATE_NEW:
        // Because the name was already replaced by an existing entry's spelling, O_EXCL also
        // refuses a file that differs only in case.
        flags |= O_CREAT | O_EXCL;
        break;
    case CREATE_ALWAYS:
        flags |= O_CREAT | O_TRUNC;
        break;
    case OPEN_EXISTING:
        break;
    case OPEN_ALWAYS:
        flags |= O_CREAT;
        break;
    case TRUNCATE_EXISTING:
        flags |= O_TRUNC;
        break;
    default:
        return INVALID_HANDLE_VALUE;
    }
    // POSIX leaves O_TRUNC on a read-only open undefined, so it is refused before the file can be
    // touched.
    if ((flags & O_TRUNC) && !write)
        return INVALID_HANDLE_VALUE;
    const int fd = open(host.c_str(), flags, 0666);
    if (fd < 0)
        return INVALID_HANDLE_VALUE;
    // A directory can be opened read-only, hence the check. It asks the descriptor, not the path,
    // so it judges the very file that was opened.
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return INVALID_HANDLE_VALUE;
    }
    // Handles count upwards and are not reused, unlike descriptors, so a stale handle finds
    // nothing instead of somebody else's file.
    const CeHandle handle = nextHandle_++;
    files_[handle] = fd;
    return handle;
}

// The descriptor stays in the table and is still owned by it; callers must not close it.
int RemoteApi::TakeFd(CeHandle handle) {
    const auto it = files_.find(handle);
    return it == files_.end() ? -1 : it->second;
}

// With readsBeforeLinkLoss at 2, the second read still goes through but leaves the link Lost, and
// the third is refused. With readsBeforeFailure at 2, the third fails while the link stays Up. The
// count rises before the system call, so a read that then fails there counts too.
bool RemoteApi::CountRead() {
    if (reads_ >= plan_.readsBeforeLinkLoss) {
        link_ = Link::Lost;
        return false;
    }
    if (reads_ >= plan_.readsBeforeFailure)
        return false;
    ++reads_;
    // The cable goes right after this one: the next CeRapiGetError reports it.
    if (reads_ >= plan_.readsBeforeLinkLoss)
        link_ = Link::Lost;
    return true;
}

// One CeWriteFile call counts once, however many system calls it takes.
bool RemoteApi::CountWrite() {
    if (writes_ >= plan_.writesBeforeLinkLoss) {
        link_ = Link::Lost;
        return false;
    }
    if (writes_ >= plan_.writesBeforeFailure)
        return false;
    ++writes_;
    // The cable goes right after this one: the next CeRapiGetError reports it.
    if (writes_ >= plan_.writesBeforeLinkLoss)
        link_ = Link::Lost;
    return true;
}

bool RemoteApi::CeReadFile(CeHandle handle, void* buffer, uint32_t bytesToRead,
                           uint32_t* bytesRead) {
    if (bytesRead)
        *bytesRead = 0;
    int fd;
    {
        // The lock covers the lookup and the count only, so a slow transfer does not block other
        // calls. The handle must stay open until the transfer returns.
        std::lock_guard lock(mutex_);
        fd = TakeFd(handle);
        if (fd < 0 || link_ != Link::Up || !CountRead())
            return false;
    }
    ssize_t n;
    do {
        n = read(fd, buffer, bytesToRead);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        return false;
    // The end of the file is a success with 0 bytes, and a read may bring fewer bytes than asked
    // for.
    if (bytesRead)
        *bytesRead = static_cast<uint32_t>(n);
    return true;
}

bool RemoteApi::CeWriteFile(CeHandle handle, const void* buffer, uint32_t bytesToWrite,
                            uint32_t* bytesWritten) {
    if (bytesWritten)
        *bytesWritten = 0;
    int fd;
    {
        std::lock_guard lock(mutex_);
        fd = TakeFd(handle);
        if (fd < 0 || link_ != Link::Up || !CountWrite())
            return false;
    }
    const char* data = static_cast<const char*>(buffer);
    uint32_t done = 0;
    // write may accept only part of the data, so the rest is offered again. If it stops early, the
    // caller gets false together with the number of bytes that did go out.
    while (done < bytesToWrite) {
        const ssize_t n = write(fd, data + done, bytesToWrite - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<uint32_t>(n);
    }
    if (bytesWritten)
        *bytesWritten = done;
    return done == bytesToWrite;
}

uint32_t RemoteApi::CeGetFileSize(CeHandle handle, uint32_t* sizeHigh) {
    if (sizeHigh)
        *sizeHigh = INVALID_FILE_SIZE;
    std::lock_guard lock(mutex_);
    const int fd = TakeFd(handle);
    struct stat st {};
    if (fd < 0 || link_ != Link::Up || fstat(fd, &st) != 0)
        return INVALID_FILE_SIZE;
    // A file of 5368709120 bytes (0x140000000) gives 1 as the high part and 0x40000000 as the low
    // one. A size of exactly 0xFFFFFFFF has a high part of 0, which tells it from a failure.
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    if (sizeHigh)
        *sizeHigh = static_cast<uint32_t>(size >> 32);
    return static_cast<uint32_t>(size);
}

namespace {

// The Unix epoch itself becomes 116444736000000000 ticks, split into high 0x019DB1DE and low
// 0xD53E8000. Anything below 100 ns is cut off.
FILETIME ToFileTime(const struct timespec& time) {
    // From 1601 to 1970: 11644473600 seconds.
    const uint64_t ticks = (static_cast<uint64_t>(time.tv_sec) + 11644473600ull) * 10000000ull +
                           static_cast<uint64_t>(time.tv_nsec) / 100;
    return {static_cast<uint32_t>(ticks), static_cast<uint32_t>(ticks >> 32)};
}

} // namespace

bool RemoteApi::CeGetFileTime(CeHandle handle, FILETIME* creation, FILETIME* lastAccess,
                              FILETIME* lastWrite) {
    std::lock_guard lock(mutex_);
    const int fd = TakeFd(handle);
    struct stat st {};
    if (fd < 0 || link_ != Link::Up || fstat(fd, &st) != 0)
        return false;
    // The file system keeps no creation time; the last change of the entry stands in for it.
    if (creation)
        *creation = ToFileTime(st.st_ctim);
    if (lastAccess)
        *lastAccess = ToFileTime(st.st_atim);
    if (lastWrite)
        *lastWrite = ToFileTime(st.st_mtim);
    return true;
}

// Works whatever the link state, so handles can be released after a loss. The entry goes even when
// close reports an error, and the handle must not be used again.
bool RemoteApi::CeCloseHandle(CeHandle handle) {
    std::lock_guard lock(mutex_);
    const auto it = files_.find(handle);
    if (it == files_.end())
        return false;
    const int result = close(it->second);
    files_.erase(it);
    return result == 0;
}

bool RemoteApi::CeDeleteFile(const std::string& path) {
    std::lock_guard lock(mutex_);
    if (!LinkUsable())
        return false;
    const std::string host = ResolveExisting(path);
    struct stat st {};
    if (host.empty() || lstat(host.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return false;
    return unlink(host.c_str()) == 0;
}

void RemoteApi::Shutdown() {
    std::lock_guard lock(mutex_);
    // This is never reset. Later CeRapiInit calls fail even with the link Up, while file calls on
    // an existing connection carry on.
    shutdown_ = true;
    wake_.notify_all();
}

// Only the counters restart; a link lost under the previous plan stays lost until CeRapiUninit.
void RemoteApi::SetFaultPlan(RemoteFaultPlan plan) {
    std::lock_guard lock(mutex_);
    plan_ = std::move(plan);
    reads_ = 0;
    writes_ = 0;
}

void RemoteApi::LoseLink() {
    std::lock_guard lock(mutex_);
    if (link_ == Link::Up)
        link_ = Link::Lost;
}

} // namespace platform
