// The stand-in engine's own controls (vbmp3_standin.c), found in the copy the player loaded from
// `folder`: the test configures what it answers and reads back the calls it was given.
#pragma once

#include "vbmp3.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <dlfcn.h>

struct StandinEngine {
    const char* (*calls)() = nullptr;
    void (*clear)() = nullptr;
    void (*set)(std::int32_t state, std::int32_t seconds, std::int32_t total) = nullptr;
    void (*reportTag)(const ::TagInfo*) = nullptr;
    void (*setLyrics)(const ::LyricsLines*) = nullptr;
    int (*written)(::TagInfo*, const char**, std::int32_t*, std::int32_t*) = nullptr;

    // True when the engine in `folder` is loaded and is the stand-in.
    bool bind(const QString& folder)
    {
        void* h = dlopen(QString(folder + QStringLiteral("libvbmp3.so")).toUtf8().constData(),
                         RTLD_NOW | RTLD_NOLOAD);
        if (!h)
            return false;
        calls = reinterpret_cast<decltype(calls)>(dlsym(h, "vbmp3_standin_calls"));
        clear = reinterpret_cast<decltype(clear)>(dlsym(h, "vbmp3_standin_clear"));
        set = reinterpret_cast<decltype(set)>(dlsym(h, "vbmp3_standin_set"));
        reportTag = reinterpret_cast<decltype(reportTag)>(dlsym(h, "vbmp3_standin_report_tag"));
        setLyrics = reinterpret_cast<decltype(setLyrics)>(dlsym(h, "vbmp3_standin_set_lyrics"));
        written = reinterpret_cast<decltype(written)>(dlsym(h, "vbmp3_standin_written"));
        return calls && clear && set && reportTag && setLyrics && written;
    }
    // The calls since the last take, one a line.
    QStringList take()
    {
        const QStringList list = QString::fromUtf8(calls()).split(u'\n', Qt::SkipEmptyParts);
        clear();
        return list;
    }
};
