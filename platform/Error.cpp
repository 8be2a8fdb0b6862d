/*
 * Builds and extends the messages of the system's exceptions, keeping a file's name first and
 * naming it only once.
 */
#include "Error.h"
#include "SystemReason.h"

namespace tarn {

void ThrowFileError(const std::string& path, const std::string& what, int err)
{
    throw EFileError(path + ": " + what + ": " + SystemReason(err));
}

void ETarnError::AddContext(const std::string& context, const std::string& file)
{
    // Extending "a.txt: read failed" with context "loading" and file "a.txt" gives "a.txt:
    // loading: read failed"; an unchanged length means the file was not named first.
    const std::string rest = WithoutFileName(Message, file);
    if (rest.size() == Message.size()) AddContext(context);
    else Message = file + ": " + context + ": " + rest;
}

std::string WithoutFileName(const std::string& message, const std::string& path)
{
    if (path.empty() || message.size() <= path.size() + 2 || message.compare(0, path.size(), path) != 0)
        return message;
    const char next = message[path.size()];
    if ((next != ':' && next != ',') || message[path.size() + 1] != ' ') return message;
    return message.substr(path.size() + 2);
}

} // namespace tarn
