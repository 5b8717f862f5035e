// Image lists and icons loaded at a chosen size: the pictures the tree view and the list
// view draw beside their items, and the picture dragged over a window.
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPointer>

#include <map>
#include <memory>
#include <vector>

#include "platform/resources/icons.h"
#include "platform/controls/imagelist_internal.h"
#include "platform/windows/qt_internal.h"
#include "platform/windows/window_internal.h"

// The handle callers hold is the address of this object. A picture's position in the vector is its
// image index, and pictures are only appended or replaced, so an index stays good until the list
// is destroyed.
struct IMAGELIST__ {
    int width = 0;
    int height = 0;
    int grow = 0;
    std::vector<QIcon> pictures;
};

namespace {

// Owns the lists, keyed by their own address, so erasing an entry frees the list.
std::map<HIMAGELIST, std::unique_ptr<IMAGELIST__>>& Lists()
{
    static std::map<HIMAGELIST, std::unique_ptr<IMAGELIST__>> lists;
    return lists;
}

// Looks the handle up instead of dereferencing it, so a null or unknown one ends in
// ERROR_INVALID_PARAMETER. The pointer returned is good until ImageList_Destroy.
IMAGELIST__* FindList(HIMAGELIST list)
{
    auto found = Lists().find(list);
    if (found == Lists().end()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return found->second.get();
}

// LoadImageA's icons, each its picture at the size asked for; their handles lie apart from LoadIconA's shared ones.
constexpr uintptr_t SizedIconBase = 0x1D000000;
// Raised by 4 before each use, so the first handle is 0x1D000004; destroying an icon does not give
// its number back.
uintptr_t nextSizedIcon = SizedIconBase;

std::map<HICON, QImage>& SizedIcons()
{
    static std::map<HICON, QImage> icons;
    return icons;
}

// The picture of an icon handle at size x size, or a null image for an unknown handle.
QImage IconPicture(HICON icon, int width, int height)
{
    auto sized = SizedIcons().find(icon);
    QImage picture;
    if (sized != SizedIcons().end()) {
        picture = sized->second;
    } else {
        QIcon shared = IconFromHandle(icon);
        if (shared.isNull())
            return QImage();
        picture = shared.pixmap(QSize(width, height)).toImage();
    }
    if (picture.isNull())
        return picture;
    // QIcon may hand back a smaller pixmap than asked for, and a sized icon keeps the size it was
    // loaded at. The stretch ignores proportions: 16x16 asked for at 32x16 comes out twice as
    // wide.
    if (picture.width() != width || picture.height() != height)
        picture = picture.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return picture;
}

// The one image drag: its picture and hot spot, and the picture shown over the window it
// entered.
struct ImageDrag {
    bool running = false;
    QPixmap picture;
    QPoint hotSpot;
    // Kept apart from the label, so a hide requested before a window is entered still holds on
    // entry.
    bool show = true;
    HWND lock = nullptr;
    // The label is a child of the entered window's widget and dies with it; QPointer then turns
    // null instead of dangling.
    QPointer<QLabel> shown;
};

ImageDrag& Drag()
{
    static ImageDrag drag;
    return drag;
}

// Takes the picture off the window but leaves the drag running, so it can enter another window.
void RemoveShownPicture()
{
    ImageDrag& drag = Drag();
    delete drag.shown.data();
    drag.lock = nullptr;
}

}  // namespace

HIMAGELIST CreateImageListFromPicture(const QImage& picture)
{
    if (picture.isNull())
        return nullptr;
    HIMAGELIST list = ImageList_Create(picture.width(), picture.height(), ILC_MASK | ILC_COLOR32, 1, 0);
    if (list)
        Lists()[list]->pictures.push_back(QIcon(QPixmap::fromImage(picture)));
    return list;
}

BOOL WINAPI ImageList_BeginDrag(HIMAGELIST list, int index, int hotSpotX, int hotSpotY)
{
    IMAGELIST__* found = FindList(list);
    if (!found)
        return FALSE;
    // Checked before the running drag is ended, so a refused call leaves that drag untouched.
    if (index < 0 || index >= static_cast<int>(found->pictures.size())) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ImageList_EndDrag();
    ImageDrag& drag = Drag();
    // Drawn see-through, as a dragged picture is on a desktop, so what lies under it shows.
    QPixmap picture = found->pictures[static_cast<size_t>(index)].pixmap(QSize(found->width, found->height));
    QPixmap faded(picture.size());
    // A new QPixmap has undefined content until it is filled.
    faded.fill(Qt::transparent);
    QPainter painter(&faded);
    painter.setOpacity(0.6);
    painter.drawPixmap(0, 0, picture);
    painter.end();
    drag.running = true;
    drag.picture = faded;
    drag.hotSpot = QPoint(hotSpotX, hotSpotY);
    drag.show = true;
    return TRUE;
}

BOOL WINAPI ImageList_DragEnter(HWND lock, int x, int y)
{
    ImageDrag& drag = Drag();
    if (!drag.running)
        return FALSE;
    if (!lock) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    WindowObject* object = FindWindowObject(lock);
    if (!object)
        return FALSE;
    // Only one label exists at a time: entering a second window takes the picture off the first.
    RemoveShownPicture();
    auto* label = new QLabel(object->widget);
    // Without this the label under the pointer would take the mouse input meant for the window.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setPixmap(drag.picture);
    label->resize(drag.picture.size());
    drag.shown = label;
    drag.lock = lock;
    // Moves the label only because shown and lock are already set above.
    ImageList_DragMove(x, y);
    label->setVisible(drag.show);
    label->raise();
    NoteQtWorkPending();
    return TRUE;
}

BOOL WINAPI ImageList_DragMove(int x, int y)
{
    ImageDrag& drag = Drag();
    if (!drag.running)
        return FALSE;
    if (drag.shown && IsWindow(drag.lock)) {
        // The hot spot stays under the pointer: at (100, 50) with hot spot (8, 8) the label's
        // corner goes to (92, 42).
        drag.shown->move(QPoint(x, y) - drag.hotSpot);
        NoteQtWorkPending();
    }
    return TRUE;
}

BOOL WINAPI ImageList_DragLeave(HWND)
{
    if (!Drag().running)
        return FALSE;
    RemoveShownPicture();
    NoteQtWorkPending();
    return TRUE;
}

BOOL WINAPI ImageList_DragShowNolock(BOOL show)
{
    ImageDrag& drag = Drag();
    if (!drag.running)
        return FALSE;
    drag.show = show != FALSE;
    if (drag.shown)
        drag.shown->setVisible(drag.show);
    NoteQtWorkPending();
    return TRUE;
}

void WINAPI ImageList_EndDrag()
{
    ImageDrag& drag = Drag();
    if (!drag.running)
        return;
    // Must come before the reset, which would clear the pointer without deleting the label and
    // leave the picture on the window.
    RemoveShownPicture();
    drag = ImageDrag{};
    NoteQtWorkPending();
}

bool IsImageList(HIMAGELIST list)
{
    return Lists().count(list) != 0;
}

// Returns a null icon for an unknown list or index and, unlike FindList, leaves the last error
// alone.
QIcon ImageListIcon(HIMAGELIST list, int index)
{
    auto found = Lists().find(list);
    if (found == Lists().end() || index < 0 ||
        index >= static_cast<int>(found->second->pictures.size()))
        return QIcon();
    return found->second->pictures[static_cast<size_t>(index)];
}

QSize ImageListIconSize(HIMAGELIST list)
{
    auto found = Lists().find(list);
    if (found == Lists().end())
        return QSize();
    return QSize(found->second->width, found->second->height);
}

HIMAGELIST WINAPI ImageList_Create(int cx, int cy, UINT, int initial, int grow)
{
    if (cx < 1 || cy < 1 || initial < 0 || grow < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto list = std::make_unique<IMAGELIST__>();
    list->width = cx;
    list->height = cy;
    list->grow = grow;
    // Only reserves room; a new list counts 0 pictures whatever initial says.
    list->pictures.reserve(static_cast<size_t>(initial));
    // Taken before the move, after which list is null.
    HIMAGELIST handle = list.get();
    Lists()[handle] = std::move(list);
    return handle;
}

// A running drag survives this, since it holds its own faded copy of the picture.
BOOL WINAPI ImageList_Destroy(HIMAGELIST list)
{
    if (!FindList(list))
        return FALSE;
    Lists().erase(list);
    return TRUE;
}

// 0 stands for an empty list and an unknown one alike; only the latter sets the last error.
int WINAPI ImageList_GetImageCount(HIMAGELIST list)
{
    IMAGELIST__* found = FindList(list);
    return found ? static_cast<int>(found->pictures.size()) : 0;
}

// Index -1 appends and returns the new index: with 3 pictures already there, 3. The list stores
// its own picture, so the icon may be destroyed afterwards.
int WINAPI ImageList_ReplaceIcon(HIMAGELIST list, int index, HICON icon)
{
    IMAGELIST__* found = FindList(list);
    if (!found)
        return -1;
    int count = static_cast<int>(found->pictures.size());
    if (index < -1 || index >= count) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    // Pixmaps need a running Qt application, so this precedes the first one made.
    EnsureQtApplication();
    QImage picture = IconPicture(icon, found->width, found->height);
    if (picture.isNull()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    QIcon shown(QPixmap::fromImage(picture));
    if (index == -1) {
        found->pictures.push_back(shown);
        return count;
    }
    found->pictures[static_cast<size_t>(index)] = shown;
    return index;
}

HANDLE WINAPI LoadImageA(HINSTANCE, LPCSTR name, UINT type, int cx, int cy, UINT)
{
    if (type != IMAGE_ICON) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    if (!name || !IS_INTRESOURCE(name) || cx < 0 || cy < 0) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    // Size 0: the large icon size, which is also the first picture of our resources.
    if (cx == 0)
        cx = 32;
    // A zero height follows the width, already defaulted: 0 by 0 gives 32x32, 16 by 0 gives 16x16.
    if (cy == 0)
        cy = cx;
    EnsureQtApplication();
    int number = static_cast<int>(reinterpret_cast<uintptr_t>(name));
    QImage picture = IconImage(number, cx);
    if (picture.isNull()) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    // The picture was fetched by width alone, so a differing height is reached by stretching.
    if (cy != cx)
        picture = picture.scaled(cx, cy, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    nextSizedIcon += 4;
    auto handle = reinterpret_cast<HICON>(nextSizedIcon);
    SizedIcons()[handle] = picture;
    return handle;
}

// Frees only icons made by LoadImageA; a shared one reports success and stays usable.
BOOL WINAPI DestroyIcon(HICON icon)
{
    auto sized = SizedIcons().find(icon);
    if (sized != SizedIcons().end()) {
        SizedIcons().erase(sized);
        return TRUE;
    }
    if (!IconFromHandle(icon).isNull())
        return TRUE;  // a shared icon of LoadIconA stays
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}
