#pragma once

#include "platform/RemoteApiFaults.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace platform {

// The handheld's remote file access. The device's file system is a directory on this machine,
// the device root (a mount point): the link is up while the root is a readable directory.
// Device paths use backslashes ("\Export\start.tmp") and are taken without regard to case, as
// the handheld's file system does; a path with a "." or ".." component or a NUL is refused.

using HRESULT = int32_t;
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);

inline constexpr uint32_t FAF_NAME = 0x80;
inline constexpr uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr uint32_t FILE_ATTRIBUTE_NORMAL = 0x80;
inline constexpr uint32_t GENERIC_READ = 0x80000000u;
inline constexpr uint32_t GENERIC_WRITE = 0x40000000u;
inline constexpr uint32_t FILE_SHARE_READ = 1;
inline constexpr uint32_t FILE_SHARE_WRITE = 2;
inline constexpr uint32_t CREATE_NEW = 1;
inline constexpr uint32_t CREATE_ALWAYS = 2;
inline constexpr uint32_t OPEN_EXISTING = 3;
inline constexpr uint32_t OPEN_ALWAYS = 4;
inline constexpr uint32_t TRUNCATE_EXISTING = 5;
inline constexpr uint32_t INVALID_FILE_SIZE = 0xFFFFFFFFu;

// Windows' file time: 100-nanosecond intervals since 1601-01-01, UTC.
struct FILETIME {
    uint32_t dwLowDateTime = 0;
    uint32_t dwHighDateTime = 0;
    bool operator==(const FILETIME&) const = default;
};

using CeHandle = int64_t;
inline constexpr CeHandle INVALID_HANDLE_VALUE = -1;

// One entry of a listing. With FAF_NAME only the name is meaningful; the attributes tell a
// folder from a file.
struct CE_FIND_DATA {
    uint32_t dwFileAttributes = 0;
    std::string cFileName;
};

// Thread-safe: one thread may wait in CeRapiInit while others use the connection.
class RemoteApi {
public:
    // An empty root never connects.
    explicit RemoteApi(std::string deviceRoot);
    ~RemoteApi();
    RemoteApi(const RemoteApi&) = delete;
    RemoteApi& operator=(const RemoteApi&) = delete;

    // Blocks until the root exists as a readable directory (S_OK), or until Shutdown (E_FAIL).
    HRESULT CeRapiInit();
    HRESULT CeRapiUninit();
    // Non-zero once the link was lost (the root vanished); stays so until CeRapiUninit.
    HRESULT CeRapiGetError();
    void CeRapiFreeBuffer(CE_FIND_DATA* buffer);

    // Lists the names matching the last component of `path` ("*" and "?" wildcards, case
    // ignored) in name order. Frees with CeRapiFreeBuffer. False when the listing failed (no
    // link, a refused path, a missing folder).
    bool CeFindAllFiles(const std::string& path, uint32_t flags, uint32_t* foundCount,
                        CE_FIND_DATA** findData);
    CeHandle CeCreateFile(const std::string& path, uint32_t desiredAccess, uint32_t shareMode,
                          uint32_t creationDisposition, uint32_t flagsAndAttributes);
    bool CeReadFile(CeHandle handle, void* buffer, uint32_t bytesToRead, uint32_t* bytesRead);
    bool CeWriteFile(CeHandle handle, const void* buffer, uint32_t bytesToWrite,
                     uint32_t* bytesWritten);
    // The low 32 bits of the size; the high ones in `sizeHigh` when given. INVALID_FILE_SIZE
    // (and a high part of 0xFFFFFFFF) on failure.
    uint32_t CeGetFileSize(CeHandle handle, uint32_t* sizeHigh);
    // The times of an open file; a null pointer leaves that time out. False on failure.
    bool CeGetFileTime(CeHandle handle, FILETIME* creation, FILETIME* lastAccess,
                       FILETIME* lastWrite);
    bool CeCloseHandle(CeHandle handle);
    bool CeDeleteFile(const std::string& path);

    // Ends every wait in CeRapiInit, now and later, so that no thread holds the process.
    void Shutdown();

    // For tests.
    void SetFaultPlan(RemoteFaultPlan plan);
    void LoseLink();
    const std::string& Root() const { return root_; }

private:
    enum class Link { Down, Up, Lost };

    // Under mutex_: true when the link is up (a vanished root turns it into Lost).
    bool LinkUsable();
    // Host path of an existing entry, "" when refused or absent.
    std::string ResolveExisting(const std::string& devicePath) const;
    bool CountRead();
    bool CountWrite();
    int TakeFd(CeHandle handle);

    const std::string root_;
    std::mutex mutex_;
    std::condition_variable wake_;
    Link link_ = Link::Down;
    bool shutdown_ = false;
    std::map<CeHandle, int> files_;
    CeHandle nextHandle_ = 1;
    RemoteFaultPlan plan_;
    uint64_t reads_ = 0;
    uint64_t writes_ = 0;
};

} // namespace platform
