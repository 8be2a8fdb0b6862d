/*
 * Turns an errno code into a short Russian reason for the messages the user reads.
 */
#include "SystemReason.h"

#include <cerrno>

namespace tarn {

std::string SystemReason(int err)
{
    // Case labels must be distinct codes on the build target or the switch does not compile; codes
    // that share one wording are grouped.
    switch (err) {
    case ENOENT: return "нет такого файла или папки";
    case ENOTDIR: return "часть пути не папка";
    case EACCES: return "нет прав доступа";
    case EPERM: return "действие запрещено системой";
    case EROFS: return "диск только для чтения";
    case ENOSPC: return "на диске нет места";
    case EDQUOT: return "исчерпана квота на диске";
    case EFBIG: return "файл слишком велик";
    case EISDIR: return "это папка, а не файл";
    case ELOOP: return "это ссылка, или ссылок на пути слишком много";
    case EMLINK: return "у файла слишком много ссылок";
    case ENAMETOOLONG: return "слишком длинное имя";
    case EEXIST: return "файл с таким именем уже есть";
    case ENOTEMPTY: return "папка не пуста";
    case EBUSY:
    case ETXTBSY: return "файл занят";
    // Kept apart from EBUSY: a failed non-blocking lock reports this code, and the wording names
    // another program holding the file.
    case EWOULDBLOCK: return "файл занят другой программой";
    case EMFILE:
    case ENFILE: return "открыто слишком много файлов";
    case ENOMEM: return "не хватает памяти";
    case EIO: return "ошибка чтения или записи диска";
    case ENXIO:
    case ENODEV: return "устройство недоступно";
    case EXDEV: return "файлы на разных дисках";
    case ENOLCK: return "блокировка файлов не поддерживается";
    case EOPNOTSUPP: return "действие не поддерживается";
    case ESTALE: return "файл на сетевом диске больше недоступен";
    case ETIMEDOUT: return "время ожидания истекло";
    case EINTR: return "действие прервано";
    // A code not listed keeps its number, e.g. code 200 gives "системная ошибка 200", so the
    // message can still be traced.
    default: return "системная ошибка " + std::to_string(err);
    }
}

} // namespace tarn
