// The icon pictures: hand-drawn XPM files from resources/icons/, built into the program.
#include "platform/resources/icons.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "platform/resources/embedded_resources.h"

namespace {

// The drawn picture of that name ("icons/icon104.xpm"), or a null image.
QImage LoadDrawn(const std::string& name) {
    const EmbeddedResource* file = FindEmbeddedResource(name.c_str());
    QImage image;
    if (file == nullptr ||
        !image.loadFromData(file->bytes, static_cast<int>(file->size), "XPM")) {
        return QImage();
    }
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace

QImage IconImage(int id, int size) {
    if (size < 1) return QImage();
    static std::mutex lock;
    static std::map<std::pair<int, int>, QImage> cache;
    std::lock_guard<std::mutex> guard(lock);
    auto known = cache.find({id, size});
    if (known != cache.end()) return known->second;

    const std::string base = "icons/icon" + std::to_string(id);
    QImage small = LoadDrawn(base + ".xpm");
    QImage large = LoadDrawn(base + "_32.xpm");
    QImage result;
    if (size == 16 && !small.isNull()) {
        result = small;
    } else if (size == 32 && !large.isNull()) {
        result = large;
    } else {
        // Pixel art scales best from the nearer drawn size: by whole steps without smoothing
        // when growing, smoothed when shrinking.
        QImage from = (!large.isNull() && (size > 16 || small.isNull())) ? large : small;
        if (!from.isNull()) {
            Qt::TransformationMode mode = size >= from.width() && size % from.width() == 0
                                              ? Qt::FastTransformation
                                              : Qt::SmoothTransformation;
            result = from.scaled(size, size, Qt::IgnoreAspectRatio, mode)
                         .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        }
    }
    cache[{id, size}] = result;
    return result;
}
