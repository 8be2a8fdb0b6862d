// A system error as the user reads it: a short Russian reason from one
// table, never the system's own words.
#include "platform/Error.h"
#include "platform/SystemReason.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

using namespace tarn;

TEST(SystemReason, EachErrorHasItsRussianReason)
{
    const struct {
        int Err;
        const char* Reason;
    } cases[] = {
        {ENOENT, "нет такого файла или папки"},
        {EACCES, "нет прав доступа"},
        {EROFS, "диск только для чтения"},
        {ENOSPC, "на диске нет места"},
        {EDQUOT, "исчерпана квота на диске"},
        {EISDIR, "это папка, а не файл"},
        {ENOTDIR, "часть пути не папка"},
        {ELOOP, "это ссылка, или ссылок на пути слишком много"},
        {EMLINK, "у файла слишком много ссылок"},
        {EWOULDBLOCK, "файл занят другой программой"},
        {0, "системная ошибка 0"},
        {9999, "системная ошибка 9999"},
    };
    for (const auto& c : cases) EXPECT_EQ(SystemReason(c.Err), c.Reason) << c.Err;
    try {
        ThrowFileError("/data/tarn.map", "не удалось открыть файл", ENOENT);
    } catch (const EFileError& e) {
        EXPECT_EQ(std::string(e.what()), "/data/tarn.map: не удалось открыть файл: нет такого файла или папки");
    }
    // No code the system knows falls back on the system's own words.
    for (int err = 1; err < 134; ++err) EXPECT_EQ(SystemReason(err).find(std::strerror(err)), std::string::npos) << err;
}
