#include "Commands.h"

#include <QTextStream>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {
// The error of the first write to standard output that failed, or 0.
int outputError = 0;

void noteFailure()
{
    if (!outputError)
        outputError = errno ? errno : EIO;
}
} // namespace

bool writeOut(QByteArrayView bytes)
{
    if (!outputError && std::fwrite(bytes.data(), 1, std::size_t(bytes.size()), stdout) != std::size_t(bytes.size()))
        noteFailure();
    return !outputError;
}

bool flushOut()
{
    // Text printed through QTextStream ends up in the same stream: its failures show in ferror.
    if (!outputError && (std::fflush(stdout) != 0 || std::ferror(stdout)))
        noteFailure();
    if (outputError)
        QTextStream(stderr) << "larkspur-cli: cannot write to standard output: " << std::strerror(outputError) << '\n';
    return !outputError;
}
