// Shared by the fuzz targets: a scratch program folder with its "data" and "temp" folders,
// named to the program as it names paths, and whole-file helpers over POSIX.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "base/settings.h"
#include "platform/automation_shell.h"

namespace fuzz {

inline std::string scratchFolder;

inline std::string ProgramName(const std::string& posixPath)
{
    std::string name = posixPath;
    for (char& c : name)
        if (c == '/')
            c = '\\';
    return name;
}

// Makes the scratch folder and points baseFolder and tempFolder at it; message boxes are
// answered without being shown.
inline void SetUpScratch()
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    char pattern[] = "/tmp/tomelog-fuzz-XXXXXX";
    if (!mkdtemp(pattern))
        abort();
    scratchFolder = pattern;
    mkdir((scratchFolder + "/data").c_str(), 0700);
    mkdir((scratchFolder + "/temp").c_str(), 0700);
    snprintf(baseFolder, sizeof baseFolder, "%s", ProgramName(scratchFolder).c_str());
    snprintf(tempFolder, sizeof tempFolder, "%s", ProgramName(scratchFolder + "/temp").c_str());
    SetShellAutomation(true);
}

// Forgets the recorded message boxes, so a long run does not grow without bound.
inline void ForgetMessageBoxes()
{
    ResetShellAutomation();
    SetShellAutomation(true);
}

inline void WriteWhole(const std::string& path, const void* data, size_t size)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        abort();
    const char* at = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = write(fd, at, size);
        if (n <= 0)
            abort();
        at += n;
        size -= static_cast<size_t>(n);
    }
    close(fd);
}

inline std::string ReadWhole(const std::string& path)
{
    std::string out;
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return out;
    char buffer[65536];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        out.append(buffer, static_cast<size_t>(n));
    close(fd);
    return out;
}

}  // namespace fuzz
