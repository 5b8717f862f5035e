// Resource files built into the program (the dialog script, the icon pictures), by their
// name relative to resources/, e.g. "tomelog.rc" or "icons/icon101.xpm".
#pragma once

#include <cstddef>

struct EmbeddedResource {
    const char* name;            // "tomelog.rc", "icons/icon104.xpm", ...
    const unsigned char* bytes;  // the file's bytes, followed by one zero byte not counted
    std::size_t size;            // the file's size in bytes
};

// The table of built-in resources, ended by an entry whose name is null (generated).
extern const EmbeddedResource kEmbeddedResources[];

// The built-in resource of that name (exact, case-sensitive), or null when there is none.
const EmbeddedResource* FindEmbeddedResource(const char* name);
