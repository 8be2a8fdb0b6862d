#include "FolderLock.h"
#include "SystemReason.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tarn {

TFolderLock::TFolderLock(const std::string& folder)
{
    std::string dir = folder.empty() ? std::string(".") : folder;
    if (dir.back() == '/') dir.pop_back();
    const std::string path = dir + "/" + FileName;
    // Never through a link: the lock belongs to this folder.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    int err = fd < 0 ? errno : 0;
    // Another user's lock file can still be locked when it can be read; when
    // there is none, the folder is what refused.
    if (fd < 0 && err == EACCES) {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0 && errno != ENOENT) err = errno;
    }
    const std::string lead = "Знаки и шрифт надписей в этой копии программы не сохраняются: ";
    const std::string unsure =
        lead + "не удалось проверить, не запущена ли из папки " + dir + " другая копия программы (";
    if (fd < 0) {
        if (err == EACCES || err == EPERM) Why = lead + "папка " + dir + " недоступна для записи";
        else if (err == EROFS) Why = lead + "папка " + dir + " на диске только для чтения";
        else Why = unsure + SystemReason(err) + ")";
        return;
    }
    int rc;
    while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (rc != 0) {
        err = errno;
        ::close(fd);
        Why = err == EWOULDBLOCK
                  ? "Из папки " + dir + " уже запущена другая копия программы: в этой копии знаки и проект "
                                        "не могут быть изменены"
                  : unsure + SystemReason(err) + ")";
        return;
    }
    Fd = fd;
}

TFolderLock::~TFolderLock()
{
    if (Fd >= 0) ::close(Fd);  // closing lets go of the lock
}

} // namespace tarn
