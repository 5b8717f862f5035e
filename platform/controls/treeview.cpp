// The tree view control (WC_TREEVIEW) over a Qt tree widget: items and their handles,
// selection, expansion, sorting, label editing, drag start, hit tests, drop highlight and
// insert mark, and the notifications its dialog receives.
#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>

#include <algorithm>
#include <cstring>
#include <deque>
#include <unordered_map>
#include <vector>

#include "platform/automation_treeview.h"
#include "platform/text/codepage.h"
#include "platform/controls/imagelist_internal.h"
#include "platform/windows/window_internal.h"

namespace {

class TreeView;

// The label editor takes at most this many bytes, the size of the program's text buffers.
constexpr int LabelTextLimit = MAX_PATH - 1;

// Messages the control posts to itself, so that what the user does reaches the dialog
// from the message loop, never from inside Qt's own event handling (private range of a
// window class, below WM_APP).
constexpr UINT PostedNotification = WM_USER + 0x3F01;  // send the oldest pending notification
constexpr UINT PostedBeginEdit = WM_USER + 0x3F02;     // a slow second click: edit the caret
constexpr UINT PostedEndEdit = WM_USER + 0x3F03;       // the editor lost the focus: keep the text
constexpr UINT PostedDragInput = WM_USER + 0x3F04;     // a move or release after a drag start

uintptr_t nextItemHandle = 0x00500000;

// The control's own alphabetical order: by text ignoring case, then by the text itself.
bool TextBefore(const QString& a, const QString& b)
{
    int folded = a.compare(b, Qt::CaseInsensitive);
    return folded != 0 ? folded < 0 : a < b;
}

// One item: its handle, CP932 text, images and parameter. Its picture is looked up in the
// tree's image list whenever it is drawn, so a new or destroyed list shows at once.
class Item : public QTreeWidgetItem {
public:
    Item(TreeView* tree, const std::string& text);
    ~Item() override;

    // The text is kept here rather than in Qt's item data, which takes blocks of its own
    // for every item; data() gives it to Qt.
    void SetText(const std::string& text)
    {
        cp932 = text;
        shown = WindowTextToQString(text);
        emitDataChanged();
    }
    void ImagesChanged() { emitDataChanged(); }
    QVariant data(int column, int role) const override;
    bool operator<(const QTreeWidgetItem& other) const override
    {
        return TextBefore(shown, static_cast<const Item&>(other).shown);
    }

    TreeView* tree;
    HTREEITEM handle;
    std::string cp932;
    QString shown;  // cp932 as the widget shows it
    int image = 0;
    int selectedImage = 0;
    LPARAM param = 0;
    bool expandedOnce = false;
};

// Draws the drop highlight as the selection is drawn, and the selected item plain meanwhile.
class DropHighlightDelegate : public QStyledItemDelegate {
public:
    explicit DropHighlightDelegate(TreeView* tree);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    TreeView* tree_;
};

class TreeView : public QTreeWidget {
public:
    TreeView(WindowObject* object, QWidget* parent) : QTreeWidget(parent), style_(object->style)
    {
        setColumnCount(1);
        setHeaderHidden(true);
        // Win32 gives top-level items buttons and lines only with TVS_LINESATROOT.
        setRootIsDecorated((object->style & TVS_LINESATROOT) && (object->style & TVS_HASBUTTONS));
        setItemsExpandable(true);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setSelectionMode(QAbstractItemView::SingleSelection);
        setUniformRowHeights(true);
        setIconSize(QSize(16, 16));
        setExpandsOnDoubleClick(true);
        bool border = (object->style & WS_BORDER) || (object->exStyle & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE));
        setFrameShape(border ? QFrame::StyledPanel : QFrame::NoFrame);
        connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* now, QTreeWidgetItem*) {
            if (quiet_ == 0)
                UserSelected(static_cast<Item*>(now), byMouse_ ? TVC_BYMOUSE : TVC_BYKEYBOARD);
        });
        connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
            if (quiet_ == 0)
                QueueExpanded(static_cast<Item*>(item), TVE_EXPAND);
        });
        connect(this, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) {
            if (quiet_ == 0)
                QueueExpanded(static_cast<Item*>(item), TVE_COLLAPSE);
        });
        slowClick_.setSingleShot(true);
        connect(&slowClick_, &QTimer::timeout, this, [this]() { PostToSelf(PostedBeginEdit); });
        setItemDelegate(new DropHighlightDelegate(this));
    }
    ~TreeView() override
    {
        // Items leave the handle table as they go, while it still exists.
        ++quiet_;
        for (const PendingChild& child : pendingChildren_)
            delete child.item;
        pendingChildren_.clear();
        DeleteAllItems();
    }

    LRESULT Message(UINT message, WPARAM wParam, LPARAM lParam, bool* handled);
    // Gives Qt the items inserted last under items it shows (see Insert), so that its
    // rows, positions and expansion describe every item.
    void AttachPendingChildren();
    Item* Find(HTREEITEM handle) const
    {
        auto found = items_.find(handle);
        return found == items_.end() ? nullptr : found->second;
    }
    HIMAGELIST imageList = nullptr;
    std::unordered_map<HTREEITEM, Item*> items_;

    Item* Caret() const { return static_cast<Item*>(currentItem()); }
    // The drop highlight and the insert mark (null for none); an item going clears them.
    HTREEITEM dropHighlight = nullptr;
    HTREEITEM insertMark = nullptr;
    bool insertMarkAfter = false;
    bool HasDropHighlight() const { return Find(dropHighlight) != nullptr; }
    bool IsDropHighlight(const QModelIndex& index) const
    {
        Item* drop = Find(dropHighlight);
        return drop && itemFromIndex(index) == drop;
    }
    // While an item is drop-highlighted the selected one is drawn plain, as on Windows: Qt's
    // selection is emptied meanwhile (the caret stays) and given back afterwards.
    void SetDropHighlight(Item* item)
    {
        dropHighlight = item ? item->handle : nullptr;
        ++quiet_;
        if (item && !selectionHidden_) {
            clearSelection();
            selectionHidden_ = true;
        } else if (!item && selectionHidden_) {
            if (Caret())
                Caret()->setSelected(true);
            selectionHidden_ = false;
        }
        --quiet_;
        viewport()->update();
    }
    void ItemGone(HTREEITEM handle)
    {
        if (clearing_)
            return;  // DeleteAllItems forgets them all at once
        items_.erase(handle);
        if (dropHighlight == handle)
            dropHighlight = nullptr;
        if (insertMark == handle)
            insertMark = nullptr;
    }
    // Every item goes, and the handle table with them in one step.
    void DeleteAllItems()
    {
        clearing_ = true;
        clear();
        clearing_ = false;
        items_.clear();
        dropHighlight = nullptr;
        insertMark = nullptr;
    }
    bool Editing() const { return editor_ != nullptr; }
    QLineEdit* Editor() const { return editor_; }
    LRESULT BeginEdit(Item* item);
    BOOL EndEdit(bool cancel);
    bool Select(Item* item, UINT action);

protected:
    // Whatever Qt does next (layout, painting, input, timers) sees every item.
    bool event(QEvent* event) override
    {
        AttachPendingChildren();
        return QTreeWidget::event(event);
    }
    bool viewportEvent(QEvent* event) override
    {
        AttachPendingChildren();
        return QTreeWidget::viewportEvent(event);
    }
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;
    void focusInEvent(QFocusEvent* event) override
    {
        // Qt makes the first item current when a view without one gains the focus; a
        // Win32 tree keeps having no selection.
        ++quiet_;
        QTreeWidget::focusInEvent(event);
        if (!Find(caret_) && currentItem()) {
            setCurrentItem(nullptr);
            clearSelection();
        }
        --quiet_;
        TellFocus(NM_SETFOCUS);
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        QTreeWidget::focusOutEvent(event);
        TellFocus(NM_KILLFOCUS);
    }

private:
    struct Pending {
        UINT code;
        NMTREEVIEWA info;
    };

    // The control's window while it is registered; null once its dialog is being torn down
    // (the widget outlives its window object for a moment then).
    WindowObject* Object() const
    {
        WindowObject* object = WindowFromWidget(this);
        return object && object->widget == this ? object : nullptr;
    }
    void PostToSelf(UINT message)
    {
        if (WindowObject* object = Object()) {
            PostInternal(object->handle, message, 0, 0);
            NoteQtWorkPending();
        }
    }
    void Queue(UINT code, const NMTREEVIEWA& info)
    {
        if (!Object())
            return;
        pending_.push_back(Pending{code, info});
        PostToSelf(PostedNotification);
    }
    // Focus changes are told at once, as Windows sends them with WM_SETFOCUS and
    // WM_KILLFOCUS: what the parent does about them (hot keys) must be in place before the
    // next key reaches whatever took the focus (a message box's Enter).
    void TellFocus(UINT code)
    {
        NMHDR header{};
        SendNotification(code, &header);
    }
    void QueueExpanded(Item* item, UINT action)
    {
        NMTREEVIEWA info{};
        info.action = action;
        Describe(item, &info.itemNew);
        item->expandedOnce = true;
        Queue(TVN_ITEMEXPANDED, info);
    }
    void UserSelected(Item* now, UINT action)
    {
        NMTREEVIEWA info{};
        info.action = action;
        Describe(Find(caret_), &info.itemOld);
        Describe(now, &info.itemNew);
        caret_ = now ? now->handle : nullptr;
        Queue(TVN_SELCHANGED, info);
    }
    LRESULT SendNotification(UINT code, NMHDR* header)
    {
        WindowObject* object = Object();
        if (!object || !object->dialog)
            return 0;
        header->hwndFrom = object->handle;
        header->idFrom = static_cast<UINT_PTR>(object->id);
        header->code = code;
        return SendMessageA(object->dialog->handle, WM_NOTIFY, static_cast<WPARAM>(object->id),
                            reinterpret_cast<LPARAM>(header));
    }
    void Describe(const Item* item, TVITEMA* out) const
    {
        *out = TVITEMA{};
        if (!item)
            return;
        out->mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
        out->hItem = item->handle;
        out->state = StateOf(item);
        out->stateMask = TVIS_SELECTED | TVIS_EXPANDED;
        out->lParam = item->param;
        out->iImage = item->image;
        out->iSelectedImage = item->selectedImage;
    }
    UINT StateOf(const Item* item) const
    {
        UINT state = 0;
        if (item == currentItem())
            state |= TVIS_SELECTED;
        if (item->childCount() > 0 && item->isExpanded())
            state |= TVIS_EXPANDED;
        if (item->handle == dropHighlight)
            state |= TVIS_DROPHILITED;
        return state;
    }
    QTreeWidgetItem* ParentOf(HTREEITEM handle) const
    {
        if (!handle || handle == TVI_ROOT)
            return invisibleRootItem();
        return Find(handle);
    }
    bool OnBranch(const QPoint& position, QTreeWidgetItem* item) const
    {
        return position.x() < visualItemRect(item).left();
    }

    LRESULT Insert(const TVINSERTSTRUCTA* insert);
    BOOL Delete(HTREEITEM handle);
    BOOL Expand(UINT action, Item* item, bool tellAlways);
    BOOL GetItem(TVITEMA* item) const;
    BOOL SetItem(const TVITEMA* item);
    LRESULT NextItem(UINT code, HTREEITEM handle) const;
    LRESULT HitTest(TVHITTESTINFO* info) const;
    BOOL ItemRect(BOOL labelOnly, RECT* rect) const;
    LRESULT CreateDragImage(Item* item) const;
    QStyleOptionViewItem ItemOption(Item* item) const;
    QRect LabelRect(Item* item) const;
    bool Shown(const QTreeWidgetItem* item) const;
    void ForwardDragInput(UINT message, const QMouseEvent* event);
    BOOL SortChildren(HTREEITEM handle, bool recurse);
    void ShowAncestors(Item* item);
    LRESULT SetImageList(WPARAM which, HIMAGELIST list);
    BOOL SelectItem(WPARAM how, HTREEITEM handle);
    BOOL SetInsertMark(HTREEITEM handle, bool after);
    void SendPostedNotification();

    // Items appended last under an item that Qt shows, in insertion order, not yet given
    // to Qt: Qt tells its views of every insertion into a shown item one by one, which
    // costs more than the item itself, so the appended run is handed over in one step.
    // An item inserted under a pending one goes straight into it, outside Qt's views.
    struct PendingChild {
        QTreeWidgetItem* parent;
        Item* item;
    };
    std::vector<PendingChild> pendingChildren_;

    bool clearing_ = false;  // while DeleteAllItems runs
    DWORD style_;
    bool selectionHidden_ = false;  // for the drop highlight
    HTREEITEM caret_ = nullptr;  // the item the dialog last heard was selected
    int quiet_ = 0;              // > 0 while the control itself changes Qt's state
    bool byMouse_ = false;
    std::deque<Pending> pending_;
    // The label editor and the item it edits.
    QPointer<QLineEdit> editor_;
    HTREEITEM edited_ = nullptr;
    // A press on an item: where, so a move past the drag distance starts a drag.
    HTREEITEM pressed_ = nullptr;
    QPoint pressPosition_;
    bool pressWasOnCaret_ = false;
    bool dragging_ = false;
    QTimer slowClick_;
};

Item::Item(TreeView* owner, const std::string& text) : tree(owner)
{
    nextItemHandle += 8;
    handle = reinterpret_cast<HTREEITEM>(nextItemHandle);
    tree->items_[handle] = this;
    SetText(text);
}

Item::~Item()
{
    tree->ItemGone(handle);
}

QVariant Item::data(int column, int role) const
{
    if ((role == Qt::DisplayRole || role == Qt::EditRole) && column == 0)
        return shown;
    if (role == Qt::DecorationRole && column == 0) {
        QIcon icon = ImageListIcon(tree->imageList, isSelected() ? selectedImage : image);
        return icon.isNull() ? QVariant() : QVariant(icon);
    }
    return QTreeWidgetItem::data(column, role);
}

DropHighlightDelegate::DropHighlightDelegate(TreeView* tree) : QStyledItemDelegate(tree), tree_(tree) {}

void DropHighlightDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem shown = option;
    if (tree_->IsDropHighlight(index)) {
        shown.state |= QStyle::State_Selected | QStyle::State_Active;
        shown.palette.setCurrentColorGroup(QPalette::Active);
    }
    QStyledItemDelegate::paint(painter, shown, index);
}

// Messages ------------------------------------------------------------------------------

LRESULT TreeView::Insert(const TVINSERTSTRUCTA* insert)
{
    if (!insert) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    QTreeWidgetItem* parent = ParentOf(insert->hParent);
    const TVITEMA& fields = insert->item;
    if (!parent || (fields.mask & (TVIF_STATE | TVIF_CHILDREN)) ||
        ((fields.mask & TVIF_TEXT) && fields.pszText == reinterpret_cast<LPSTR>(-1))) {
        // Unknown parent; or item states, child counts and text callbacks, which we do not keep.
        SetLastError(parent ? ERROR_NOT_SUPPORTED : ERROR_INVALID_PARAMETER);
        return 0;
    }
    HTREEITEM after = insert->hInsertAfter;
    bool last = after == TVI_LAST || !after;
    if (!last)
        AttachPendingChildren();  // the position depends on every child being in place
    int position = parent->childCount();
    std::string text = (fields.mask & TVIF_TEXT) && fields.pszText ? fields.pszText : "";
    if (after == TVI_FIRST) {
        position = 0;
    } else if (after == TVI_SORT) {
        QString shown = WindowTextToQString(text);
        position = 0;
        while (position < parent->childCount() && !TextBefore(shown, static_cast<Item*>(parent->child(position))->shown))
            ++position;
    } else if (after != TVI_LAST && after) {
        Item* previous = Find(after);
        int index = previous ? parent->indexOfChild(previous) : -1;
        if (index < 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        position = index + 1;
    }
    auto* item = new Item(this, text);
    if (fields.mask & TVIF_IMAGE)
        item->image = fields.iImage;
    if (fields.mask & TVIF_SELECTEDIMAGE)
        item->selectedImage = fields.iSelectedImage;
    if (fields.mask & TVIF_PARAM)
        item->param = fields.lParam;
    if (last && parent->treeWidget()) {
        pendingChildren_.push_back(PendingChild{parent, item});
        return reinterpret_cast<LRESULT>(item->handle);
    }
    ++quiet_;
    parent->insertChild(position, item);
    --quiet_;
    return reinterpret_cast<LRESULT>(item->handle);
}

void TreeView::AttachPendingChildren()
{
    if (pendingChildren_.empty())
        return;
    std::vector<PendingChild> pending;
    pending.swap(pendingChildren_);
    ++quiet_;
    for (size_t first = 0; first < pending.size();) {
        QTreeWidgetItem* parent = pending[first].parent;
        QList<QTreeWidgetItem*> run;
        size_t next = first;
        for (; next < pending.size() && pending[next].parent == parent; ++next)
            run.append(pending[next].item);
        parent->addChildren(run);
        first = next;
    }
    --quiet_;
}

BOOL TreeView::Delete(HTREEITEM handle)
{
    bool all = !handle || handle == TVI_ROOT;
    Item* item = all ? nullptr : Find(handle);
    if (!all && !item) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // An edit of an item that goes away is cancelled first, as Win32 does.
    if (Editing()) {
        Item* edited = Find(edited_);
        bool inside = all;
        for (QTreeWidgetItem* up = edited; up && !inside; up = up->parent())
            inside = up == item;
        if (inside)
            EndEdit(true);
    }
    // Deleting the selected item (or an ancestor of it) leaves nothing selected, and the
    // dialog hears of it like any other selection change.
    Item* caret = Find(caret_);
    bool caretGoes = caret && all;
    for (QTreeWidgetItem* up = caret; up && !caretGoes; up = up->parent())
        caretGoes = up == item;
    NMTREEVIEWA change{};
    if (caretGoes) {
        Describe(caret, &change.itemOld);
        ++quiet_;
        setCurrentItem(nullptr);
        clearSelection();
        --quiet_;
        caret_ = nullptr;
    }
    ++quiet_;
    if (all)
        DeleteAllItems();
    else
        delete item;
    --quiet_;
    if (caretGoes) {
        change.action = TVC_UNKNOWN;
        SendNotification(TVN_SELCHANGED, &change.hdr);
    }
    return TRUE;
}

BOOL TreeView::Expand(UINT action, Item* item, bool tellAlways)
{
    if (!item) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (action == 0 || (action & ~TVE_TOGGLE)) {  // TVE_COLLAPSERESET and partial expansion: not kept
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    if (item->childCount() == 0)
        return FALSE;  // nothing to expand or collapse: a failure, as Win32 counts it
    bool expand = action == TVE_TOGGLE ? !item->isExpanded() : action == TVE_EXPAND;
    if (expand == item->isExpanded())
        return expand ? TRUE : FALSE;
    ++quiet_;
    item->setExpanded(expand);
    --quiet_;
    // Win32 tells the parent of a TVM_EXPAND only until the item has been expanded once;
    // an expansion the parent did not ask for (to show a selected item) is always told.
    if (tellAlways || !item->expandedOnce) {
        item->expandedOnce = true;
        NMTREEVIEWA info{};
        info.action = expand ? TVE_EXPAND : TVE_COLLAPSE;
        Describe(item, &info.itemNew);
        SendNotification(TVN_ITEMEXPANDED, &info.hdr);
    }
    return TRUE;
}

// Selecting an item shows it: its collapsed ancestors are expanded, outermost first.
void TreeView::ShowAncestors(Item* item)
{
    std::vector<HTREEITEM> closed;
    for (QTreeWidgetItem* up = item->parent(); up; up = up->parent())
        if (!up->isExpanded())
            closed.push_back(static_cast<Item*>(up)->handle);
    for (auto it = closed.rbegin(); it != closed.rend(); ++it)
        if (Item* ancestor = Find(*it))  // the parent may delete items while it is told
            Expand(TVE_EXPAND, ancestor, true);
}

bool TreeView::Select(Item* item, UINT action)
{
    if (item) {
        HTREEITEM handle = item->handle;
        ShowAncestors(item);
        if (!Find(handle))
            return false;  // the parent deleted it while told of an expansion
    }
    if (Find(caret_) == item && Caret() == item)
        return true;
    NMTREEVIEWA change{};
    change.action = action;
    Describe(Find(caret_), &change.itemOld);
    ++quiet_;
    if (item) {
        setCurrentItem(item);
        scrollToItem(item);
    } else {
        setCurrentItem(nullptr);
        clearSelection();
    }
    --quiet_;
    caret_ = item ? item->handle : nullptr;
    Describe(item, &change.itemNew);
    SendNotification(TVN_SELCHANGED, &change.hdr);
    return true;
}

BOOL TreeView::GetItem(TVITEMA* out) const
{
    Item* item = out ? Find(out->hItem) : nullptr;
    if (!item) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (out->mask & TVIF_TEXT) {
        if (out->pszText && out->cchTextMax > 0) {
            size_t count = std::min(item->cp932.size(), static_cast<size_t>(out->cchTextMax - 1));
            std::memcpy(out->pszText, item->cp932.data(), count);
            out->pszText[count] = 0;
        }
    }
    if (out->mask & TVIF_IMAGE)
        out->iImage = item->image;
    if (out->mask & TVIF_SELECTEDIMAGE)
        out->iSelectedImage = item->selectedImage;
    if (out->mask & TVIF_PARAM)
        out->lParam = item->param;
    if (out->mask & TVIF_STATE)
        out->state = StateOf(item) & out->stateMask;
    if (out->mask & TVIF_CHILDREN)
        out->cChildren = item->childCount() > 0 ? 1 : 0;
    return TRUE;
}

BOOL TreeView::SetItem(const TVITEMA* fields)
{
    Item* item = fields ? Find(fields->hItem) : nullptr;
    if (!item) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if ((fields->mask & TVIF_CHILDREN) || ((fields->mask & TVIF_STATE) && fields->stateMask) ||
        ((fields->mask & TVIF_TEXT) && fields->pszText == reinterpret_cast<LPSTR>(-1))) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    if (fields->mask & TVIF_TEXT)
        item->SetText(fields->pszText ? fields->pszText : "");
    if (fields->mask & TVIF_IMAGE)
        item->image = fields->iImage;
    if (fields->mask & TVIF_SELECTEDIMAGE)
        item->selectedImage = fields->iSelectedImage;
    if (fields->mask & TVIF_PARAM)
        item->param = fields->lParam;
    if (fields->mask & (TVIF_IMAGE | TVIF_SELECTEDIMAGE))
        item->ImagesChanged();
    return TRUE;
}

LRESULT TreeView::NextItem(UINT code, HTREEITEM handle) const
{
    auto result = [](QTreeWidgetItem* item) {
        return item ? reinterpret_cast<LRESULT>(static_cast<Item*>(item)->handle) : 0;
    };
    switch (code) {
    case TVGN_ROOT:
        return result(topLevelItemCount() > 0 ? topLevelItem(0) : nullptr);
    case TVGN_CARET:
        return result(Find(caret_));
    case TVGN_DROPHILITE:
        return result(Find(dropHighlight));
    case TVGN_FIRSTVISIBLE:
        return result(itemAt(0, 0));
    case TVGN_LASTVISIBLE: {
        QTreeWidgetItem* last = topLevelItemCount() > 0 ? topLevelItem(topLevelItemCount() - 1) : nullptr;
        while (last && last->isExpanded() && last->childCount() > 0)
            last = last->child(last->childCount() - 1);
        return result(last);
    }
    default:
        break;
    }
    if (code == TVGN_CHILD && !handle)
        return result(topLevelItemCount() > 0 ? topLevelItem(0) : nullptr);
    Item* item = Find(handle);
    if (!item) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    QTreeWidgetItem* parent = item->parent() ? item->parent() : invisibleRootItem();
    int index = parent->indexOfChild(item);
    switch (code) {
    case TVGN_NEXT:
        return result(index + 1 < parent->childCount() ? parent->child(index + 1) : nullptr);
    case TVGN_PREVIOUS:
        return result(index > 0 ? parent->child(index - 1) : nullptr);
    case TVGN_PARENT:
        return result(item->parent());
    case TVGN_CHILD:
        return result(item->childCount() > 0 ? item->child(0) : nullptr);
    case TVGN_NEXTVISIBLE:
        return result(Shown(item) ? itemBelow(item) : nullptr);
    case TVGN_PREVIOUSVISIBLE:
        return result(Shown(item) ? itemAbove(item) : nullptr);
    default:
        SetLastError(ERROR_NOT_SUPPORTED);
        return 0;
    }
}

// Whether the item is on a row of the tree: every ancestor is expanded.
bool TreeView::Shown(const QTreeWidgetItem* item) const
{
    for (const QTreeWidgetItem* up = item->parent(); up; up = up->parent())
        if (!up->isExpanded())
            return false;
    return true;
}

// The item's cell as the style lays out its icon and text.
QStyleOptionViewItem TreeView::ItemOption(Item* item) const
{
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualItemRect(item);
    option.text = item->shown;
    option.features |= QStyleOptionViewItem::HasDisplay;
    QVariant decoration = item->data(0, Qt::DecorationRole);
    if (!decoration.isNull()) {
        option.icon = decoration.value<QIcon>();
        option.features |= QStyleOptionViewItem::HasDecoration;
    }
    return option;
}

// The label: the text beside the icon, as wide as the text with the style's margins, as
// high as the row.
QRect TreeView::LabelRect(Item* item) const
{
    QStyleOptionViewItem option = ItemOption(item);
    QRect text = style()->subElementRect(QStyle::SE_ItemViewItemText, &option, this);
    int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    text.setWidth(std::min(text.width(), fontMetrics().horizontalAdvance(option.text) + 2 * margin));
    return QRect(text.left(), option.rect.top(), text.width(), option.rect.height());
}

LRESULT TreeView::HitTest(TVHITTESTINFO* info) const
{
    if (!info) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    QPoint point(info->pt.x, info->pt.y);
    QRect client = viewport()->rect();
    info->hItem = nullptr;
    info->flags = 0;
    if (point.y() < 0)
        info->flags |= TVHT_ABOVE;
    else if (point.y() >= client.height())
        info->flags |= TVHT_BELOW;
    if (point.x() < 0)
        info->flags |= TVHT_TOLEFT;
    else if (point.x() >= client.width())
        info->flags |= TVHT_TORIGHT;
    if (info->flags)
        return 0;
    auto* item = static_cast<Item*>(itemAt(point));
    if (!item) {
        info->flags = TVHT_NOWHERE;
        return 0;
    }
    QStyleOptionViewItem option = ItemOption(item);
    QRect icon = (option.features & QStyleOptionViewItem::HasDecoration)
                     ? style()->subElementRect(QStyle::SE_ItemViewItemDecoration, &option, this)
                     : QRect();
    QRect label = LabelRect(item);
    if (point.x() < option.rect.left()) {
        bool onButton = (style_ & TVS_HASBUTTONS) && item->childCount() > 0 &&
                        point.x() >= option.rect.left() - indentation();
        info->flags = onButton ? TVHT_ONITEMBUTTON : TVHT_ONITEMINDENT;
    } else if (point.x() < label.left()) {
        info->flags = icon.isValid() && point.x() >= icon.left() ? TVHT_ONITEMICON : TVHT_ONITEMINDENT;
    } else {
        info->flags = point.x() <= label.right() ? TVHT_ONITEMLABEL : TVHT_ONITEMRIGHT;
    }
    info->hItem = item->handle;
    return reinterpret_cast<LRESULT>(item->handle);
}

BOOL TreeView::ItemRect(BOOL labelOnly, RECT* rect) const
{
    if (!rect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    HTREEITEM handle = nullptr;
    std::memcpy(&handle, rect, sizeof handle);  // the item comes in the rectangle's first bytes
    Item* item = Find(handle);
    if (!item) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!Shown(item))
        return FALSE;
    QRect row = visualItemRect(item);
    QRect place = labelOnly ? LabelRect(item) : QRect(0, row.top(), viewport()->width(), row.height());
    *rect = RECT{place.left(), place.top(), place.left() + place.width(), place.top() + place.height()};
    return TRUE;
}

// The item's icon and label on a transparent ground, as the user sees them dragged.
LRESULT TreeView::CreateDragImage(Item* item) const
{
    if (!item) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    QStyleOptionViewItem option = ItemOption(item);
    int iconWidth = (option.features & QStyleOptionViewItem::HasDecoration) ? iconSize().width() + 3 : 0;
    QRect label = LabelRect(item);
    int height = std::max(label.height(), iconSize().height());
    QImage picture(iconWidth + label.width(), height, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    if (iconWidth > 0)
        option.icon.paint(&painter, QRect(0, (height - iconSize().height()) / 2, iconSize().width(), iconSize().height()));
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(QRect(iconWidth, 0, label.width(), height), Qt::AlignCenter, option.text);
    painter.end();
    return reinterpret_cast<LRESULT>(CreateImageListFromPicture(picture));
}

// Whether no child sorts before the one in front of it.
bool ChildrenInOrder(const QTreeWidgetItem* parent)
{
    for (int i = 1; i < parent->childCount(); ++i)
        if (*parent->child(i) < *parent->child(i - 1))
            return false;
    return true;
}

BOOL TreeView::SortChildren(HTREEITEM handle, bool recurse)
{
    QTreeWidgetItem* parent = ParentOf(handle);
    if (!parent) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Qt's sort keeps selection and expansion with their items. It is stable, so children
    // already in order (as a scan often lists them) stay as they are without it.
    if (parent->childCount() > 1 && !ChildrenInOrder(parent)) {
        ++quiet_;
        parent->sortChildren(0, Qt::AscendingOrder);
        --quiet_;
    }
    if (recurse)
        for (int i = 0; i < parent->childCount(); ++i)
            SortChildren(static_cast<Item*>(parent->child(i))->handle, true);
    return TRUE;
}

LRESULT TreeView::BeginEdit(Item* item)
{
    if (!item) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (Editing())
        EndEdit(false);
    if (!Find(item->handle))
        return 0;  // gone while the earlier edit ended
    // TVM_EDITLABEL selects the item it edits.
    if (Caret() != item)
        Select(item, TVC_UNKNOWN);
    if (!Find(item->handle))
        return 0;
    NMTVDISPINFOA info{};
    Describe(item, &info.item);
    std::string text = item->cp932;
    info.item.mask |= TVIF_TEXT;
    info.item.pszText = text.data();
    info.item.cchTextMax = static_cast<int>(text.size()) + 1;
    if (SendNotification(TVN_BEGINLABELEDIT, &info.hdr) || !Find(item->handle))
        return 0;  // refused

    scrollToItem(item);
    QRect place = visualItemRect(item);
    int iconWidth = item->data(0, Qt::DecorationRole).isNull() ? 0 : iconSize().width() + 4;
    place.setLeft(place.left() + iconWidth);
    place.setRight(std::max(place.right(), place.left() + 80));
    auto* editor = new QLineEdit(viewport());
    editor->setFrame(true);
    editor->setText(item->shown);
    editor->setGeometry(place.adjusted(0, -1, 0, 1));
    editor->selectAll();
    editor->show();
    editor_ = editor;
    edited_ = item->handle;
    // The edit ends, keeping its text, when the editor loses the focus (a click elsewhere).
    connect(editor, &QLineEdit::editingFinished, this, [this, editor]() {
        if (editor_ == editor && !editor->hasFocus())
            PostToSelf(PostedEndEdit);
    });
    editor->setFocus(Qt::OtherFocusReason);
    NoteQtWorkPending();
    WindowObject* object = Object();
    return object ? reinterpret_cast<LRESULT>(object->handle) : 0;
}

BOOL TreeView::EndEdit(bool cancel)
{
    if (!Editing())
        return FALSE;
    QLineEdit* editor = editor_;
    HTREEITEM handle = edited_;
    editor_ = nullptr;
    edited_ = nullptr;
    // The label as it was gives back the program's own bytes; a typed one keeps what CP932
    // cannot hold in its escaped form. Cut to whole characters within the program's buffers.
    Item* edited = Find(handle);
    std::string typed = edited && editor->text() == edited->shown
                            ? edited->cp932
                            : TypedTextToCp932(editor->text().toStdU16String(), LabelTextLimit);
    size_t length = 0;
    while (length < typed.size()) {
        size_t step = IsCp932LeadByte(static_cast<unsigned char>(typed[length])) && length + 1 < typed.size() ? 2 : 1;
        if (length + step > static_cast<size_t>(LabelTextLimit))
            break;
        length += step;
    }
    typed.resize(length);
    bool hadFocus = editor->hasFocus();
    editor->hide();
    editor->deleteLater();
    if (hadFocus)
        setFocus(Qt::OtherFocusReason);
    Item* item = Find(handle);
    if (!item)
        return TRUE;
    NMTVDISPINFOA info{};
    Describe(item, &info.item);
    std::vector<char> buffer(typed.begin(), typed.end());
    buffer.push_back(0);
    if (!cancel) {
        info.item.mask |= TVIF_TEXT;
        info.item.pszText = buffer.data();
        info.item.cchTextMax = static_cast<int>(buffer.size());
    }
    // A cancelled edit gives no text; TRUE for a typed one takes it as the label.
    LRESULT keep = SendNotification(TVN_ENDLABELEDIT, &info.hdr);
    item = Find(handle);
    if (!cancel && keep && item)
        item->SetText(typed);
    NoteQtWorkPending();
    return TRUE;
}

LRESULT TreeView::SetImageList(WPARAM which, HIMAGELIST list)
{
    if (which != TVSIL_NORMAL) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return 0;
    }
    if (list && !IsImageList(list)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    HIMAGELIST previous = imageList;
    imageList = list;
    if (list)
        setIconSize(ImageListIconSize(list));
    viewport()->update();
    return reinterpret_cast<LRESULT>(previous);
}

// TVM_SELECTITEM: the caret, the drop highlight, or the item scrolled to the top.
BOOL TreeView::SelectItem(WPARAM how, HTREEITEM handle)
{
    Item* item = handle ? Find(handle) : nullptr;
    if (handle && !item) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (how == TVGN_CARET)
        return Select(item, TVC_UNKNOWN) ? TRUE : FALSE;
    if (how == TVGN_DROPHILITE) {
        SetDropHighlight(item);
        return TRUE;
    }
    if (how == TVGN_FIRSTVISIBLE && item) {
        ShowAncestors(item);
        scrollToItem(item, QAbstractItemView::PositionAtTop);
        return TRUE;
    }
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
}

BOOL TreeView::SetInsertMark(HTREEITEM handle, bool after)
{
    if (handle && !Find(handle)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    insertMark = handle;
    insertMarkAfter = after;
    viewport()->update();
    return TRUE;
}

// The oldest notification posted to the parent, sent now. What the program changed since is
// not told late: a selection that is no longer the selection, or an item that is gone.
void TreeView::SendPostedNotification()
{
    if (pending_.empty())
        return;
    Pending next = pending_.front();
    pending_.pop_front();
    HTREEITEM subject = next.info.itemNew.hItem;
    if ((next.code == TVN_SELCHANGED && subject != caret_) || (subject && !Find(subject)))
        return;
    SendNotification(next.code, &next.info.hdr);
}

LRESULT TreeView::Message(UINT message, WPARAM wParam, LPARAM lParam, bool* handled)
{
    *handled = true;
    auto handle = reinterpret_cast<HTREEITEM>(lParam);
    if (message != TVM_INSERTITEMA && message != TVM_GETCOUNT)
        AttachPendingChildren();
    switch (message) {
    case TVM_INSERTITEMA:
        return Insert(reinterpret_cast<const TVINSERTSTRUCTA*>(lParam));
    case TVM_DELETEITEM:
        return Delete(handle);
    case TVM_EXPAND:
        return Expand(static_cast<UINT>(wParam), Find(handle), false);
    case TVM_GETCOUNT:
        return static_cast<LRESULT>(items_.size());
    case TVM_SETIMAGELIST:
        return SetImageList(wParam, reinterpret_cast<HIMAGELIST>(lParam));
    case TVM_GETNEXTITEM:
        return NextItem(static_cast<UINT>(wParam), handle);
    case TVM_SELECTITEM:
        return SelectItem(wParam, handle);
    case TVM_GETITEMA:
        return GetItem(reinterpret_cast<TVITEMA*>(lParam));
    case TVM_SETITEMA:
        return SetItem(reinterpret_cast<const TVITEMA*>(lParam));
    case TVM_EDITLABELA:
        return BeginEdit(Find(handle));
    case TVM_ENDEDITLABELNOW:
        return EndEdit(wParam != 0);
    case TVM_SORTCHILDREN:
        return SortChildren(handle, wParam != 0);
    case TVM_HITTEST:
        return HitTest(reinterpret_cast<TVHITTESTINFO*>(lParam));
    case TVM_GETITEMRECT:
        return ItemRect(static_cast<BOOL>(wParam), reinterpret_cast<RECT*>(lParam));
    case TVM_CREATEDRAGIMAGE:
        return CreateDragImage(Find(handle));
    case TVM_SETINSERTMARK:
        return SetInsertMark(handle, wParam != 0);
    case PostedDragInput: {
        // lParam holds the screen point as two signed 16-bit numbers.
        UINT input = static_cast<UINT>(wParam);
        SendCapturedMouse(input, input == WM_MOUSEMOVE ? MK_LBUTTON : 0, static_cast<short>(LOWORD(lParam)),
                          static_cast<short>(HIWORD(lParam)));
        return 0;
    }
    case PostedNotification:
        SendPostedNotification();
        return 0;
    case PostedBeginEdit:
        if (Caret() && !Editing() && hasFocus())
            BeginEdit(Caret());
        return 0;
    case PostedEndEdit:
        EndEdit(false);
        return 0;
    default:
        *handled = false;
        return 0;
    }
}

// The insert mark: a black line with short ends, along the top of its item's row (before)
// or its bottom (after), from the item's indentation to the right edge.
void TreeView::paintEvent(QPaintEvent* event)
{
    QTreeWidget::paintEvent(event);
    Item* item = Find(insertMark);
    if (!item || !Shown(item))
        return;
    QRect row = visualItemRect(item);
    int y = insertMarkAfter ? row.bottom() : row.top();
    int left = row.left();
    int right = viewport()->width() - 3;
    QPainter painter(viewport());
    painter.fillRect(QRect(left, y - 1, right - left + 1, 2), Qt::black);
    painter.fillRect(QRect(left, y - 3, 2, 6), Qt::black);
    painter.fillRect(QRect(right - 1, y - 3, 2, 6), Qt::black);
}

// Mouse ---------------------------------------------------------------------------------

// A left press on an item's label is held until the button comes up or the pointer moves:
// a move past the drag distance starts a drag (TVN_BEGINDRAG) without selecting, a release
// selects. A second, slow click on the selected item starts a label edit.
void TreeView::mousePressEvent(QMouseEvent* event)
{
    slowClick_.stop();
    QTreeWidgetItem* item = itemAt(event->position().toPoint());
    if (item && event->button() != Qt::LeftButton) {
        pressed_ = nullptr;  // other buttons select nothing, as in a Win32 tree
        if (!hasFocus())
            setFocus(Qt::MouseFocusReason);
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton || !item || OnBranch(event->position().toPoint(), item)) {
        pressed_ = nullptr;
        byMouse_ = true;
        QTreeWidget::mousePressEvent(event);
        byMouse_ = false;
        return;
    }
    // Only a click on the selected item of a tree that had the focus already edits it.
    pressWasOnCaret_ = item == currentItem() && hasFocus() && !Editing();
    if (Editing())
        EndEdit(false);
    if (!hasFocus())
        setFocus(Qt::MouseFocusReason);
    pressed_ = static_cast<Item*>(item)->handle;
    pressPosition_ = event->position().toPoint();
    dragging_ = false;
    event->accept();
}

// After a drag start the moves and the release go, through the queue and so after the
// drag notification, to whichever window captures the mouse for the drag.
void TreeView::ForwardDragInput(UINT message, const QMouseEvent* event)
{
    QPoint screen = event->globalPosition().toPoint();
    if (WindowObject* object = Object())
        PostInternal(object->handle, PostedDragInput, message,
                     MAKELPARAM(static_cast<short>(screen.x()), static_cast<short>(screen.y())));
}

void TreeView::mouseMoveEvent(QMouseEvent* event)
{
    if (dragging_ && (event->buttons() & Qt::LeftButton)) {
        ForwardDragInput(WM_MOUSEMOVE, event);
        return;
    }
    Item* item = Find(pressed_);
    if (!item || dragging_ || !(event->buttons() & Qt::LeftButton)) {
        QTreeWidget::mouseMoveEvent(event);
        return;
    }
    if ((event->position().toPoint() - pressPosition_).manhattanLength() < QApplication::startDragDistance())
        return;
    dragging_ = true;
    slowClick_.stop();
    if (style_ & TVS_DISABLEDRAGDROP)
        return;
    NMTREEVIEWA info{};
    Describe(item, &info.itemNew);
    info.ptDrag = POINT{pressPosition_.x(), pressPosition_.y()};
    Queue(TVN_BEGINDRAG, info);
}

void TreeView::mouseReleaseEvent(QMouseEvent* event)
{
    Item* item = Find(pressed_);
    if (dragging_ && event->button() == Qt::LeftButton) {
        pressed_ = nullptr;
        dragging_ = false;
        ForwardDragInput(WM_LBUTTONUP, event);
        return;
    }
    pressed_ = nullptr;
    if (!item || event->button() != Qt::LeftButton) {
        QTreeWidget::mouseReleaseEvent(event);
        return;
    }
    if (item != currentItem()) {
        byMouse_ = true;
        setCurrentItem(item);
        byMouse_ = false;
    } else if (pressWasOnCaret_ && (style_ & TVS_EDITLABELS)) {
        slowClick_.start(QApplication::doubleClickInterval());
    }
}

// A double click on a label toggles the item's expansion, as Win32's tree does; the
// branch area keeps Qt's handling.
void TreeView::mouseDoubleClickEvent(QMouseEvent* event)
{
    slowClick_.stop();
    pressed_ = nullptr;
    QTreeWidgetItem* item = itemAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || !item || OnBranch(event->position().toPoint(), item)) {
        QTreeWidget::mouseDoubleClickEvent(event);
        return;
    }
    if (item->childCount() > 0)
        item->setExpanded(!item->isExpanded());
    event->accept();
}

// Painting ------------------------------------------------------------------------------

// The branches as a Windows desktop draws them: dotted grey lines joining each item to its
// parent and its siblings (TVS_HASLINES), and a small box with a plus or a minus in front of
// an item with children (TVS_HASBUTTONS). The rightmost indentation column is the item's own.
void TreeView::drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const
{
    QTreeWidgetItem* item = itemFromIndex(index);
    int indent = indentation();
    if (!item || rect.width() < indent)
        return;
    auto hasNext = [this](QTreeWidgetItem* node) {
        QTreeWidgetItem* parent = node->parent() ? node->parent() : invisibleRootItem();
        return parent->indexOfChild(node) + 1 < parent->childCount();
    };
    QRect own(rect.right() + 1 - indent, rect.top(), indent, rect.height());
    int cx = own.left() + indent / 2;
    int cy = own.top() + own.height() / 2;
    painter->save();
    if (style_ & TVS_HASLINES) {
        QPen dotted(QColor(128, 128, 128));
        dotted.setStyle(Qt::DotLine);
        painter->setPen(dotted);
        painter->drawLine(cx, cy, own.right(), cy);
        bool joinsAbove = item->parent() || invisibleRootItem()->indexOfChild(item) > 0;
        painter->drawLine(cx, joinsAbove ? own.top() : cy, cx, hasNext(item) ? own.bottom() : cy);
        int x = cx - indent;
        for (QTreeWidgetItem* up = item->parent(); up && x > rect.left(); up = up->parent(), x -= indent)
            if (hasNext(up))
                painter->drawLine(x, own.top(), x, own.bottom());
    }
    if ((style_ & TVS_HASBUTTONS) && item->childCount() > 0) {
        QRect box(cx - 4, cy - 4, 8, 8);
        painter->setPen(QColor(128, 128, 128));
        painter->setBrush(Qt::white);
        painter->drawRect(box);
        painter->setPen(Qt::black);
        painter->drawLine(cx - 2, cy, cx + 2, cy);
        if (!item->isExpanded())
            painter->drawLine(cx, cy - 2, cx, cy + 2);
    }
    painter->restore();
}

bool TreeViewMessage(WindowObject* control, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    auto* tree = dynamic_cast<TreeView*>(control->widget);
    if (!tree)
        return false;
    bool handled = false;
    *result = tree->Message(message, wParam, lParam, &handled);
    return handled;
}

TreeView* TreeOf(HWND window)
{
    WindowObject* object = FindWindowObject(window);
    return object ? dynamic_cast<TreeView*>(object->widget) : nullptr;
}

}  // namespace

QWidget* CreateTreeViewWidget(WindowObject* object, QWidget* parent)
{
    static const bool registered = (RegisterControlMessageHandler(WindowKind::TreeView, TreeViewMessage), true);
    (void)registered;
    return new TreeView(object, parent);
}

// Automation ----------------------------------------------------------------------------

bool ClickTreeItem(HWND window, HTREEITEM handle, TreeClick click)
{
    TreeView* tree = TreeOf(window);
    QTreeWidgetItem* item = tree ? tree->Find(handle) : nullptr;
    if (!item)
        return false;
    tree->AttachPendingChildren();
    tree->scrollToItem(item);
    QRect place = tree->visualItemRect(item);
    QPointF local(place.left() + std::min(place.width() / 2, 24), place.center().y());
    if (click == TreeClick::Branch)
        local.setX(place.left() - tree->indentation() / 2);
    QWidget* target = tree->viewport();
    auto send = [&](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, QPointF at) {
        QMouseEvent event(type, at, target->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    };
    switch (click) {
    case TreeClick::Single:
    case TreeClick::Branch:
        send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, local);
        send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, local);
        break;
    case TreeClick::Double:
        send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, local);
        send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, local);
        send(QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton, local);
        send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, local);
        break;
    case TreeClick::Drag: {
        send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, local);
        QPointF away = local + QPointF(0, QApplication::startDragDistance() + 4);
        send(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, away);
        send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, away);
        break;
    }
    }
    return true;
}

namespace {

// Whether the automation's left button is down.
bool pointerHeld = false;

// A left-button event at a point of the tree's client area, sent to its top-level window
// so that Qt picks the receiver as for input from the window system.
bool SendPointer(HWND window, POINT client, QEvent::Type type)
{
    TreeView* tree = TreeOf(window);
    QWidget* top = tree ? tree->window() : nullptr;
    QWindow* handle = top ? top->windowHandle() : nullptr;
    if (!handle)
        return false;
    QPointF global = tree->viewport()->mapToGlobal(QPointF(client.x, client.y));
    QPointF local = top->mapFromGlobal(global);
    Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    if (type != QEvent::MouseMove)
        pointerHeld = type == QEvent::MouseButtonPress;
    Qt::MouseButtons held = pointerHeld ? Qt::LeftButton : Qt::NoButton;
    QMouseEvent event(type, local, local, global, button, held, Qt::NoModifier);
    QApplication::sendEvent(handle, &event);
    return true;
}

}  // namespace

bool PressTreePointer(HWND tree, POINT client)
{
    return SendPointer(tree, client, QEvent::MouseButtonPress);
}

bool MoveTreePointer(HWND tree, POINT client)
{
    return SendPointer(tree, client, QEvent::MouseMove);
}

bool ReleaseTreePointer(HWND tree, POINT client)
{
    return SendPointer(tree, client, QEvent::MouseButtonRelease);
}

bool TreeInsertMark(HWND window, HTREEITEM* item, bool* after)
{
    TreeView* tree = TreeOf(window);
    if (!tree || !tree->Find(tree->insertMark))
        return false;
    *item = tree->insertMark;
    *after = tree->insertMarkAfter;
    return true;
}

bool TypeIntoTreeLabel(HWND window, const std::string& utf8Text)
{
    TreeView* tree = TreeOf(window);
    QLineEdit* editor = tree ? tree->Editor() : nullptr;
    if (!editor)
        return false;
    editor->setText(QString::fromUtf8(utf8Text.data(), static_cast<qsizetype>(utf8Text.size())));
    return true;
}

std::u16string ShownTreeItemText(HWND window, HTREEITEM handle)
{
    TreeView* tree = TreeOf(window);
    QTreeWidgetItem* item = tree ? tree->Find(handle) : nullptr;
    return item ? item->text(0).toStdU16String() : std::u16string();
}

bool TreeLabelEditing(HWND window)
{
    TreeView* tree = TreeOf(window);
    return tree && tree->Editing();
}

int SlowClickDelayMs()
{
    return QApplication::doubleClickInterval();
}
