// The list view control (SysListView32), report style, as a Qt table view over a flat model:
// columns with width and alignment, items whose texts the parent supplies through
// LVN_GETDISPINFOA only when a row is painted, selection and focus with LVN_ITEMCHANGED,
// NM_DBLCLK, and the small image list.
#include <QAbstractTableModel>
#include <QCoreApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTableView>

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/automation_listview.h"
#include "platform/controls/imagelist_internal.h"
#include "platform/windows/window_internal.h"

namespace {

// Posted to the list itself: delivers the notifications of the user's input queued up to
// the sequence number in wParam. Inside the class's private message range (WM_USER and
// up), above every LVM_ message.
constexpr UINT DeliverQueuedNotifications = LVM_FIRST + 0xFF;

// The size of the text buffer handed to the parent with LVN_GETDISPINFOA.
constexpr int DisplayTextSize = MAX_PATH;

// Column widths are the pixels of a Windows desktop at 100 %, where the dialog font (9 pt
// ＭＳ Ｐゴシック) is 6 pixels wide on average. Our faces run wider, and the dialog grows
// with them through its base units; the columns grow in the same proportion, so that
// what fitted a column on Windows fits it here.
constexpr int WindowsBaseX = 6;

int ScreenWidth(const WindowObject* control, int width)
{
    return (width * control->dialog->baseX + WindowsBaseX / 2) / WindowsBaseX;
}

int ProgramWidth(const WindowObject* control, int width)
{
    int baseX = std::max(1, control->dialog->baseX);
    return (width * WindowsBaseX + baseX / 2) / baseX;
}

struct ListColumn {
    QString heading;
    int format = LVCFMT_LEFT;
};

struct ListItem {
    std::string text;           // CP932; unused for a callback item
    bool textCallback = false;  // LPSTR_TEXTCALLBACKA: every text is asked of the parent
    int image = 0;
    LPARAM param = 0;
    UINT reportedState = 0;     // LVIS_SELECTED | LVIS_FOCUSED as last told to the parent
};

Qt::Alignment AlignmentOf(int format)
{
    switch (format & LVCFMT_JUSTIFYMASK) {
    case LVCFMT_RIGHT: return Qt::AlignRight | Qt::AlignVCenter;
    case LVCFMT_CENTER: return Qt::AlignHCenter | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

class ListModel : public QAbstractTableModel {
public:
    explicit ListModel(WindowObject* control)
        : control_(control), ownerData_((control->style & LVS_OWNERDATA) != 0) {}

    std::vector<ListColumn> columns;
    std::vector<ListItem> items;  // empty in an owner-data list
    HIMAGELIST smallImages = nullptr;   // drawn in the first column
    HIMAGELIST normalImages = nullptr;  // kept for LVM_SETIMAGELIST's answer only

    int rowCount(const QModelIndex& parent) const override
    {
        return parent.isValid() ? 0 : shown_;
    }
    int columnCount(const QModelIndex& parent) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(columns.size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= shown_)
            return {};
        switch (role) {
        case Qt::DisplayRole:
            return ItemText(index.row(), index.column());
        case Qt::DecorationRole:
            if (index.column() != 0 || !smallImages || ownerData_)
                return {};
            return ImageListIcon(smallImages, items[index.row()].image);
        case Qt::TextAlignmentRole:
            // The first column is always left-aligned, as on Win32.
            return index.column() == 0 ? QVariant(AlignmentOf(LVCFMT_LEFT))
                                       : QVariant(AlignmentOf(columns[index.column()].format));
        default:
            return {};
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || section < 0 || section >= static_cast<int>(columns.size()))
            return {};
        if (role == Qt::DisplayRole)
            return columns[section].heading;
        if (role == Qt::TextAlignmentRole)
            return QVariant(AlignmentOf(section == 0 ? LVCFMT_LEFT : columns[section].format));
        return {};
    }

    void InsertColumn(int at, ListColumn column)
    {
        beginInsertColumns(QModelIndex(), at, at);
        columns.insert(columns.begin() + at, std::move(column));
        endInsertColumns();
    }
    bool OwnerData() const { return ownerData_; }
    // The items the list holds: an owner-data list has only a count, set by LVM_SETITEMCOUNT.
    int Count() const { return ownerData_ ? ownerCount_ : static_cast<int>(items.size()); }
    // An owner-data item's parameter is its index, as Win32 reports it.
    LPARAM ParamOf(int row) const { return ownerData_ ? row : items[row].param; }
    // The state last told to the parent; an owner-data list keeps it only for rows that have one.
    UINT ReportedState(int row) const
    {
        if (!ownerData_)
            return items[row].reportedState;
        auto found = ownerStates_.find(row);
        return found == ownerStates_.end() ? 0 : found->second;
    }
    void SetReportedState(int row, UINT state)
    {
        if (!ownerData_)
            items[row].reportedState = state;
        else if (state)
            ownerStates_[row] = state;
        else
            ownerStates_.erase(row);
    }
    // LVM_SETITEMCOUNT of an owner-data list: the rows become the count given, all unselected.
    void SetOwnerCount(int count)
    {
        beginResetModel();
        ownerCount_ = count;
        shown_ = count;
        ownerStates_.clear();
        endResetModel();
    }

    // Items appended one by one (a folder of 100,000 files) are told to the views in one
    // step, when anything next looks at the rows (ShowAppended).
    void AppendItem(ListItem item) { items.push_back(std::move(item)); }
    void ShowAppended()
    {
        int count = static_cast<int>(items.size());
        if (ownerData_ || shown_ == count)
            return;
        beginInsertRows(QModelIndex(), shown_, count - 1);
        shown_ = count;
        endInsertRows();
    }
    void InsertItem(int at, ListItem item)
    {
        ShowAppended();
        beginInsertRows(QModelIndex(), at, at);
        items.insert(items.begin() + at, std::move(item));
        ++shown_;
        endInsertRows();
    }
    // The rows' room is kept: a list emptied is most often refilled at once (another
    // folder), and a large one would otherwise be given back and grown again.
    void DeleteAllItems()
    {
        beginResetModel();
        items.clear();
        ownerCount_ = 0;
        ownerStates_.clear();
        shown_ = 0;
        endResetModel();
    }

private:
    // A callback item's text is asked of the parent each time it is shown, as Win32 does;
    // the parent may copy it into the buffer or point pszText at its own text.
    QString ItemText(int row, int column) const
    {
        if (!ownerData_ && !items[row].textCallback)
            return column == 0 ? WindowTextToQString(items[row].text) : QString();
        char buffer[DisplayTextSize] = {};
        NMLVDISPINFOA info{};
        info.hdr.hwndFrom = control_->handle;
        info.hdr.idFrom = static_cast<UINT_PTR>(control_->id);
        info.hdr.code = LVN_GETDISPINFOA;
        info.item.mask = LVIF_TEXT;
        info.item.iItem = row;
        info.item.iSubItem = column;
        info.item.lParam = ParamOf(row);
        info.item.pszText = buffer;
        info.item.cchTextMax = DisplayTextSize;
        SendMessageA(control_->dialog->handle, WM_NOTIFY, info.hdr.idFrom, reinterpret_cast<LPARAM>(&info));
        const char* text = info.item.pszText;
        if (!text || text == LPSTR_TEXTCALLBACKA)
            return {};
        if (text == buffer)
            return WindowTextToQString(std::string(buffer, strnlen(buffer, DisplayTextSize)));
        return WindowTextToQString(text);
    }

    WindowObject* control_;
    bool ownerData_;
    int ownerCount_ = 0;
    std::unordered_map<int, UINT> ownerStates_;
    int shown_ = 0;  // the rows the views know of: items past it were appended since
};

// A notification of the user's input, waiting in the queue for its turn.
struct QueuedNotification {
    uint64_t sequence;
    NMITEMACTIVATE data;  // NMLISTVIEW for LVN_ITEMCHANGED is its first part
};

// A table view rather than a tree view: a tree view keeps about 70 bytes of layout for each
// row, a table view with rows of one height nothing but its vertical header's sections, so
// that an owner-data list of a million rows costs little beyond what its owner keeps.
class ListView : public QTableView {
public:
    ListView(WindowObject* control, QWidget* parent) : QTableView(parent), control_(control), model_(control)
    {
        setModel(&model_);
        setShowGrid(false);
        setWordWrap(false);
        setCornerButtonEnabled(false);
        setTabKeyNavigation(false);
        setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        verticalHeader()->hide();
        verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        FitRowHeight();
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setSelectionBehavior(QAbstractItemView::SelectRows);
        setSelectionMode((control->style & LVS_SINGLESEL) ? QAbstractItemView::SingleSelection
                                                           : QAbstractItemView::ExtendedSelection);
        setTextElideMode(Qt::ElideRight);
        header()->setStretchLastSection(false);
        header()->setSectionsMovable(false);
        header()->setHighlightSections(false);
        header()->setSectionResizeMode(QHeaderView::Interactive);
        header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        header()->setVisible((control->style & LVS_TYPEMASK) == LVS_REPORT && !(control->style & LVS_NOCOLUMNHEADER));
        bool border = (control->style & WS_BORDER) || (control->exStyle & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE));
        setFrameShape(border ? QFrame::StyledPanel : QFrame::NoFrame);
        // Every change of selection or focus, whoever made it, marks its rows; the parent
        // hears of them once the change is whole (ReportChanges).
        connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
                [this](const QItemSelection& selected, const QItemSelection& deselected) {
                    MarkRows(selected);
                    MarkRows(deselected);
                    ScheduleReport();
                });
        // A click on a heading is told as LVN_COLUMNCLICK, through the queue as the user's input.
        header()->setSectionsClickable(!(control->style & LVS_NOSORTHEADER));
        connect(header(), &QHeaderView::sectionClicked, this, [this](int column) {
            NMITEMACTIVATE notification{};
            notification.hdr.code = LVN_COLUMNCLICK;
            notification.iItem = -1;
            notification.iSubItem = column;
            Queue(notification);
        });
        connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this](const QModelIndex& current, const QModelIndex& previous) {
                    MarkRow(current.row());
                    MarkRow(previous.row());
                    ScheduleReport();
                });
    }

    ListModel& Model() { return model_; }
    QHeaderView* header() const { return horizontalHeader(); }
    // Rows as high as a line of the font, or as a small icon of the image list and its
    // margin, whichever is higher, as a tree view's rows are.
    void FitRowHeight()
    {
        const int icon = model_.smallImages ? iconSize().height() + 2 : 0;
        verticalHeader()->setMinimumSectionSize(1);
        verticalHeader()->setDefaultSectionSize(std::max(fontMetrics().height(), icon));
    }
    int Paints() const { return paints_; }

    // The item's state as the control holds it now.
    UINT StateOf(int row) const
    {
        UINT state = 0;
        QModelIndex index = model_.index(row, 0);
        if (index.isValid() && selectionModel()->isSelected(index))
            state |= LVIS_SELECTED;
        if (index.isValid() && currentIndex().row() == row)
            state |= LVIS_FOCUSED;
        return state;
    }

    // LVM_SETITEMSTATE: the change is reported at once, before the message returns, after
    // what the user's input had queued (which happened first).
    bool SetItemState(int row, UINT state, UINT mask)
    {
        ShowAppended();
        DeliverQueued(UINT64_MAX);
        if (model_.columns.empty())
            return false;
        programmatic_ = true;
        int first = row < 0 ? 0 : row;
        int last = row < 0 ? model_.Count() - 1 : row;
        if (first <= last && (mask & LVIS_SELECTED)) {
            QItemSelection range(model_.index(first, 0), model_.index(last, model_.columns.size() - 1));
            selectionModel()->select(range, (state & LVIS_SELECTED) ? QItemSelectionModel::Select
                                                                    : QItemSelectionModel::Deselect);
        }
        if (mask & LVIS_FOCUSED) {
            // Only one item has the focus: setting it on several leaves it on the last.
            if (state & LVIS_FOCUSED)
                selectionModel()->setCurrentIndex(model_.index(last, 0), QItemSelectionModel::NoUpdate);
            else if (currentIndex().isValid() && currentIndex().row() >= first && currentIndex().row() <= last)
                selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        }
        programmatic_ = false;
        ReportChanges(false);
        return true;
    }

    // Structural changes: Win32 reports no state change for items that go, and the queued
    // reports of the user's input no longer name the right items.
    void DeleteAllItems()
    {
        programmatic_ = true;
        model_.DeleteAllItems();
        programmatic_ = false;
        changedRows_.clear();
        queued_.clear();
    }
    void InsertItem(int at, ListItem item)
    {
        if (at == model_.Count()) {
            model_.AppendItem(std::move(item));
            if (!showScheduled_) {
                showScheduled_ = true;
                QMetaObject::invokeMethod(this, [this]() { ShowAppended(); }, Qt::QueuedConnection);
            }
            return;
        }
        programmatic_ = true;
        model_.InsertItem(at, std::move(item));
        programmatic_ = false;
        changedRows_.clear();
        queued_.clear();
    }
    void ShowAppended()
    {
        showScheduled_ = false;
        programmatic_ = true;
        model_.ShowAppended();
        programmatic_ = false;
    }

    // Sends the queued notifications up to `sequence` to the parent.
    void DeliverQueued(uint64_t sequence)
    {
        while (!queued_.empty() && queued_.front().sequence <= sequence) {
            NMITEMACTIVATE notification = queued_.front().data;
            queued_.pop_front();
            SendToParent(&notification.hdr, notification.hdr.code);
        }
    }

protected:
    void changeEvent(QEvent* event) override
    {
        QTableView::changeEvent(event);
        if (event->type() == QEvent::FontChange)
            FitRowHeight();
    }
    bool viewportEvent(QEvent* event) override
    {
        // The rows appended since are shown before the list is painted.
        if (event->type() != QEvent::Paint)
            return QTableView::viewportEvent(event);
        ShowAppended();
        bool handled = QTableView::viewportEvent(event);
        ++paints_;
        return handled;
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        QTableView::mouseDoubleClickEvent(event);
        // The selection the first click made reaches the parent before the double-click.
        ReportChanges(true);
        QModelIndex hit = indexAt(event->position().toPoint());
        NMITEMACTIVATE notification{};
        notification.hdr.code = NM_DBLCLK;
        notification.iItem = hit.isValid() ? hit.row() : -1;
        notification.iSubItem = hit.isValid() ? hit.column() : 0;
        QPoint point = event->position().toPoint();
        notification.ptAction = POINT{point.x(), point.y()};
        if (hit.isValid())
            notification.lParam = model_.ParamOf(hit.row());
        Queue(notification);
    }
    // Enter that reaches the list itself (no dialog took it) is told as NM_RETURN, as Win32's
    // list tells it; the other keys move the selection as usual.
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
            QTableView::keyPressEvent(event);
            return;
        }
        ReportChanges(true);
        NMITEMACTIVATE notification{};
        notification.hdr.code = NM_RETURN;
        notification.iItem = currentIndex().row();
        Queue(notification);
    }

private:
    void MarkRow(int row)
    {
        if (row >= 0)
            changedRows_.push_back(row);
    }
    void MarkRows(const QItemSelection& selection)
    {
        for (const QItemSelectionRange& range : selection)
            for (int row = range.top(); row <= range.bottom(); ++row)
                changedRows_.push_back(row);
    }
    // A change the user made is reported once the input event that made it is done, so a
    // click's deselection and focus move are both known before anything is told.
    void ScheduleReport()
    {
        if (programmatic_ || reportScheduled_)
            return;
        reportScheduled_ = true;
        QMetaObject::invokeMethod(this, [this]() {
            reportScheduled_ = false;
            ReportChanges(true);
        }, Qt::QueuedConnection);
    }
    // One LVN_ITEMCHANGED per item whose state differs from what the parent last heard:
    // the items that lose state bits first, then those that gain, as a click on Win32
    // reports the old item's deselection before the new item's selection. The user's
    // changes go through the queue; a program's are sent at once.
    void ReportChanges(bool queued)
    {
        std::vector<int> rows;
        rows.swap(changedRows_);
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
        std::vector<NMLISTVIEW> losing, gaining;
        for (int row : rows) {
            if (row >= model_.Count())
                continue;
            UINT reported = model_.ReportedState(row);
            UINT now = StateOf(row);
            if (now == reported)
                continue;
            NMLISTVIEW change{};
            change.hdr.code = LVN_ITEMCHANGED;
            change.iItem = row;
            change.uNewState = now;
            change.uOldState = reported;
            change.uChanged = LVIF_STATE;
            change.lParam = model_.ParamOf(row);
            ((reported & ~now) ? losing : gaining).push_back(change);
            model_.SetReportedState(row, now);
        }
        losing.insert(losing.end(), gaining.begin(), gaining.end());
        for (NMLISTVIEW& change : losing) {
            if (queued) {
                NMITEMACTIVATE notification{};
                std::memcpy(&notification, &change, sizeof change);
                Queue(notification);
            } else {
                SendToParent(&change.hdr, LVN_ITEMCHANGED);
            }
        }
    }
    void Queue(const NMITEMACTIVATE& notification)
    {
        uint64_t sequence = ++lastSequence_;
        queued_.push_back(QueuedNotification{sequence, notification});
        PostInternal(control_->handle, DeliverQueuedNotifications, static_cast<WPARAM>(sequence), 0);
    }
    void SendToParent(NMHDR* header, UINT code)
    {
        header->hwndFrom = control_->handle;
        header->idFrom = static_cast<UINT_PTR>(control_->id);
        header->code = code;
        SendMessageA(control_->dialog->handle, WM_NOTIFY, header->idFrom, reinterpret_cast<LPARAM>(header));
    }

    WindowObject* control_;
    ListModel model_;
    std::vector<int> changedRows_;
    std::deque<QueuedNotification> queued_;
    uint64_t lastSequence_ = 0;
    bool programmatic_ = false;
    bool reportScheduled_ = false;
    bool showScheduled_ = false;
    int paints_ = 0;
};

// Every list view control's widget is made by CreateListViewWidget.
ListView* ListOf(WindowObject* control)
{
    return control->kind == WindowKind::ListView ? static_cast<ListView*>(control->widget) : nullptr;
}

LRESULT Fail(DWORD error, LRESULT result)
{
    SetLastError(error);
    return result;
}

LRESULT InsertColumn(WindowObject* control, ListView* list, WPARAM wParam, const LVCOLUMNA* column)
{
    ListModel& model = list->Model();
    if (!column)
        return Fail(ERROR_INVALID_PARAMETER, -1);
    int at = std::clamp(static_cast<int>(wParam), 0, static_cast<int>(model.columns.size()));
    ListColumn added;
    if ((column->mask & LVCF_TEXT) && column->pszText)
        added.heading = WindowTextToQString(column->pszText);
    if (column->mask & LVCF_FMT)
        added.format = column->fmt;
    model.InsertColumn(at, std::move(added));
    list->header()->resizeSection(at, ScreenWidth(control, (column->mask & LVCF_WIDTH) ? std::max(0, column->cx) : 50));
    return at;
}

LRESULT InsertItem(ListView* list, const LVITEMA* item)
{
    ListModel& model = list->Model();
    if (!item || item->iSubItem != 0 || model.OwnerData())
        return Fail(ERROR_INVALID_PARAMETER, -1);
    int at = std::clamp(item->iItem, 0, static_cast<int>(model.items.size()));
    ListItem added;
    if (item->mask & LVIF_TEXT) {
        if (item->pszText == LPSTR_TEXTCALLBACKA)
            added.textCallback = true;
        else if (item->pszText)
            added.text = item->pszText;
    }
    if (item->mask & LVIF_IMAGE)
        added.image = item->iImage;
    if (item->mask & LVIF_PARAM)
        added.param = item->lParam;
    list->InsertItem(at, std::move(added));
    if ((item->mask & LVIF_STATE) && (item->stateMask & item->state & (LVIS_SELECTED | LVIS_FOCUSED)))
        list->SetItemState(at, item->state, item->stateMask);
    return at;
}

LRESULT NextItem(ListView* list, int start, UINT flags)
{
    int count = list->Model().Count();
    UINT wanted = flags & (LVNI_SELECTED | LVNI_FOCUSED);
    for (int row = std::max(start + 1, 0); row < count; ++row)
        if ((list->StateOf(row) & wanted) == wanted)
            return row;
    return -1;
}

bool ListViewMessage(WindowObject* control, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    ListView* list = ListOf(control);
    if (!list)
        return false;
    ListModel& model = list->Model();
    int count = model.Count();
    int item = static_cast<int>(wParam);
    if (message != LVM_INSERTITEMA && message != LVM_GETITEMCOUNT)
        list->ShowAppended();
    switch (message) {
    case DeliverQueuedNotifications:
        list->DeliverQueued(static_cast<uint64_t>(wParam));
        *result = 0;
        return true;
    case LVM_INSERTCOLUMNA:
        *result = InsertColumn(control, list, wParam, reinterpret_cast<const LVCOLUMNA*>(lParam));
        return true;
    case LVM_GETCOLUMNWIDTH:
        *result = item >= 0 && item < static_cast<int>(model.columns.size())
                      ? ProgramWidth(control, list->header()->sectionSize(item)) : 0;
        return true;
    case LVM_INSERTITEMA:
        *result = InsertItem(list, reinterpret_cast<const LVITEMA*>(lParam));
        return true;
    case LVM_DELETEALLITEMS:
        list->DeleteAllItems();
        *result = TRUE;
        return true;
    case LVM_GETITEMCOUNT:
        *result = count;
        return true;
    case LVM_SETITEMCOUNT:
        if (!model.OwnerData() || item < 0) {
            *result = Fail(ERROR_INVALID_PARAMETER, FALSE);
            return true;
        }
        list->DeleteAllItems();
        model.SetOwnerCount(item);
        *result = TRUE;
        return true;
    case LVM_ENSUREVISIBLE:
        if (item < 0 || item >= count) {
            *result = Fail(ERROR_INVALID_PARAMETER, FALSE);
            return true;
        }
        list->scrollTo(model.index(item, 0));
        *result = TRUE;
        return true;
    case LVM_SETITEMSTATE: {
        const auto* state = reinterpret_cast<const LVITEMA*>(lParam);
        if (!state || item < -1 || item >= count) {
            *result = Fail(ERROR_INVALID_PARAMETER, FALSE);
            return true;
        }
        *result = list->SetItemState(item, state->state, state->stateMask) ? TRUE : Fail(ERROR_NOT_SUPPORTED, FALSE);
        return true;
    }
    case LVM_GETITEMSTATE:
        *result = item >= 0 && item < count ? static_cast<LRESULT>(list->StateOf(item) & static_cast<UINT>(lParam)) : 0;
        return true;
    case LVM_GETNEXTITEM:
        *result = NextItem(list, item, static_cast<UINT>(lParam));
        return true;
    case LVM_SETIMAGELIST: {
        auto images = reinterpret_cast<HIMAGELIST>(lParam);
        HIMAGELIST* slot = wParam == LVSIL_SMALL ? &model.smallImages
                         : wParam == LVSIL_NORMAL ? &model.normalImages : nullptr;
        if (!slot || (images && !IsImageList(images))) {
            *result = Fail(ERROR_INVALID_PARAMETER, 0);
            return true;
        }
        *result = reinterpret_cast<LRESULT>(*slot);
        *slot = images;
        if (images && slot == &model.smallImages) {
            list->setIconSize(ImageListIconSize(images));
            list->FitRowHeight();
        }
        list->viewport()->update();
        return true;
    }
    default:
        return false;
    }
}

}  // namespace

QWidget* CreateListViewWidget(WindowObject* control, QWidget* parent)
{
    static const bool registered = (RegisterControlMessageHandler(WindowKind::ListView, ListViewMessage), true);
    (void)registered;
    return new ListView(control, parent);
}

bool ClickListItem(HWND list, int row, bool doubleClick)
{
    WindowObject* control = FindWindowObject(list);
    ListView* view = control ? ListOf(control) : nullptr;
    if (!view || row < -1 || row >= view->Model().Count())
        return false;
    view->ShowAppended();
    QPoint point;
    if (row >= 0) {
        QModelIndex index = view->Model().index(row, 0);
        view->scrollTo(index);
        point = view->visualRect(index).center();
    } else {
        int count = view->Model().Count();
        QRect last = count > 0 ? view->visualRect(view->Model().index(count - 1, 0)) : QRect();
        point = QPoint(4, count > 0 ? last.bottom() + 4 : 4);
        if (point.y() >= view->viewport()->height())
            return false;  // no empty space is shown below the rows
    }
    QWidget* target = view->viewport();
    QPointF global = target->mapToGlobal(QPointF(point));
    auto send = [&](QEvent::Type type, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(point), global, Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &event);
    };
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    if (doubleClick) {
        send(QEvent::MouseButtonDblClick, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, Qt::NoButton);
    }
    NoteQtWorkPending();
    return true;
}

std::u16string ShownListItemText(HWND list, int row, int column)
{
    WindowObject* control = FindWindowObject(list);
    ListView* view = control ? ListOf(control) : nullptr;
    if (!view)
        return {};
    view->ShowAppended();
    return view->Model().index(row, column).data(Qt::DisplayRole).toString().toStdU16String();
}

int ListViewPaints(HWND list)
{
    WindowObject* control = FindWindowObject(list);
    ListView* view = control ? ListOf(control) : nullptr;
    return view ? view->Paints() : -1;
}

bool ClickListHeading(HWND list, int column)
{
    WindowObject* control = FindWindowObject(list);
    ListView* view = control ? ListOf(control) : nullptr;
    if (!view || column < 0 || column >= static_cast<int>(view->Model().columns.size()))
        return false;
    QHeaderView* header = view->header();
    if (header->isHidden() || !header->sectionsClickable())
        return false;
    QPoint point(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
    QWidget* target = header->viewport();
    QPointF global = target->mapToGlobal(QPointF(point));
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, QPointF(point), global, Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &event);
    }
    NoteQtWorkPending();
    return true;
}
