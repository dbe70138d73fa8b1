/*
 * Runs layer merging and rasterizing as undoable transactions on a WorkSpace, builds filters from
 * their class names, and condenses a layer selection into small bit words. The merge and rasterize
 * functions open a transaction, pass the ids on as an ActiveLayers record and commit. Filter
 * creation draws on three function-local statics (a hook, a failure reporter and a class
 * registry), so whatever fills them has to run before the first filter that needs them is
 * requested. The selection queries read the document only and return their findings as flags.
 */
#include "document/workspace/LayerCommands.h"

#include "document/layers/LayerVisitor.h"
#include "document/layers/SmartObjectLayer.h"

#include "document/DocumentLog.h"
#include "foundation/SettingsGroup.h"

#include <QCoreApplication>

#include <algorithm>
#include <map>

namespace Orvex::Document {

namespace {

constexpr int kMergeKind = 9;
constexpr uint32_t kLocked = 0x10;

QString mergeLabel(int type)
{
    switch (type) {
    case 1:
        return QCoreApplication::translate("UndoRedo", "Merge Group");
    case 2:
        return QCoreApplication::translate("UndoRedo", "Merge Clipping Mask");
    case 8:
        return QCoreApplication::translate("UndoRedo", "Merge Visible");
    case 16:
        return QCoreApplication::translate("UndoRedo", "Merge All");
    default:
        return QCoreApplication::translate("UndoRedo", "Merge Layers");
    }
}

ActiveLayers recordOf(const std::vector<uint32_t>& ids)
{
    ActiveLayers r;
    r.layerIds = ids;
    return r;
}

// A smart object with no embedded source counts as linked in the code below.
bool embedded(const SmartObjectLayer& s)
{
    return !s.embeddedSource.isEmpty();
}

// Smart objects that are not locked: embedded and linked ones, the selected among them, and the
// linked ones whose file changed or is missing.
class CountSmartObjects : public LayerVisitor
{
public:
    // Both arguments are kept as references, so the document and the id list must outlive the
    // visitor.
    CountSmartObjects(const DocumentData& d, const std::vector<uint32_t>& selected)
        : LayerVisitor(true, true), document(d), selected(selected)
    {
    }
    void VisitSmartObjectLayer(SmartObjectLayer& s) override
    {
        // A locked smart object enters none of the counts, so the flags derived from them ignore
        // it even when it is selected.
        if (document.GetTotalLocks(s.GetId()) & kLocked)
            return;
        const bool chosen = std::find(selected.begin(), selected.end(), s.GetId()) != selected.end();
        if (embedded(s)) {
            ++embeddedCount;
            selectedEmbedded += chosen;
            return;
        }
        ++linked;
        selectedLinked += chosen;
        // Changed and missing are counted over all unlocked linked objects visited, selected or
        // not.
        const int state = s.GetLinkState();
        changed += state == 2;
        missing += state == 1;
    }

    const DocumentData& document;
    const std::vector<uint32_t>& selected;
    int embeddedCount = 0, selectedEmbedded = 0, linked = 0, selectedLinked = 0, changed = 0, missing = 0;
};

// A static inside a function is built on first use, so registration works even from another file's
// static initialisers; the two accessors below rely on the same rule.
FilterFactoryHook& factoryHook()
{
    static FilterFactoryHook hook;
    return hook;
}

FilterFailureReporter& failureReporter()
{
    static FilterFailureReporter reporter = nullptr;
    return reporter;
}

std::map<QString, FilterClassFactory>& filterClasses()
{
    static std::map<QString, FilterClassFactory> classes;
    return classes;
}

} // namespace

void RegisterFilterClass(const QString& className, FilterClassFactory factory)
{
    // Registering a name again replaces its earlier factory.
    filterClasses()[className] = std::move(factory);
}

void SetFilterFactoryHook(FilterFactoryHook hook)
{
    factoryHook() = std::move(hook);
}

void SetFilterFailureReporter(FilterFailureReporter reporter)
{
    failureReporter() = reporter;
}

WorkSpaceFilter::ptr_t CreateFilter(WorkSpace& ws, const QString& className, const SettingsGroupRO* settings,
                                    bool interactive, QString* error)
{
    // The text goes to one receiver only: the caller's string if given, else the reporter, else
    // the log. The null pointer returned lets each failing check end with a single return.
    auto fail = [&](const QString& text, const WorkSpaceFilter* filter) {
        if (error)
            *error = text;
        else if (failureReporter())
            failureReporter()(filter ? filter->GetFilterName() : QString(), text);
        else
            qCWarning(lcDocument).noquote() << text;
        return WorkSpaceFilter::ptr_t();
    };
    WorkSpaceFilter::ptr_t filter;
    // The hook is asked first; a null result from it falls through to the registered classes.
    if (factoryHook())
        filter = factoryHook()(className, &ws, settings);
    if (!filter) {
        if (className.isEmpty())
            return fail(QCoreApplication::translate("Document", "Empty filter class Name"), nullptr);
        // Names containing "::Tool::" that the hook did not serve give null with no message, so a
        // null result does not imply that error was set.
        if (className.contains(QLatin1String("::Tool::")))
            return WorkSpaceFilter::ptr_t();
        const auto it = filterClasses().find(className);
        if (it != filterClasses().end() && it->second)
            filter = WorkSpaceFilter::ptr_t(it->second());
        if (!filter) {
            qCDebug(lcDocument, "CreateFilter, Error create effect: '%s'\n", className.toUtf8().constData());
            return fail(QCoreApplication::translate("Document", "Error create filter: '%1'").arg(className), nullptr);
        }
    }
    filter->silentFlag = interactive ? 0 : 1;
    const uint32_t current = ws.GetActiveLayers().ActiveLayerId();
    SmartObjectLayer* smart =
        ws.GetDocument() ? qobject_cast<SmartObjectLayer*>(ws.GetDocument()->FindLayer(current).get()) : nullptr;
    // The smart object path is skipped for a filter whose class info, inherited entries included,
    // has "NoSmartFilter".
    if (smart && smart->GetLayerType() == Layer::TypeSmartObject &&
        filter->metaObject()->indexOfClassInfo("NoSmartFilter") < 0) {
        // This exit comes before the rasterising state is set, so there is nothing to undo.
        if (!filter->WorksOnSmartObject())
            return fail(QCoreApplication::translate("Document", "This filter does not work on the smart object."),
                        filter.get());
        smart->SetRasterising(true);
        filter->setProperty("SO2RasterId", int(smart->GetId()));
    } else {
        // Clearing the pointer also makes the restore step after the check skip this layer.
        smart = nullptr;
    }
    const QString message = filter->CheckApplicable(&ws);
    // The rasterising state and the property exist only while CheckApplicable runs. They are taken
    // back before its message is examined, so refusal and success both leave the layer reset; an
    // invalid QVariant removes a dynamic property.
    if (smart) {
        smart->SetRasterising(false);
        filter->setProperty("SO2RasterId", QVariant());
    }
    if (!message.isEmpty())
        return fail(message, filter.get());
    // Loaded only after the check has passed, so CheckApplicable cannot depend on values read
    // here.
    if (settings)
        filter->LoadSettings(SettingsGroupRO(*settings, filter->GetShortName()), false);
    return filter;
}

void MergeLayers(WorkSpace& ws, const std::vector<uint32_t>& ids, int type)
{
    ws.BeginTransaction(mergeLabel(type), QString(), kMergeKind);
    if (type == 2) {
        std::vector<uint32_t> rest = ids;
        size_t at = 0;
        // Merges each clipping group once, however many of its layers are listed. With ids 5, 6, 9
        // and a group of 5 and 6, the first pass merges both and leaves 9. The index stays put
        // after a merge, so the loop advances only because the group contains the id it was looked
        // up by. Groups are looked up afresh on each pass, as earlier merges alter the document.
        while (at < rest.size()) {
            std::vector<uint32_t> group;
            if (ws.GetDocument())
                ws.GetDocument()->GetClippingGroupIds(rest[at], group);
            if (group.empty()) {
                ++at;
                continue;
            }
            rest.erase(std::remove_if(rest.begin(), rest.end(),
                                      [&](uint32_t id) {
                                          return std::find(group.begin(), group.end(), id) != group.end();
                                      }),
                       rest.end());
            ws.MergeLayers(recordOf(group), true, false);
        }
    } else {
        // Types 1 and 4 set the first flag, type 8 only the second, and type 16 neither.
        ws.MergeLayers(recordOf(ids), (type & 5) != 0, type == 8);
    }
    ws.CommitTransaction();
}

void RasterizeLayers(WorkSpace& ws, const std::vector<uint32_t>& ids, const QString& label)
{
    ws.BeginTransaction(label.isEmpty() ? QCoreApplication::translate("UndoRedo", "Rasterize Layer") : label, QString(),
                        kMergeKind);
    ws.RasterizeLayer(recordOf(ids));
    ws.CommitTransaction();
}

// Bit 1 means a hidden layer was found and bit 2 a visible one, so a mixed selection gives 3; ids
// without a layer are skipped, and 0 means none was found.
int GetSelectionVisibility(const DocumentData& document, const ActiveLayers& selection)
{
    int word = 0;
    for (uint32_t id : selection.layerIds) {
        const Layer* l = document.FindLayer(id).get();
        if (!l)
            continue;
        word |= (l->GetFlags() & Layer::FlagVisible) ? 2 : 1;
    }
    return word;
}

unsigned GetSmartObjectCommandState(const DocumentData& document, const ActiveLayers& selection)
{
    // Normalizing rewrites the record, so it works on a copy; if no layer remains, even the
    // document-wide flags below are not reported.
    ActiveLayers s = selection;
    document.NormalizeActiveLayers(s, 0, true);
    if (s.layerIds.empty())
        return 0;
    unsigned word = 0;
    bool anyLocked = false, anyHidden = false;
    for (uint32_t id : s.layerIds) {
        anyLocked = anyLocked || (document.GetTotalLocks(id) & kLocked);
        const Layer* l = document.FindLayer(id).get();
        anyHidden = anyHidden || (l && !(l->GetFlags() & Layer::FlagVisible));
    }
    if (s.targetKind == 0 && s.subKind == 0 && !anyLocked)
        word |= 0x2;
    if (s.layerIds.size() == 1)
        if (const auto* so = qobject_cast<const SmartObjectLayer*>(document.FindLayer(s.layerIds.front()).get())) {
            // This flag ignores locks but needs the layer visible, while the next pair ignores
            // visibility but needs it unlocked.
            if (embedded(*so) && !anyHidden && s.targetKind == 0)
                word |= 0x4;
            if (!anyLocked)
                word |= 0x18;
            if (embedded(*so))
                word |= 0x20;
        }
    CountSmartObjects count(document, s.layerIds);
    // The walk starts at the root, so 0x100 and 0x400 describe the whole document, not just the
    // selection.
    document.GetRoot().Accept(count);
    // 0x240 and the 0x280 below share the bit 0x200, which therefore says that either case
    // applies, while 0x40 and 0x80 tell them apart.
    if (count.selectedEmbedded > 0)
        word |= 0x240;
    if (count.linked > 0)
        word |= 0x100;
    if (count.selectedLinked != 0 && count.selectedLinked != count.missing)
        word |= 0x280;
    if (count.changed > 0)
        word |= 0x400;
    return word;
}

} // namespace Orvex::Document
