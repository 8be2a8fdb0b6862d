#pragma once
// The one place where a system error (errno) becomes words the user reads:
// a short Russian reason, never the system's own English text.
#include <string>

namespace tarn {

// "нет такого файла или папки", "на диске нет места", ...; a code the
// table does not know is "системная ошибка N".
std::string SystemReason(int err);

} // namespace tarn
